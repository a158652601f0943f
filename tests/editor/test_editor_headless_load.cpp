// A library loaded where no X server answered (a plug-in scanner, a headless
// session) works in full without one and has no editor; once a server
// appears, the first editor open sets the X side up, on the host's display or
// on "DISPLAY" as it is then, and the editor works as after any other load.
// Unloading in either state leaves no thread behind.
#include "EditorSession.h"
#include "ServerCensus.h"
#include "SilentServer.h"
#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace edtest {
namespace {

// Started only once a case has loaded the library without a server.
vqtest::XvfbServer& LateServer()
{
    static vqtest::XvfbServer server;
    return server;
}

bool Loaded() { return dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// The default options: All Notes Off and Pitchbend Reset on every channel.
void ExpectDefaultBurst(std::vector<VstMidiEvent> const& sent)
{
    ASSERT_EQ(sent.size(), 32u);
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(static_cast<uint8_t>(sent[channel].midiData[0]), 0xB0 + channel);
        EXPECT_EQ(sent[channel].midiData[1], 0x7B);
        EXPECT_EQ(static_cast<uint8_t>(sent[16 + channel].midiData[0]), 0xE0 + channel);
        EXPECT_EQ(sent[16 + channel].midiData[2], 0x40);
    }
}

// Everything a host does with an instance that needs no display, and an
// editor open that finds none.
void UseWithoutDisplay(std::string const& displayName)
{
    vqhost::Instance instance(Library());
    ASSERT_TRUE(instance.Valid());
    instance.Open();
    instance.SetSampleRate(44100.0f);
    instance.SetBlockSize(64);
    instance.Resume();

    ERect rect{};
    ASSERT_TRUE(instance.GetEditorRect(rect));
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(rect.bottom - rect.top, kHeight);
    testing::internal::CaptureStderr();
    unsigned long const someFrame = 0x2a00001;
    EXPECT_EQ(instance.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(someFrame)), 0);
    instance.Dispatch(effEditIdle);
    instance.Dispatch(effEditClose);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Velvetquench: no editor: no X display could be opened (tried \"" + displayName + "\")\n");

    std::vector<uint8_t> const chunk = instance.GetChunk(false);
    ASSERT_EQ(chunk.size(), 128u);
    instance.SetParameter(0, 0.0f);
    EXPECT_EQ(instance.SetChunk(chunk, false), 1);
    EXPECT_EQ(instance.GetParameter(0), 1.0f) << "the chunk brought All Notes Off back";

    std::vector<float> silence(64, 0.0f), left(64), right(64);
    float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {left.data(), right.data()};
    instance.SetParameter(3, 1.0f);
    instance.GetHost().SetBlock(0);
    instance.ProcessReplacing(in, out, 64);
    std::vector<VstMidiEvent> sent;
    for (vqhost::ReceivedEvent const& e : instance.GetHost().ReceivedMidi())
        sent.push_back(e.event);
    ExpectDefaultBurst(sent);
    instance.Suspend();
}

struct Case {
    char const* what;
    std::function<std::string()> display;  // DISPLAY while the library loads
};

class HeadlessLoad : public ::testing::TestWithParam<vqhost::EditorStyle> {};

TEST_P(HeadlessLoad, EditorWorksOnceAServerAppears)
{
    vqhost::EditorStyle const style = GetParam();
    vqtest::SilentServer silent;
    ASSERT_FALSE(silent.Name().empty());
    Case const cases[] = {
        {"no server at load", [] { return vqtest::UnusedDisplayName(); }},
        {"a server that never answers at load", [&] { return silent.Name(); }},
    };
    std::thread([] {}).join();  // a sanitizer's helper thread starts with the first one
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int const threadsBefore = ThreadCount();

    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const atLoad = c.display();
        for (bool editor : {false, true}) {
            // The state without any editor does not depend on the host's style.
            if (!editor && style != vqhost::EditorStyle::Reparent) continue;
            SCOPED_TRACE(editor ? "editor opened later" : "no editor ever");
            ASSERT_FALSE(Loaded());
            setenv("DISPLAY", atLoad.c_str(), 1);
            testing::internal::CaptureStderr();
            Library();
            std::string const loadLines = testing::internal::GetCapturedStderr();
            EXPECT_NE(loadLines.find("Velvetquench: no X display at load (tried \"" + atLoad + "\")"),
                      std::string::npos)
                << loadLines;
            UseWithoutDisplay(atLoad);

            if (editor) {
                ASSERT_TRUE(LateServer().Running());
                LateServer().Export();
                EditorSession session(style);
                // A host that hands over its display is all the library may
                // need: "DISPLAY" names the dead server again.
                if (style != vqhost::EditorStyle::NoDisplay) setenv("DISPLAY", atLoad.c_str(), 1);
                int const errors = XErrorsSeen();
                ASSERT_TRUE(session.Open());
                session.Click(kSend);
                ASSERT_TRUE(session.WaitForAutomations(3, 3));
                ExpectDefaultBurst(session.RunBlock());
                session.Close();
                ASSERT_TRUE(session.Open()) << "a second open on the X side set up by the first";
                session.Close();
                ExpectNoXErrors(errors);
            }
            UnloadLibrary();
            EXPECT_FALSE(Loaded()) << "the library stayed in memory";
            EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore; }))
                << ThreadCount() << " threads, " << threadsBefore << " before";
        }
    }
    EXPECT_GT(silent.Accepted(), 0) << "the silent server was asked";
}

INSTANTIATE_TEST_SUITE_P(Styles, HeadlessLoad,
                         ::testing::Values(vqhost::EditorStyle::Reparent, vqhost::EditorStyle::NoDisplay),
                         [](::testing::TestParamInfo<vqhost::EditorStyle> const& info) {
                             return std::string(StyleName(info.param));
                         });

}  // namespace
}  // namespace edtest
