// Many editor opens: a panel-like tree of labels, image labels and a shaped
// tooltip with the orange cursor, created, shown, hovered and destroyed 500
// times, leaves the server's resources of this client and the toolkit's
// registry as they were (the sanitizer build checks the memory).
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "WidgetTest.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "editor/Images.h"
#include "framework/gui/widgets/SCursor.h"
#include "framework/gui/widgets/SImageLabel.h"
#include "framework/gui/widgets/SLabel.h"
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/windows/SControlRegistry.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <map>
#include <string>

VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SImageLabel;
using vorn::gui::SToolTip;
using vorn::gui::SWindow;
using Label = vorn::gui::SLabel<false>;

// ServerResources takes the snapshots and Cycle does the work between them. Both use the fixture's
// display connection, and the snapshot names the client by the fixture's parent window, which
// Cycle leaves alone, so the counts taken before and after describe the same client.
class WidgetTreeCyclesTest : public vqtest::WidgetTest {
protected:
    // What the server holds for this client, by resource type.
    std::map<std::string, long> ServerResources()
    {
        std::map<std::string, long> counts;
        int types = 0;
        XResType* list = nullptr;
        // A failed query gives an empty map. The test asserts that its first snapshot is not
        // empty, so two failed queries cannot pass as equal.
        if (!XResQueryClientResources(display, parent->GetWindow(), &types, &list)) return counts;
        for (int i = 0; i < types; ++i) {
            char* name = XGetAtomName(display, list[i].resource_type);
            counts[name ? name : "?"] = list[i].count;
            if (name) XFree(name);
        }
        XFree(list);
        unsigned long bytes = 0;
        // The count of pixmaps alone would miss one replaced by a larger one, so their total size
        // is compared too.
        XResQueryClientPixmapBytes(display, parent->GetWindow(), &bytes);
        counts["pixmap bytes"] = static_cast<long>(bytes);
        return counts;
    }

    unsigned int Id() { return static_cast<unsigned int>(globals.NextIdentifier()); }

    // One editor open and close.
    void Cycle(vqtest::XTestInput& input, Window frame)
    {
        // The cursor is tied to the frame, which outlives the cycle, and is set in the globals
        // before the panel and its children are made.
        auto* cursor = new vorn::gui::SCursor();
        cursor->SetWindow(frame);
        cursor->CreateDefault();
        globals.cursor = cursor;

        auto* panel = new SWindow(&globals, nullptr, Id(), "(VQNC) panel", 0x80001, 0, 0, 156, 172,
                                  static_cast<int>(frame), false);
        panel->SetColours(Static(24), Static(24), Static(24), Static(0), Static(0), Static(0), Static(0));
        auto* tip = new SToolTip(panel, true);
        tip->SetShaped(true);
        tip->SetBoldSecondLine(true);
        struct Picture {
            char const* const* data;
            int x, y, width, height;
        };
        for (Picture const& p :
             {Picture{vorn::images::text_logo, 14, 20, 12, 121}, Picture{vorn::images::text_copy, 16, 142, 130, 20},
              Picture{vorn::images::text_stein, 132, 20, 13, 119}}) {
            auto* image = new SImageLabel(&globals, panel, static_cast<int>(Id()), "(VQNC) Label: I", 0, p.x, p.y,
                                          p.width, p.height, static_cast<int>(panel->GetWindow()));
            image->LoadBackground(const_cast<char**>(p.data), p.width, p.height);
            image->Show();
            panel->Add(image);
        }
        Label* first = nullptr;
        for (int i = 0; i < 4; ++i) {
            // The first three labels are 28 x 16 at x = 36, 66 and 96, y = 20. For i = 3 the
            // remainder is 0, so the large one starts at x = 36 below them and ends at (136, 140),
            // inside the 156 x 172 panel.
            auto* label = new Label(&globals, panel, Id(), "(VQNC) Button", vorn::gui::STYLE_ROUNDED, 36 + 30 * (i % 3),
                                    i < 3 ? 20 : 40, i < 3 ? 28 : 100, i < 3 ? 16 : 100,
                                    static_cast<int>(panel->GetWindow()), false);
            label->SetColours(Static(20), Static(12), Static(5), Static(0), Static(0), Static(0), Static(0));
            label->SetLabel(i < 3 ? "AN" : "P A N I C", statdata.FindFont(i < 3 ? 8 : 14), 0);
            label->SetLabelColours(Static(0), Static(19));
            // All four labels share one tooltip; position 0 asks for it above the label, 2 below.
            label->SetTooltip(tip, "Option:\nAll Notes Off", i < 3 ? 0 : 2);
            label->Show();
            panel->Add(label);
            if (!first) first = label;
        }
        // The tooltip is new in each cycle, so a single toggle starts from the same state every
        // time. The IsOpen check below relies on it.
        tip->ToggleTooltips();
        panel->Show();
        Pump(0);
        // Hover the first button: the tooltip opens, then the pointer leaves.
        input.MoveTo(first->GetWindow(), 5, 5);
        Pump(0);
        // A non-fatal check, so the clean-up below still runs when the tooltip stays closed; the
        // test's loop then stops on the recorded failure.
        EXPECT_TRUE(tip->IsOpen());
        input.MoveTo(0, 0);
        Pump(0);

        // Cleared before the delete, so the globals never point to a freed cursor while the panel
        // is torn down.
        globals.cursor = nullptr;
        delete cursor;
        // The children and the tooltip are not deleted here one by one; the registry count at the
        // end of the test shows whether any control outlived its panel.
        delete panel;
        Pump(0);
    }
};

TEST_F(WidgetTreeCyclesTest, FiveHundredOpensLeaveNothingBehind)
{
    vqtest::XTestInput input(display);
    ASSERT_TRUE(input.Available());
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or decorating the frame.
    attributes.override_redirect = True;
    Window const frame = XCreateWindow(display, DefaultRootWindow(display), 400, 300, 156, 172, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, frame);
    input.MoveTo(0, 0);
    Pump();

    Cycle(input, frame);  // the shared fonts, pens and brushes are made once
    // The frame exists in both snapshots, as it is destroyed only after the comparison.
    std::map<std::string, long> const before = ServerResources();
    std::size_t const controls = vorn::gui::SControlRegistry::Count();
    ASSERT_FALSE(before.empty());
    // Stops at the first failing cycle, including the warm-up one, instead of repeating its
    // message up to 500 times.
    for (int i = 0; i < 500 && !HasFailure(); ++i)
        Cycle(input, frame);
    // Whole maps are compared, so a resource type that appears or vanishes fails the test just as
    // a changed count does.
    EXPECT_EQ(ServerResources(), before);
    EXPECT_EQ(vorn::gui::SControlRegistry::Count(), controls);
    XDestroyWindow(display, frame);
}

}  // namespace
