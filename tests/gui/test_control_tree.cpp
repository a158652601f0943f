// The child list and the enabled rule of a control tree, clean-up that runs
// once, and destruction that takes the children along.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SEventDiagnostics.h"
#include "framework/gui/windows/SMenu.h"
#include "tests/gui/WindowTestSupport.h"

#include <memory>

// Builds small trees of real windows and checks what adding, removing, cleaning up and deleting
// leave in the child list, the flags and the registry. The tests allocate children with new and
// hand them over with Add or SetMenu; from then on the parent deletes them, unless Remove is told
// to spare them. Clean-up is a separate, earlier step that releases a control's helpers but keeps
// the object. Whether a control was deleted is asked of SControlRegistry with the old pointer.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Recorder;

// The caller must pass the result to Add or delete it. It has to come from new, because a parent
// deletes its listed children.
SWindow* Child(SWindow* parent, unsigned int id)
{
    return new SWindow(nullptr, parent, id, "child", 0, 0, 0, 5, 5, 0, false);
}

TEST(ControlTree, AddAndRemoveMatchByIdAndKeepTheLimits)
{
    Library();
    SWindow window(nullptr, nullptr, 1, "window", 0, 0, 0, 50, 50, 0, false);
    // A null child is ignored: no entry appears and the parent style stays unset.
    window.Add(nullptr);
    EXPECT_TRUE(window.GetChildren().empty());
    EXPECT_FALSE(window.HasStyle(STYLE_PARENT));

    SWindow* first = Child(&window, 7);
    SWindow* twin = Child(&window, 7);
    SWindow* low = Child(&window, 3);
    window.Add(first);
    window.Add(twin);
    window.Add(low);
    EXPECT_TRUE(window.HasStyle(STYLE_PARENT));
    EXPECT_EQ(window.GetLowestId(), 3);
    EXPECT_EQ(window.GetHighestId(), 7);

    // The twin is removed by the id it shares with the first entry: the first goes.
    window.Remove(twin, false);
    ASSERT_EQ(window.GetChildren().size(), 2u);
    EXPECT_EQ(window.GetChildren()[0].control, twin);
    EXPECT_TRUE(SControlRegistry::IsLive(first));
    // Removed with false, it is no longer in the list and the window will not delete it, so the
    // test must.
    delete first;

    SWindow stranger(nullptr, nullptr, 99, "stranger", 0, 0, 0, 5, 5, 0, false);
    // No entry has id 99, so nothing may be removed or deleted, even with true; the stranger lives
    // on the stack.
    window.Remove(&stranger, true);
    EXPECT_EQ(window.GetChildren().size(), 2u);

    window.Remove(low, true);
    EXPECT_FALSE(SControlRegistry::IsLive(low));
    window.Remove(twin, true);
    EXPECT_TRUE(window.GetChildren().empty());
    EXPECT_FALSE(window.HasStyle(STYLE_PARENT));
    // The limits only widen: they still read 3 and 7 with the list empty, so they bound the ids
    // added so far, not those present.
    EXPECT_EQ(window.GetLowestId(), 3);
    EXPECT_EQ(window.GetHighestId(), 7);
}

TEST(ControlTree, SubcontrolsAndEnablingOfChildren)
{
    Library();
    SWindow window(nullptr, nullptr, 1, "window", 0, 0, 0, 50, 50, 0, false);
    SWindow* inner = Child(&window, 2);
    window.Add(inner);
    SWindow* leaf = Child(inner, 3);
    inner->Add(leaf);
    // The argument type selects the search: unsigned compares ids, int compares window handles,
    // hence 3u and the cast below. The search goes down through all levels, so the window finds
    // the leaf under inner, but the leaf does not find its parent.
    EXPECT_TRUE(window.IsSubcontrol(3u));
    EXPECT_FALSE(window.IsSubcontrol(4u));
    EXPECT_TRUE(window.IsSubcontrol(static_cast<int>(leaf->GetWindow())));
    EXPECT_FALSE(window.IsSubcontrol(0));
    EXPECT_FALSE(leaf->IsSubcontrol(2u));

    window.EnableChildren(false);
    EXPECT_FALSE(inner->HasState(STATE_ENABLED));
    EXPECT_TRUE(leaf->HasState(STATE_ENABLED)) << "only direct children";
    EXPECT_FALSE(leaf->Enabled()) << "but the rule looks up the chain";
    // The leaf's own flag was never cleared, so enabling inner again is enough.
    window.EnableChildren(true);
    EXPECT_TRUE(leaf->Enabled());
}

TEST(ControlTree, CleanUpRunsOnceAndDestructionTakesTheChildren)
{
    Library();
    auto window = std::make_unique<SWindow>(nullptr, nullptr, 1, "window", 0, 0, 0, 50, 50, 0, false);
    SWindow* a = Child(window.get(), 2);
    SWindow* b = Child(window.get(), 3);
    window->Add(a);
    window->Add(b);
    // Gives clean-up a timer to release, besides the input and drawing objects.
    a->CreateIdleTimer(22, false);
    EXPECT_NE(a->GetIdleTimer(), nullptr);
    a->CleanUp();
    EXPECT_TRUE(a->IsCleanedUp());
    EXPECT_TRUE(a->IsClosing());
    EXPECT_EQ(a->GetIdleTimer(), nullptr);
    EXPECT_EQ(a->GetInput(), nullptr);
    EXPECT_EQ(a->GetDrawing(), nullptr);
    // A second call must do no harm, since deleting the control later meets one that is already
    // cleaned up.
    a->CleanUp();
    EXPECT_EQ(a->MouseState()[MOUSE_INSIDE], false) << "flags of a cleaned-up control are never null";

    std::size_t const before = SControlRegistry::Count();
    window.reset();
    // The three are the window, a and b: a cleaned-up control still counts until it is deleted.
    EXPECT_EQ(SControlRegistry::Count(), before - 3);
    EXPECT_FALSE(SControlRegistry::IsLive(a));
    EXPECT_FALSE(SControlRegistry::IsLive(b));
}

TEST(ControlTree, CleanRessourcesOfTopLevelWindowsGoesAllTheWay)
{
    Library();
    SWindow dialog(nullptr, nullptr, 1, "dialog", STYLE_TOPLEVEL, 0, 0, 50, 50, 0, false);
    SWindow* child = Child(&dialog, 2);
    dialog.Add(child);
    // A top-level window loses its server window and its children here, but the object itself
    // stays usable for queries.
    dialog.CleanRessources();
    EXPECT_EQ(dialog.GetWindow(), 0u);
    EXPECT_TRUE(dialog.GetChildren().empty());
    EXPECT_FALSE(SControlRegistry::IsLive(child));

    SWindow panel(nullptr, nullptr, 1, "panel", 0, 0, 0, 50, 50, 0, false);
    panel.CleanRessources();
    EXPECT_TRUE(panel.IsClosing());
    EXPECT_NE(panel.GetWindow(), 0u) << "a child-style window only closes";
}

TEST(ControlTree, MenusAreChildrenOfTheirOwner)
{
    Library();
    SWindow window(nullptr, nullptr, 1, "window", 0, 0, 0, 200, 200, 0, false);
    window.Show();
    auto* menu = new SMenu(nullptr, &window, 5, "menu", 0, 0, 0, 40, 60, 0, false);
    window.SetMenu(menu);
    EXPECT_EQ(window.GetMenu(), menu);
    EXPECT_EQ(menu->GetControl(), &window);
    EXPECT_EQ(window.GetChildren().size(), 1u);
    window.ShowMenu(SControl::Point{10, 20});
    EXPECT_TRUE(window.IsMenuShown());
    // The point becomes the top left corner and the size is kept: 10 + 40 = 50 and 20 + 60 = 80.
    EXPECT_EQ(menu->GetPosition(), (SControl::Rect{10, 20, 50, 80}));
    EXPECT_TRUE(menu->HasState(STATE_VISIBLE));
    window.CloseMenu();
    EXPECT_FALSE(window.IsMenuShown());
    EXPECT_FALSE(menu->HasState(STATE_VISIBLE));
    // A new menu replaces (and deletes) the old one.
    window.SetMenu(new SMenu(nullptr, &window, 6, "menu 2", 0, 0, 0, 40, 60, 0, false));
    EXPECT_FALSE(SControlRegistry::IsLive(menu));
    // The old entry must go along with the old menu, or the window would later delete that menu a
    // second time.
    EXPECT_EQ(window.GetChildren().size(), 1u);
}

TEST(ControlTree, Diagnostics)
{
    EXPECT_STREQ(SWindowEventType(16), "Eventtype: CreateNotify");
    // Numbers without a name, negative ones included, must still give a printable text.
    EXPECT_STREQ(SWindowEventType(17), "Eventtype: (unknown)");
    EXPECT_STREQ(SWindowEventType(-1), "Eventtype: (unknown)");
}

}  // namespace
