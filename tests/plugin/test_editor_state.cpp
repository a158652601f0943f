// The editor's open and closed state, the host display rule and the
// editor notices of parameter and program changes.
#include "CorePlugin.h"

#include "editor/SPluginEditor.h"
#include "framework/gui/SDisplayConnection.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>

namespace {

void* FakeWindow(uintptr_t id) { return reinterpret_cast<void*>(id); }

TEST(EditorState, OpenAndCloseAreRecorded)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(core.plugin->IsEditorClosed());

    EXPECT_EQ(core.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 0);
    EXPECT_FALSE(editor->isOpen()) << "no window, no editor";

    EXPECT_EQ(core.plugin->dispatcher(effEditOpen, 0, 0, FakeWindow(0x200001), 0.0f), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_FALSE(core.plugin->IsEditorClosed());
    EXPECT_TRUE(editor->UpdatePending()) << "every open schedules a full refresh";

    EXPECT_EQ(core.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(core.plugin->IsEditorClosed());
}

TEST(EditorState, TheLatestHostDisplayServesNewWindows)
{
    Display* hostDisplay = XOpenDisplay(nullptr);
    Display* otherDisplay = XOpenDisplay(nullptr);
    ASSERT_TRUE(hostDisplay && otherDisplay);
    {
        vqtest::CorePlugin first;
        vqtest::CorePlugin second;
        ASSERT_EQ(vorn::gui::HostDisplay(), nullptr);
        first.plugin->dispatcher(effEditOpen, 0, 0, FakeWindow(0x200001), 0.0f);  // no display given
        EXPECT_EQ(vorn::gui::HostDisplay(), nullptr);

        first.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        first.plugin->dispatcher(effEditOpen, 0, reinterpret_cast<intptr_t>(hostDisplay), FakeWindow(0x200001), 0.0f);
        EXPECT_EQ(vorn::gui::HostDisplay(), hostDisplay);

        // A host may close the connection it handed over and open the next
        // editor on another: the one handed over last is the live one.
        second.plugin->dispatcher(effEditOpen, 0, reinterpret_cast<intptr_t>(otherDisplay), FakeWindow(0x300001),
                                  0.0f);
        EXPECT_EQ(vorn::gui::HostDisplay(), otherDisplay);
        EXPECT_EQ(vorn::gui::ActiveDisplay(), otherDisplay);
        second.plugin->dispatcher(effEditOpen, 0, 0, FakeWindow(0x300001), 0.0f);
        EXPECT_EQ(vorn::gui::HostDisplay(), otherDisplay) << "an open without a display changes nothing";
        first.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        second.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    }
    XCloseDisplay(otherDisplay);
    XCloseDisplay(hostDisplay);
}

TEST(EditorState, NoticesReachAnOpenEditorOnly)
{
    vqtest::CorePlugin core;
    SPluginEditor* editor = core.plugin->Editor();

    core.plugin->setParameter(1, 1.0f);
    EXPECT_FALSE(editor->IsMarked(1)) << "closed editor: no mark";

    core.plugin->dispatcher(effEditOpen, 0, 0, FakeWindow(0x200001), 0.0f);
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
    core.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
