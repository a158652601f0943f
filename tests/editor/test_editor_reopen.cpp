// What an editor close leaves for the next open, and what other clients and
// floods cannot do to the panel: a reopen shows the buttons at rest and sizes
// the host's frame again (through the host or, when the host cannot, itself);
// a forged configure notification moves nothing; one effEditIdle dispatches a
// bounded number of events, whatever their message types.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

std::string Name(testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); }

class ReopenEachStyle : public EachHostStyle {};

// The push button held down when the host closes the editor.
TEST_P(ReopenEachStyle, AReopenShowsTheButtonsAtRest)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.HoverAt(kSend.x + 50, kSend.y + 50);
    session.Input().Press(1);
    session.Settle();
    ASSERT_TRUE(session.WaitForButton(kSend, kSend.pressed)) << "held down";
    session.Close();
    session.Input().Release(1);
    session.Input().MoveTo(session.Frame().GetFrame(), 150, 160);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.ButtonColour(kSend), kReleased) << "the reopened panel shows no held press";
    session.Close();
    ExpectNoXErrors(errors);
}

// Another client sends a configure notification with a made-up geometry: only
// the server's own tell a control where it is.
TEST_P(ReopenEachStyle, AForgedConfigureNotifyMovesNothing)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Window const notes = session.FindControl(kNotes.name);
    ASSERT_NE(notes, 0u);
    XEvent forged{};
    forged.xconfigure.type = ConfigureNotify;
    forged.xconfigure.event = notes;
    forged.xconfigure.window = notes;
    forged.xconfigure.width = 2;
    forged.xconfigure.height = 2;
    XSendEvent(session.Look(), notes, False, StructureNotifyMask, &forged);
    XSync(session.Look(), False);
    session.Settle();
    session.Plugin().SetParameter(0, 0.0f);
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased)) << "repainted at its whole size";
    session.Close();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReopenEachStyle,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting),
                         Name);

struct SizeCase {
    EditorStyle style;
    int32_t canDoSizeWindow;  // the host's answer to "sizeWindow"
};

class ReopenSizes : public ::testing::TestWithParam<SizeCase> {};

int SizeWindowCalls(vqhost::Host const& host)
{
    int calls = 0;
    for (vqhost::CallbackRecord const& record : host.Callbacks())
        if (record.opcode == audioMasterSizeWindow && record.index == kWidth && record.value == kHeight) ++calls;
    return calls;
}

// The host made its frame larger while the editor was closed.
TEST_P(ReopenSizes, AReopenSizesTheFrameAgain)
{
    int const errors = XErrorsSeen();
    vqhost::HostOptions options;
    options.canDoSizeWindow = GetParam().canDoSizeWindow;
    EditorSession session(GetParam().style, options);
    ASSERT_TRUE(session.Open());
    session.Close();
    Window const frame = session.Frame().GetFrame();
    XResizeWindow(session.Look(), frame, 300, 250);
    XSync(session.Look(), False);
    int const asked = SizeWindowCalls(session.Recorder());
    ASSERT_TRUE(session.Open());
    if (GetParam().canDoSizeWindow == 1) {
        EXPECT_GT(SizeWindowCalls(session.Recorder()), asked) << "the host is asked again";
    } else {
        XWindowAttributes shown{};
        XSync(session.Look(), False);
        ASSERT_TRUE(XGetWindowAttributes(session.Look(), frame, &shown));
        EXPECT_EQ(shown.width, kWidth) << "the editor sized the frame itself";
        EXPECT_EQ(shown.height, kHeight);
    }
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReopenSizes,
                         testing::Values(SizeCase{EditorStyle::Child, 1}, SizeCase{EditorStyle::Child, 0},
                                         SizeCase{EditorStyle::NoDisplay, 1}, SizeCase{EditorStyle::NoDisplay, 0}),
                         [](testing::TestParamInfo<SizeCase> const& info) {
                             return std::string(StyleName(info.param.style)) +
                                 (info.param.canDoSizeWindow == 1 ? "_HostSizes" : "_EditorSizes");
                         });

// A flood on the library's own connection (a host without a display): one
// effEditIdle takes a bounded share of it, so the host's editor thread comes
// back; messages of types nobody interned raise no error.
TEST(FloodWithoutADisplay, OneEditIdleDispatchesABoundedShare)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::NoDisplay);
    ASSERT_TRUE(session.Open());
    Window const panel = session.PanelWindow();
    ASSERT_NE(panel, 0u);
    Display* const look = session.Look();
    int automated = -1;
    session.Frame().Call([&] {
        // On the host's editor thread: no idle call of its own runs meanwhile.
        for (int i = 0; i < 4000; ++i) {
            XEvent noise{};
            noise.xclient.type = ClientMessage;
            noise.xclient.window = panel;
            noise.xclient.format = 32;
            // Atom numbers the server never handed out, and one it did.
            noise.xclient.message_type = i % 2 ? 0x1FFFFF00u + static_cast<unsigned>(i % 200) : XA_STRING;
            XSendEvent(look, panel, False, NoEventMask, &noise);
        }
        session.Input().MoveTo(session.Frame().GetFrame(), kNotes.x + 10, kNotes.y + 8);
        session.Input().Click(1);
        XSync(look, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server passes them on
        session.Plugin().Dispatch(effEditIdle);
        automated = static_cast<int>(session.AutomatedValues(0).size());
    });
    EXPECT_EQ(automated, 0) << "one effEditIdle went through the whole flood";
    EXPECT_TRUE(session.WaitForAutomations(0, 1)) << "later calls get to the click";
    session.Close();
    ExpectNoXErrors(errors);
}

}  // namespace
}  // namespace edtest
