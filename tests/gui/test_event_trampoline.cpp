// _XEventProc read the way hosts read it: one format-32 item, taken as a
// sign-extended long and called as void(XEvent*). Both readers in use (up to
// two items asked for, exactly one required; and one item asked for) get an
// address that leads to the event procedure, on both architectures; on x86_64
// that address is a read+execute page below 2 GiB that is never writable.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SEventTrampoline.h"
#include "tests/gui/WindowTestSupport.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Observer;
using wintest::Recorder;

using HostProcedure = void (*)(XEvent*);

// Reads the property as a host does; 0 when the host would reject it.
long HostRead(Display* display, Window window, long length)
{
    Atom const property = XInternAtom(display, "_XEventProc", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(display, window, property, 0, length, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 1)
        value = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return value;
}

XEvent AreaMessage(Display* display, Window window, long area)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PAINT_AREA", False);
    event.xclient.format = 32;
    event.xclient.data.l[1] = area;
    return event;
}

// The permissions of the mapping that holds address, from /proc/self/maps.
std::string PermissionsAt(std::uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        auto const dash = range.find('-');
        std::uintptr_t const start = std::stoull(range.substr(0, dash), nullptr, 16);
        std::uintptr_t const end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (address >= start && address < end) return permissions;
    }
    return "";
}

TEST(EventTrampoline, BothHostReadersGetACallableProcedure)
{
    Display* display = Library();
    Display* host = Observer();
    Recorder control(nullptr, nullptr, 1, "editor", 0, 0, 0, 40, 40, 0, false);
    XSync(display, False);

    for (long length : {2L, 1L}) {
        long const value = HostRead(host, control.GetWindow(), length);
        ASSERT_NE(value, 0) << "length " << length;
        EXPECT_EQ(value, HostRead(display, control.GetWindow(), length));
        auto procedure = reinterpret_cast<HostProcedure>(value);
        XEvent event = AreaMessage(display, control.GetWindow(), length + 10);
        procedure(&event);
        EXPECT_EQ(control.Take(), std::vector<std::string>{"area " + std::to_string(length + 10)});
    }
}

TEST(EventTrampoline, TheAddressSurvivesSignExtensionAndIsNeverWritable)
{
    long const value = static_cast<long>(SEventTrampoline::Address());
    ASSERT_NE(value, 0);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(static_cast<unsigned long>(value), reinterpret_cast<unsigned long>(SEventTrampoline::Target()));
        return;
    }
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 0x80000000L);
    // A format-32 item as Xlib hands it over: 32 bits, sign-extended.
    auto const item = static_cast<std::int32_t>(value);
    EXPECT_EQ(static_cast<long>(item), value);
    std::string const permissions = PermissionsAt(static_cast<std::uintptr_t>(value));
    EXPECT_EQ(permissions.substr(0, 3), "r-x") << permissions;
    EXPECT_EQ(SEventTrampoline::Address(), static_cast<unsigned long>(value)) << "made once";
}

TEST(EventTrampoline, HostsMayCallItAfterTheEditorHasGone)
{
    Display* display = Library();
    long value = 0;
    Window window = 0;
    {
        Recorder control(nullptr, nullptr, 1, "closed", 0, 0, 0, 10, 10, 0, false);
        XSync(display, False);
        value = HostRead(Observer(), control.GetWindow(), 2);
        window = control.GetWindow();
    }
    ASSERT_NE(value, 0);
    auto procedure = reinterpret_cast<HostProcedure>(value);
    XEvent event = AreaMessage(display, window, 1);
    procedure(&event);
    XEvent press{};
    press.type = ButtonPress;
    press.xany.display = display;
    press.xany.window = window;
    procedure(&press);
    EXPECT_EQ(SControlRegistry::Find(display, window), nullptr);
}

}  // namespace
