// The process-wide registry of live controls: which control owns which window
// on which connection. The event procedure finds controls here, never through an
// address read back from a window property (any client may rewrite those).
// Any thread; every operation takes the registry's own lock briefly.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace vorn::gui {

class SControl;
class SControlGlobals;

class SControlRegistry {
public:
    // Proof that a control was alive at some moment: its address and the serial
    // of that registration (addresses are reused, serials never).
    struct Ticket {
        SControl* control = nullptr;
        std::uint64_t serial = 0;
    };

    // Registers control's window on display (replacing an earlier registration
    // of the control). Returns the value the control publishes in _VORNWND: a
    // 32-bit key on 64-bit builds, the control's address on 32-bit builds.
    static unsigned long Add(SControl* control, Display* display, Window window);
    // Forgets the control; unknown controls are ignored.
    static void Remove(SControl* control);

    // The live control that owns window on display, or null.
    static SControl* Find(Display* display, Window window);
    // The same, with the ticket that proves it alive later.
    static Ticket FindTicket(Display* display, Window window);
    // The property form: reads _VORNWND from the window (one round trip) and
    // accepts it only when it has the property's own type, format 32, exactly
    // one item, and names the live control registered for that very window
    // on that display. Null otherwise.
    static SControl* FindByProperty(Display* display, Window window);

    // The per-instance record (the control's globals) of the live control
    // that owns window on display, or null: tells whose editor an event is for.
    static SControlGlobals* GlobalsOf(Display* display, Window window);

    static bool IsLive(SControl const* control);
    static bool IsAlive(Ticket const& ticket);
    static Ticket TicketOf(SControl const* control);

    // The live controls whose windows were made on display, in no particular order.
    static std::vector<SControl*> OnDisplay(Display* display);
    static std::size_t Count();
};

}  // namespace vorn::gui
