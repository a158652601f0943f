// A panel-like tree of buttons and a message dialog made, shown, painted and
// destroyed five hundred times: the server holds no more resources for our
// connection than before (windows, pixmaps, fonts, cursors, graphics
// contexts). The address sanitizer build checks the heap side of the same cycles.
#include "XvfbServer.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "ServerResources.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SMessageDialog.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "framework/gui/windows/SWindow.h"

#include <map>
#include <memory>
#include <string>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using vqtest::ResourcesOf;

void Pump(Display* x)
{
    XSync(x, False);
    while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
        SControl::eventProc(&event);
    }
}

void Cycle(Display* x, SGlobals* globals, context::SDrawFont* font)
{
    auto panel = std::make_unique<SWindow>(globals, nullptr, 1, "panel", 0x80001, 0, 0, 156, 172, 0, false);
    int const types[] = {BUTTON_TOGGLE, BUTTON_TOGGLE, BUTTON_TOGGLE, BUTTON_PUSH};
    for (unsigned int i = 0; i < 4; ++i) {
        auto* button = new SButton<false>(globals, panel.get(), i + 2, "button", STYLE_ROUNDED, 20, 20 + 30 * i, 100,
                                          24, static_cast<int>(panel->GetWindow()), false);
        button->SetLabel("AN", font, 0);
        button->SetType(types[i]);
        button->SetValue(static_cast<int>(i & 1), false);
        button->Show();
        panel->Add(button);
    }
    panel->Show();
    auto dialog = std::make_unique<SMessageDialog>();
    dialog->ShowMessage("Failed to load plugin\n(Reason: Host not supported (Usine))", "Velvetquench");
    Pump(x);
    dialog->CloseDialog();
    Pump(x);
}

TEST(WidgetCycles, FiveHundredTreesLeaveNothingBehind)
{
    Display* x = XOpenDisplay(nullptr);
    Display* observer = XOpenDisplay(nullptr);
    ASSERT_TRUE(x && observer);
    {
        SThreadDisplay scope(x);
        SGlobals globals;
        context::SDrawFont font(10, true, false, false, nullptr);
        SWindow probe(&globals, nullptr, 1, "probe", 0, 0, 0, 1, 1, 0, false);
        Cycle(x, &globals, &font);
        auto const before = ResourcesOf(observer, probe.GetWindow());
        ASSERT_FALSE(before.empty());
        for (int i = 0; i < 500; ++i)
            Cycle(x, &globals, &font);
        XSync(x, False);
        EXPECT_EQ(ResourcesOf(observer, probe.GetWindow()), before);
    }
    XCloseDisplay(observer);
    XCloseDisplay(x);
}

}  // namespace
