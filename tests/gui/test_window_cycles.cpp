// A small control tree made, shown, painted and destroyed a thousand times:
// the registry returns to where it was, and the server holds no more resources
// for our connection than before (windows, properties, anything XRes counts).
// The address sanitizer build checks the heap side of the same cycles.
#include <gtest/gtest.h>

#include "ServerResources.h"
#include "XvfbServer.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/extensions/XRes.h>

#include <map>
#include <memory>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using vqtest::ResourcesOf;
using wintest::Library;

void Cycle(Display* display)
{
    auto panel = std::make_unique<SWindow>(nullptr, nullptr, 1, "panel", 0x80001, 0, 0, 156, 172, 0, false);
    for (unsigned int id = 2; id < 6; ++id) {
        auto* button = new SWindow(nullptr, panel.get(), id, "button", 0, 10, 10 * id, 40, 8, 0, false);
        panel->Add(button);
        button->Show();
    }
    panel->Show();
    panel->RefreshArea(1);
    wintest::Pump(display);
}

TEST(WindowCycles, AThousandTreesLeaveNothingBehind)
{
    Display* display = Library();
    Display* observer = wintest::Observer();
    SWindow probe(nullptr, nullptr, 1, "probe", 0, 0, 0, 1, 1, 0, false);
    Cycle(display);
    XSync(display, False);
    std::size_t const registered = SControlRegistry::Count();
    auto const before = ResourcesOf(observer, probe.GetWindow());
    ASSERT_FALSE(before.empty());

    for (int i = 0; i < 1000; ++i)
        Cycle(display);
    XSync(display, False);

    EXPECT_EQ(SControlRegistry::Count(), registered);
    EXPECT_EQ(ResourcesOf(observer, probe.GetWindow()), before);
}

}  // namespace
