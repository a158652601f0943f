// Another client on the display rewrites _VORNWND on our windows (garbage, 1,
// another live control's value, wrong type or format, several items) and then
// clicks and exposes them: every event still reaches its own control and no
// other, and the property form of the look-up refuses every forged value.
#include <gtest/gtest.h>

#include "XTestInput.h"
#include "XvfbServer.h"
#include "framework/gui/windows/SControlEvents.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/Xatom.h>

#include <memory>

// Builds a panel with two child controls on the library's connection, lets a second connection
// overwrite the binding property on two of the windows, then sends a click and exposes and reads
// the controls' logs to see who acted. Each entry of the forgery list is one run of the
// parameterised test, on a fresh set of controls with emptied logs. A separate test exercises the
// property look-up alone, on another client's window and on a destroyed one. Two connections are
// in play, so the writer is synced before the other side looks.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Observer;
using wintest::Recorder;

using Log = std::vector<std::string>;

// write runs on the other client's connection. victim is a live control that does not own the
// window, so its binding value is genuine but in the wrong place.
struct Forgery {
    char const* what;
    std::function<void(Display*, Window, Atom, Recorder const& victim)> write;
};

// With format 32 Xlib reads an array of C long, even where long has 64 bits, so value must stay a
// long; the address of an int would be read past its end.
void WriteLong(Display* display, Window window, Atom property, Atom type, long value)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

std::vector<Forgery> const& Forgeries()
{
    static std::vector<Forgery> const forgeries = {
        {"garbage bytes",
         [](Display* d, Window w, Atom p, Recorder const&) {
             unsigned char const junk[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03};
             XChangeProperty(d, w, p, XA_STRING, 8, PropModeReplace, junk, sizeof junk);
         }},
        {"the value 1", [](Display* d, Window w, Atom p, Recorder const&) { WriteLong(d, w, p, p, 1); }},
        {"another live control",
         [](Display* d, Window w, Atom p, Recorder const& victim) {
             WriteLong(d, w, p, p, static_cast<long>(victim.GetBindingValue()));
         }},
        {"an address far away",
         [](Display* d, Window w, Atom p, Recorder const&) { WriteLong(d, w, p, p, static_cast<long>(0xDEADBEEFul)); }},
        {"the right value with another type",
         [](Display* d, Window w, Atom p, Recorder const&) {
             // The value belongs to the window's own control, which leaves the type as the only
             // thing wrong with the property. It stays 0 if Find knows no control for the window.
             long value = 0;
             if (SControl* owner = SControlRegistry::Find(Library(), w))
                 value = static_cast<long>(owner->GetBindingValue());
             WriteLong(d, w, p, XA_CARDINAL, value);
         }},
        {"two items",
         [](Display* d, Window w, Atom p, Recorder const& victim) {
             // A reader that took the first item and ignored the count would end up at the victim.
             long const items[] = {static_cast<long>(victim.GetBindingValue()), 1};
             XChangeProperty(d, w, p, p, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(items), 2);
         }},
        {"deleted", [](Display* d, Window w, Atom p, Recorder const&) { XDeleteProperty(d, w, p); }},
    };
    return forgeries;
}

// The fixture owns the panel; left and right are handed to it through Add and are not deleted
// here, so the raw pointers must not be used after the panel is gone.
class HostileBinding : public ::testing::TestWithParam<Forgery> {
protected:
    void SetUp() override
    {
        display = Library();
        panel = std::make_unique<Recorder>(nullptr, nullptr, 1, "panel", 0, 100, 100, 200, 100, 0, false);
        // The children do not overlap: left covers x 10 to 59 of the panel and right 120 to 169,
        // so a click in one cannot land on the other.
        left = new Recorder(nullptr, panel.get(), 2, "left", 0, 10, 10, 50, 50, 0, false);
        right = new Recorder(nullptr, panel.get(), 3, "right", 0, 120, 10, 50, 50, 0, false);
        panel->Add(left);
        panel->Add(right);
        panel->Show();
        left->Show();
        right->Show();
        // Showing the windows causes paints of its own. They are handled here and then cleared,
        // otherwise an old draw line could satisfy the checks that follow.
        wintest::Pump(display);
        Clear();
    }

    void Clear()
    {
        panel->Take();
        left->Take();
        right->Take();
    }

    Display* display = nullptr;
    std::unique_ptr<Recorder> panel;
    Recorder* left = nullptr;
    Recorder* right = nullptr;
};

// Compares whole lines, so a repaint of only part of a window does not count as "draw 0 0 50 50".
bool Has(Log const& log, std::string const& line) { return std::find(log.begin(), log.end(), line) != log.end(); }

TEST_P(HostileBinding, EventsStillReachTheirOwnControls)
{
    Display* observer = Observer();
    Atom const property = XInternAtom(observer, "_VORNWND", False);
    // The left button is made to name the right one; the panel is forged too.
    GetParam().write(observer, left->GetWindow(), property, *right);
    GetParam().write(observer, panel->GetWindow(), property, *left);
    XSync(observer, False);

    EXPECT_EQ(SControlRegistry::FindByProperty(display, left->GetWindow()), nullptr);
    EXPECT_EQ(SControlRegistry::FindByProperty(display, panel->GetWindow()), nullptr);
    // The untouched window is the counter-check: the look-up still works, so the two null results
    // come from the forged values.
    EXPECT_EQ(SControlRegistry::FindByProperty(display, right->GetWindow()), right);

    vqtest::XTestInput input(observer);
    ASSERT_TRUE(input.Available());
    input.MoveTo(left->GetWindow(), 20, 20);
    input.Click(1);
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = left->GetWindow();
    expose.xexpose.width = 50;
    expose.xexpose.height = 50;
    // x and y are still zero from the initialiser, which gives the area 0 0 50 50 awaited below.
    // The mask sends the event to clients that selected exposures on this window.
    XSendEvent(observer, left->GetWindow(), False, ExposureMask, &expose);
    expose.xexpose.window = panel->GetWindow();
    XSendEvent(observer, panel->GetWindow(), False, ExposureMask, &expose);
    XSync(observer, False);
    // The expose for left was sent after the click and before the panel's, so this wait covers the
    // first two and the extra Pump takes in the last.
    ASSERT_TRUE(wintest::PumpUntil(display, [&] { return Has(left->log, "draw 0 0 50 50"); }));
    wintest::Pump(display);

    EXPECT_TRUE(Has(left->log, "state 3")) << GetParam().what;
    EXPECT_TRUE(Has(left->log, "state 6"));
    EXPECT_TRUE(Has(panel->log, "draw 0 0 200 100"));
    // In the run that copies a live control's value, left's window carries right's value, so a
    // dispatch that believed the property would leave lines in this log.
    EXPECT_TRUE(right->log.empty()) << "the forged target acted";
    EXPECT_FALSE(Has(panel->log, "state 3"));
}

INSTANTIATE_TEST_SUITE_P(Forgeries, HostileBinding, ::testing::ValuesIn(Forgeries()), [](auto const& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(HostileBindingForm, ThePropertyFormFindsEachControlOnlyThroughItsOwnWindow)
{
    Display* display = Library();
    Recorder a(nullptr, nullptr, 1, "a", 0, 0, 0, 10, 10, 0, false);
    Recorder b(nullptr, nullptr, 2, "b", 0, 0, 0, 10, 10, 0, false);
    XSync(display, False);
    EXPECT_EQ(SControlRegistry::FindByProperty(display, a.GetWindow()), &a);
    EXPECT_EQ(SControlRegistry::FindByProperty(display, b.GetWindow()), &b);
    // A window of another client carrying a copied value names nobody.
    Display* observer = Observer();
    // The copied value has the right type, format and count; only the window it sits on is wrong.
    Window theirs = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 5, 5, 0, 0, 0);
    Atom const property = XInternAtom(observer, "_VORNWND", False);
    WriteLong(observer, theirs, property, property, static_cast<long>(a.GetBindingValue()));
    XSync(observer, False);
    EXPECT_EQ(SControlRegistry::FindByProperty(display, theirs), nullptr);
    XEvent event{};
    event.type = ButtonPress;
    event.xany.display = display;
    event.xany.window = theirs;
    // The event is made by hand and passed straight to the procedure, without going through the
    // server.
    EXPECT_EQ(SControl::eventProc(&event), 0);
    EXPECT_EQ(SControlEvents::FindByProperty(&event), nullptr);
    // A window that is gone: no error reaches the default handler.
    XDestroyWindow(observer, theirs);
    XSync(observer, False);
    // Xlib's default error handler would end the process, so returning from the look-up is itself
    // the check and the captured text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SControlRegistry::FindByProperty(display, theirs), nullptr);
    testing::internal::GetCapturedStderr();
}

}  // namespace
