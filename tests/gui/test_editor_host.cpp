// The editor host the tests and the host tool share: how it learns the event
// procedure in each style, that it dispatches every event on one thread with an
// idle call every 40 ms, and that its property reads survive hostile windows.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "host/EditorHost.h"
#include "tests/framework/WaitUntil.h"
#include "tests/gui/LowTrampoline.h"
#include "tests/xserver/XTestInput.h"
#include "tests/xserver/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// The tests drive an EditorHost with FakeEditor, whose callbacks run on the host's editor thread,
// or with windows they make by hand. The item a window publishes in _XEventProc leads to
// RecordEvent, which appends each event and its thread id to one list under a lock. The test
// thread reads copies of that list and uses Flush or WaitUntil to let the other thread catch up. A
// fake editor has to outlive the host that holds its callbacks, and the list has to be cleared
// before each new host opens.
VQ_PRIVATE_X_SERVER();

using vqhost::EditorCallbacks;
using vqhost::EditorHost;
using vqhost::EditorStyle;

namespace {

struct Seen {
    int type;
    Window window;
    std::thread::id thread;
};

std::mutex seenLock;
std::vector<Seen> seen;

void RecordEvent(XEvent* event)
{
    std::lock_guard<std::mutex> guard(seenLock);
    seen.push_back({event->type, event->xany.window, std::this_thread::get_id()});
}

// Returns a copy, so a caller can walk it without the lock while the editor thread is still
// appending.
std::vector<Seen> SeenEvents()
{
    std::lock_guard<std::mutex> guard(seenLock);
    return seen;
}

void ClearSeen()
{
    std::lock_guard<std::mutex> guard(seenLock);
    seen.clear();
}

// The static makes one item for the whole process, so the value a host learned can be compared
// with a later call. It has to fit in 32 bits, since a format 32 property carries no more of an
// address.
long RecordItem()
{
    static long const item = LowTrampolineItem(&RecordEvent);
    return item;
}

// The property's type is the same atom as its name. Xlib takes format 32 data as an array of long
// even where long has 64 bits, hence the vector of long; an empty vector leaves a property that
// exists with no items.
void SetItems(Display* display, Window window, std::vector<long> items, int format = 32)
{
    Atom const property = XInternAtom(display, "_XEventProc", False);
    XChangeProperty(display, window, property, property, format, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// A plug-in side: its window in the frame, published the way the style wants.
struct FakeEditor {
    // The choice decides which event the frame's owner gets: moving a window in produces a
    // ReparentNotify, making it there only a CreateNotify.
    enum How { REPARENT_INTO_FRAME, CREATE_IN_FRAME };
    explicit FakeEditor(How how) : how(how) {}
    How how;
    Display* own = nullptr;  // for hosts that hand over no display
    Display* used = nullptr;
    Window window = 0;
    std::thread::id openThread;
    // Atomic because the editor thread changes these while the test thread may be reading them.
    std::atomic<int> closes{0};
    std::atomic<int> idles{0};
    std::atomic<bool> idleOffThread{false};
    bool handedNull = false;

    // The callbacks capture this, so the editor must be declared before its host and so be
    // destroyed after it.
    EditorCallbacks Callbacks()
    {
        EditorCallbacks callbacks;
        callbacks.open = [this](Display* display, unsigned long frame) { return Open(display, frame); };
        callbacks.close = [this] { ++closes; };
        callbacks.idle = [this] {
            ++idles;
            if (std::this_thread::get_id() != openThread) idleOffThread = true;
        };
        return callbacks;
    }

    bool Open(Display* display, Window frame)
    {
        // The thread of this call is the reference that idle calls and recorded events are
        // compared with.
        openThread = std::this_thread::get_id();
        handedNull = display == nullptr;
        if (display == nullptr) own = display = XOpenDisplay(nullptr);
        used = display;
        Window const parent = how == REPARENT_INTO_FRAME ? DefaultRootWindow(display) : frame;
        XSetWindowAttributes attributes{};
        // An event mask belongs to the client that selects it, so these events go to the
        // connection used here. When that is the editor's own one, the host's connection gets no
        // clicks.
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | ExposureMask | StructureNotifyMask;
        window = XCreateWindow(display, parent, 0, 0, 60, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask, &attributes);
        // Published before the reparenting: requests on one connection are carried out in order,
        // so a host that reads the property on ReparentNotify finds it already there.
        SetItems(display, window, {RecordItem()});
        if (how == REPARENT_INTO_FRAME) XReparentWindow(display, window, frame, 0, 0);
        XMapWindow(display, window);
        // The test uses this window's id from another connection, so the server must know the
        // window before the callback returns.
        XSync(display, False);
        return true;
    }

    ~FakeEditor()
    {
        // Only a connection opened here is closed; one that was handed over stays the host's.
        if (own) XCloseDisplay(own);
    }
};

int CountOf(int type, Window window)
{
    int count = 0;
    for (Seen const& event : SeenEvents())
        if (event.type == type && event.window == window) ++count;
    return count;
}

TEST(EditorHost, LearnsTheProcedureTheWayItsStyleDoes)
{
    struct Case {
        char const* name;
        EditorStyle style;
        FakeEditor::How how;
        bool learns;
        bool handsDisplay;
        bool getsClicks;
    };
    // The second row gives the host no ReparentNotify, so it has no procedure to pass clicks to.
    // In the last row the procedure is learned, but the window's events arrive on the editor's own
    // connection, which this test does not read.
    Case const cases[] = {
        {"reparenting host, window reparented in", EditorStyle::Reparent, FakeEditor::REPARENT_INTO_FRAME, true, true,
         true},
        {"reparenting host, window made in the frame", EditorStyle::Reparent, FakeEditor::CREATE_IN_FRAME, false, true,
         false},
        {"first-child host", EditorStyle::Child, FakeEditor::CREATE_IN_FRAME, true, true, true},
        {"first-child host, window reparented in", EditorStyle::Child, FakeEditor::REPARENT_INTO_FRAME, true, true,
         true},
        {"host without a display", EditorStyle::NoDisplay, FakeEditor::CREATE_IN_FRAME, true, false, false},
    };
    Display* input = XOpenDisplay(nullptr);
    vqtest::XTestInput xtest(input);
    ASSERT_TRUE(xtest.Available());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSeen();
        FakeEditor editor(c.how);
        EditorHost host(c.style, 200, 150);
        ASSERT_TRUE(host.Valid());
        ASSERT_TRUE(host.Open(editor.Callbacks()));
        EXPECT_EQ(editor.handedNull, !c.handsDisplay);
        // A procedure that should come gets up to 5000 ms; where none is expected, 200 ms keeps
        // the case short.
        EditorHost::EventProc const proc = host.WaitForEventProc(c.learns ? 5000 : 200);
        EXPECT_EQ(proc != nullptr, c.learns);
        if (proc) {
            EXPECT_EQ(reinterpret_cast<intptr_t>(proc), static_cast<intptr_t>(RecordItem()));
        }

        xtest.MoveTo(editor.window, 10, 10);
        xtest.Click(1);
        EXPECT_TRUE(xtest.TypeKey(XK_a));  // the focus follows the pointer without a window manager
        host.Flush();
        if (c.getsClicks) {
            // The key was sent after the click, so once its press is recorded the button events
            // before it are too, and they can be counted without waiting.
            EXPECT_TRUE(WaitUntil([&] { return CountOf(KeyPress, editor.window) == 1; }));
            EXPECT_EQ(CountOf(ButtonPress, editor.window), 1);
            EXPECT_EQ(CountOf(ButtonRelease, editor.window), 1);
        } else {
            EXPECT_EQ(CountOf(ButtonPress, editor.window), 0);
            EXPECT_EQ(CountOf(KeyPress, editor.window), 0);
        }
        // Whatever reached the procedure came on the editor thread.
        for (Seen const& event : SeenEvents())
            EXPECT_EQ(event.thread, editor.openThread) << "event type " << event.type;
        host.Close();
        EXPECT_EQ(editor.closes, 1);
    }
    XCloseDisplay(input);
}

TEST(EditorHost, IdleRunsEvery40MsOnTheEditorThreadWhileOpen)
{
    FakeEditor editor(FakeEditor::CREATE_IN_FRAME);
    EditorHost host(EditorStyle::Child, 100, 100);
    ASSERT_TRUE(host.Valid());
    // Longer than two 40 ms periods, so a timer already running before the open would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.IdleCalls(), 0);  // nothing open yet
    ASSERT_TRUE(host.Open(editor.Callbacks()));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    host.Close();
    // About ten in 400 ms; the range only rules out a wrong period.
    EXPECT_GE(editor.idles, 5);
    EXPECT_LE(editor.idles, 12);
    EXPECT_FALSE(editor.idleOffThread);
    // The count is taken after Close returned; the next 100 ms would hold two more calls if the
    // timer were still going.
    int const atClose = editor.idles;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(editor.idles, atClose);
    // The procedure is kept after the close, as hosts keep it.
    EXPECT_NE(host.GetEventProc(), nullptr);
}

TEST(EditorHost, HostStyleReadersTakeOneSignExtendedItem)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window const window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    struct Case {
        char const* name;
        std::vector<long> items;
        int format;
        long lengthTwo;  // what the length-2 reader returns (0 = refused)
        long lengthOne;
    };
    // In the sign case, 0x80001000 goes in as the positive long 2147487744. Read as a 32-bit
    // signed item it becomes -2147479552, which is the same low 32 bits with the upper half of a
    // 64-bit long filled with ones.
    Case const cases[] = {
        {"one item", {0x12345678}, 32, 0x12345678, 0x12345678},
        {"two items: only the old reader takes the first", {0x1000, 0x2000}, 32, 0, 0x1000},
        {"high bit set comes back sign-extended",
         {static_cast<long>(0x80001000u)},
         32,
         static_cast<long>(static_cast<int32_t>(0x80001000u)),
         static_cast<long>(static_cast<int32_t>(0x80001000u))},
        {"not format 32", {0x41414141}, 8, 0, 0},
        {"empty property", {}, 32, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<long> items = c.items;
        // The four bytes "AAAA" have the same bits as the 0x41414141 in the table, so only the
        // format and type give the reader grounds to refuse them.
        if (c.format == 8) {
            Atom const property = XInternAtom(display, "_XEventProc", False);
            XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>("AAAA"), 4);
        } else {
            SetItems(display, window, items);
        }
        XSync(display, False);
        EXPECT_EQ(reinterpret_cast<intptr_t>(EditorHost::ReadEventProc(display, window)), c.lengthTwo);
        EXPECT_EQ(reinterpret_cast<intptr_t>(EditorHost::ReadEventProcFirstItem(display, window)), c.lengthOne);
    }
    // Here the property is absent altogether, unlike the empty one in the table, which exists with
    // no items.
    XDeleteProperty(display, window, XInternAtom(display, "_XEventProc", False));
    EXPECT_EQ(EditorHost::ReadEventProc(display, window), nullptr);

    // A window that is gone: an X error, which must not end the process.
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(EditorHost::ReadEventProc(display, window), nullptr);
    EXPECT_EQ(EditorHost::ReadFirstChildEventProc(display, window), nullptr);
    XCloseDisplay(display);
}

// The readers find nothing where there is nothing: a frame without a child,
// and (in the reparenting style) a window that leaves the frame.
TEST(EditorHost, NoProcedureFromAnEmptyFrameOrAWindowLeavingIt)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window const empty = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XSync(display, False);
    EXPECT_EQ(EditorHost::ReadFirstChildEventProc(display, empty), nullptr) << "a frame with no child";

    {
        EditorHost host(EditorStyle::Reparent, 200, 150);
        ASSERT_TRUE(host.Valid());
        Window const leaving = XCreateSimpleWindow(display, host.GetFrame(), 0, 0, 60, 40, 0, 0, 0);
        SetItems(display, leaving, {RecordItem()});
        XSync(display, False);
        // Lets the host deal with the window's creation first, so that the move out is a separate
        // step.
        host.Flush();
        // The old parent is told of this move by a ReparentNotify as well, but with the root as
        // the new parent. The window carries a valid item, so a host that did not compare the
        // parent with its frame would learn it.
        XReparentWindow(display, leaving, DefaultRootWindow(display), 0, 0);
        XSync(display, False);
        host.Flush();
        EXPECT_EQ(host.GetEventProc(), nullptr) << "learned from a window on its way out of the frame";
        XDestroyWindow(display, leaving);
    }
    XDestroyWindow(display, empty);
    XCloseDisplay(display);
}

TEST(EditorHost, ACloseRequestFromTheWindowManagerIsSeen)
{
    EditorHost host(EditorStyle::Child, 100, 100);
    ASSERT_TRUE(host.Valid());
    Display* other = XOpenDisplay(nullptr);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = host.GetFrame();
    message.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever that client selected, so it reaches the host's connection.
    XSendEvent(other, host.GetFrame(), False, NoEventMask, &message);
    XSync(other, False);
    EXPECT_TRUE(WaitUntil([&] { return host.CloseRequested(); }));
    XCloseDisplay(other);
}

}  // namespace
