// The editor's open and closed state, the host display rule, what the editor
// hands the controls through the globals, and the editor notices of
// parameter, program and chunk changes. The host's frames are real windows.
#include "CorePlugin.h"
#include "XvfbServer.h"

#include "editor/SGlobals.h"
#include "editor/SPluginEditor.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/math/random/SRandomMarsaglia.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>

#include "editor/SPluginPanel.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SMessageDialog.h"
#include "framework/gui/windows/SEvent.h"

VQ_PRIVATE_X_SERVER();

namespace {

// The host's side of the X server: its connection and its editor frames.
class EditorState : public ::testing::Test {
protected:
    // Never closed: the plug-in keeps the latest host display for the rest of the process.
    static void SetUpTestSuite() { host = XOpenDisplay(nullptr); }

    void SetUp() override { ASSERT_NE(host, nullptr); }
    void TearDown() override
    {
        for (Window frame : frames)
            XDestroyWindow(host, frame);
        XSync(host, False);
    }

    Window NewFrame()
    {
        Window frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 156, 172, 0, 0, 0);
        XSync(host, False);
        frames.push_back(frame);
        return frame;
    }

    static VstIntPtr Open(vqtest::CorePlugin& core, Window frame, Display* display = host)
    {
        return core.plugin->dispatcher(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                       reinterpret_cast<void*>(frame), 0.0f);
    }

    static VstIntPtr Close(vqtest::CorePlugin& core)
    {
        return core.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    }

    // Until the host's first effEditIdle the idle thread calls the editor's idle
    // at every pass and may take a mark or a flag before the test reads it. Taking
    // the registration off waits for a running call; afterwards only the test calls it.
    static void OpenWithoutIdleThread(vqtest::CorePlugin& core, Window frame)
    {
        Open(core, frame);
        ASSERT_NE(core.plugin->Editor()->GetPanel(), nullptr);
        core.plugin->Editor()->GetPanel()->DestroyIdleFunction();
    }

    static Display* host;
    std::vector<Window> frames;
};

Display* EditorState::host = nullptr;

// First in this file: no earlier open may have handed over a display.
TEST_F(EditorState, TheLatestHostDisplayServesWhileAnEditorIsOpen)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    {
        vqtest::CorePlugin first;
        vqtest::CorePlugin second;
        ASSERT_EQ(vorn::gui::HostDisplay(), nullptr);
        Window frame = NewFrame();
        Open(first, frame, nullptr);  // a host that hands over no display
        EXPECT_EQ(vorn::gui::HostDisplay(), nullptr);
        Close(first);

        Open(first, frame, host);
        EXPECT_EQ(vorn::gui::HostDisplay(), host);
        // A host may close the connection it handed over and open the next
        // editor on another: the one handed over last is the live one.
        Open(second, NewFrame(), other);
        EXPECT_EQ(vorn::gui::HostDisplay(), other);
        EXPECT_EQ(vorn::gui::ActiveDisplay(), other);
        Close(second);
        Open(second, NewFrame(), nullptr);
        EXPECT_EQ(vorn::gui::HostDisplay(), other) << "an open without a display changes nothing";
        Close(first);
        EXPECT_EQ(vorn::gui::HostDisplay(), other) << "an editor is still open";
        Close(second);
        EXPECT_EQ(vorn::gui::HostDisplay(), nullptr) << "with every editor closed the host may close its connection";
        EXPECT_EQ(vorn::gui::ActiveDisplay(), vorn::gui::LibraryDisplay());
    }
    XCloseDisplay(other);
}

// Without an open a close has nothing to undo; counted, it would keep the
// host's display for ever after the next open and close.
TEST_F(EditorState, AStrayCloseLeavesTheOpenEditorCountRight)
{
    vqtest::CorePlugin core;
    Close(core);
    Open(core, NewFrame(), host);
    EXPECT_EQ(vorn::gui::HostDisplay(), host);
    Close(core);
    EXPECT_EQ(vorn::gui::HostDisplay(), nullptr) << "the host display is cleared again";
}

// Indexes a host may send with a parameter change: none reaches the marks' table.
TEST_F(EditorState, MarksOutsideTheParameterTableAreIgnored)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    Open(core, NewFrame());
    editor->idle();
    unsigned long const parking = editor->GetParkingWindow();
    for (VstInt32 index : {-1, 256, INT_MAX, INT_MIN})
        editor->postUpdateIndexed(index);
    EXPECT_EQ(editor->GetParkingWindow(), parking) << "nothing written next to the table";
    for (int i = 0; i < 256; ++i)
        EXPECT_FALSE(editor->IsMarked(i)) << i;
    editor->idle();
    Close(core);
}

TEST_F(EditorState, OpenAndCloseAreRecorded)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(core.plugin->IsEditorClosed());

    EXPECT_EQ(Open(core, 0), 0);
    EXPECT_FALSE(editor->isOpen()) << "no window, no editor";

    EXPECT_EQ(Open(core, NewFrame()), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_FALSE(core.plugin->IsEditorClosed());
    EXPECT_TRUE(editor->UpdatePending()) << "every open schedules a full refresh";

    EXPECT_EQ(Close(core), 1);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(core.plugin->IsEditorClosed());
}

TEST_F(EditorState, OpenHandsNameDirectoryAndFrameToTheGlobals)
{
    vqhost::HostOptions options;
    options.directory = "/home/user/.vst/velvetquench.so";
    vqtest::CorePlugin core(options);
    SGlobals* globals = core.plugin->Globals();

    // Before the first resume the plug-in has made neither string.
    Window first = NewFrame();
    Open(core, first);
    EXPECT_EQ(globals->hostWindow, first);
    EXPECT_STREQ(globals->name.GetText(), "");
    EXPECT_STREQ(globals->directory.GetText(), "");
    Close(core);
    EXPECT_EQ(globals->hostWindow, 0u);
    EXPECT_EQ(globals->cursor, nullptr);

    core.plugin->resume();
    Window second = NewFrame();
    Open(core, second);
    EXPECT_EQ(globals->hostWindow, second);
    EXPECT_STREQ(globals->name.GetText(), "Velvetquench");
    EXPECT_STREQ(globals->directory.GetText(), "/home/user/.vst/");
    Close(core);
    EXPECT_EQ(globals->hostWindow, 0u) << "close clears the host window";
    EXPECT_EQ(globals->cursor, nullptr);
}

TEST_F(EditorState, NoticesReachAnOpenEditorOnly)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();

    core.plugin->setParameter(1, 1.0f);
    EXPECT_FALSE(editor->IsMarked(1)) << "closed editor: no mark";

    OpenWithoutIdleThread(core, NewFrame());
    editor->idle();  // takes the open's full refresh
    EXPECT_FALSE(editor->UpdatePending());

    core.plugin->setParameter(0, 0.0f);
    core.plugin->setParameter(2, 0.0f);
    core.plugin->setParameter(3, 1.0f);  // the send parameter moves no button
    EXPECT_TRUE(editor->IsMarked(0));
    EXPECT_FALSE(editor->IsMarked(1));
    EXPECT_TRUE(editor->IsMarked(2));
    EXPECT_FALSE(editor->IsMarked(3));
    EXPECT_FALSE(editor->UpdatePending());

    editor->idle();
    EXPECT_FALSE(editor->IsMarked(0));
    EXPECT_FALSE(editor->IsMarked(2));

    char name[] = "Live set";
    core.plugin->setProgramName(name);
    EXPECT_TRUE(editor->UpdatePending());
    editor->idle();
    core.plugin->setProgram(0);
    EXPECT_TRUE(editor->UpdatePending());
    Close(core);
}

// A press toggles the button on the host's editor thread while a refresh on
// the idle thread may set it back to the parameter before the panel hears of
// the press: the parameter takes the value the press reported.
TEST_F(EditorState, APressMetByARefreshStillReachesTheParameter)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    OpenWithoutIdleThread(core, NewFrame());
    editor->idle();
    SPluginPanel* panel = editor->GetPanel();
    vorn::gui::SButton<false>* sounds = panel->GetSoundsButton();
    ASSERT_NE(sounds, nullptr);
    ASSERT_EQ(core.plugin->getParameter(1), 0.0f);
    ASSERT_EQ(sounds->GetValue(), 0) << "the refresh's value, not the press's";

    vorn::gui::SEvent press;
    press.Fill(vorn::gui::EVENT_VALUE, 1, 1, 0.0f, nullptr, sounds, nullptr);
    panel->ParseEvent(&press);
    EXPECT_EQ(core.plugin->getParameter(1), 1.0f);
    editor->idle();
    EXPECT_EQ(sounds->GetValue(), 1) << "the next refresh brings the button in line";
    Close(core);
}

TEST_F(EditorState, LoadedChunkRefreshesTheWholeEditor)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    OpenWithoutIdleThread(core, NewFrame());
    editor->idle();
    ASSERT_FALSE(editor->UpdatePending());

    void* saved = nullptr;
    ASSERT_EQ(core.plugin->getChunk(&saved, false), 128);
    std::vector<unsigned char> chunk(static_cast<unsigned char*>(saved), static_cast<unsigned char*>(saved) + 128);
    chunk[51] = 1;
    for (bool preset : {false, true}) {
        EXPECT_EQ(core.plugin->setChunk(chunk.data(), 128, preset), 1);
        EXPECT_TRUE(editor->UpdatePending()) << (preset ? "program" : "bank");
        editor->idle();
        EXPECT_EQ(core.plugin->setChunk(chunk.data(), 127, preset), 0);
        EXPECT_FALSE(editor->UpdatePending()) << "a refused block changes nothing to show";
    }
    Close(core);
}

TEST(Globals, IdentifiersStartAtOneAndTheCounterCanRestart)
{
    SGlobals globals;
    EXPECT_EQ(globals.NextIdentifier(), 1);
    EXPECT_EQ(globals.NextIdentifier(), 2);
    EXPECT_EQ(globals.TakeIdentifier(), 2);
    EXPECT_EQ(globals.NextIdentifier(), 1) << "the exchange restarts the counter at 0";
}

TEST(Globals, InstancesMadeAtDifferentMomentsNameWindowsDifferently)
{
    // Each globals' generator is seeded from the moment it was made, so
    // neither repeats the unseeded sequence nor the other's.
    vorn::math::random::generator::SRandomMarsaglia unseeded;
    SGlobals first;
    SGlobals second;
    std::vector<unsigned> a, b, plain;
    for (int i = 0; i < 4; ++i) {
        a.push_back(first.random.Integer());
        b.push_back(second.random.Integer());
        plain.push_back(unseeded.Integer());
    }
    EXPECT_NE(a, b);
    EXPECT_NE(a, plain);
    EXPECT_NE(b, plain);
}

// The message dialog outlives any connection a host hands over.
TEST_F(EditorState, TheMessageDialogLivesOnTheLibrarysConnection)
{
    // The library's own connection, as the load-time set-up opens it (kept
    // for the rest of the process, so last in this file).
    if (!vorn::gui::LibraryDisplay()) {
        ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    }
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    Open(core, NewFrame(), host);
    ASSERT_NE(editor->GetMessageDialog(), nullptr);
    EXPECT_EQ(editor->GetMessageDialog()->GetDisplay(), vorn::gui::LibraryDisplay());
    EXPECT_NE(editor->GetMessageDialog()->GetDisplay(), host);
    Close(core);
}

}  // namespace
