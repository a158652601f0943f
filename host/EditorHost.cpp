#include "host/EditorHost.h"

#include "host/Instance.h"
#include "vst/VstTypes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace vqhost {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps X errors of one display from reaching the handler that ends the process
// while the host reads from windows it does not own; errors of other displays go
// to the handler that was there before. Editor thread.
//
// Like a real host, the handler is installed once and never swapped back and
// forth: the plug-in's own traps, on other threads, save and restore the
// current handler too, and interleaved swaps could lose a handler or chain one
// to itself.
struct TrapState {
    // Held for the whole life of a trap, because trapped and failed describe one display at a
    // time. It is not recursive, so a thread must end one trap before it starts another.
    std::mutex mutex;
    // Atomic because the handler reads it without the mutex, on whichever thread an X error
    // surfaces.
    std::atomic<Display*> trapped{nullptr};
    std::atomic<bool> failed{false};
    XErrorHandler previous = nullptr;
    std::once_flag installed;
};

TrapState& Trap()
{
    static TrapState state;
    return state;
}

// Counted per thread, so a handler chain running on one thread does not cut short the chain of
// another.
thread_local int handlerDepth = 0;

class HostErrorTrap {
public:
    // Any thread, once before the plug-in's threads run.
    static void Install()
    {
        std::call_once(Trap().installed, [] { Trap().previous = XSetErrorHandler(&HostErrorTrap::Handler); });
    }

    explicit HostErrorTrap(Display* display) : display(display), guard(Trap().mutex)
    {
        Install();
        // Flushes out errors of earlier requests before the trap is armed, so they go to the
        // previous handler and are not counted as failures of the trapped work.
        XSync(display, False);
        Trap().failed = false;
        Trap().trapped = display;
    }

    ~HostErrorTrap()
    {
        // X errors arrive asynchronously. This round trip brings in the last ones while the
        // display is still trapped; the mutex is released only after this body, when trapped is
        // already null.
        XSync(display, False);
        Trap().trapped = nullptr;
    }

    bool Failed()
    {
        // Without the round trip, an error of a request just sent might not have arrived yet and
        // the answer would be too early.
        XSync(display, False);
        return Trap().failed;
    }

private:
    static int Handler(Display* display, XErrorEvent* error)
    {
        if (display == Trap().trapped.load()) {
            Trap().failed = true;
            return 0;
        }
        XErrorHandler const next = Trap().previous;
        // A handler that (through others) leads back here ends the chain.
        if (!next || next == &HostErrorTrap::Handler || handlerDepth > 0) return 0;
        ++handlerDepth;
        int const result = next(display, error);
        --handlerDepth;
        return result;
    }

    Display* display;
    std::lock_guard<std::mutex> guard;
};

// One format-32 property read of up to `length` items; calls take(items, count) on success.
template <typename Take>
void ReadItems(Display* display, Window window, long length, Take take)
{
    // With True the atom is looked up but not created, so None means that no client has interned
    // the name and there is nothing to read.
    Atom const property = XInternAtom(display, "_XEventProc", True);
    if (property == None || window == 0) return;
    HostErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units and caps the items returned. A property of two items gives
    // count 2 for length 2, but count 1 for length 1 with the rest reported in after. Xlib
    // delivers format-32 items as an array of long, hence the cast below.
    int const status = XGetWindowProperty(display, window, property, 0, length, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data);
    if (status == Success && !trap.Failed() && data != nullptr && format == 32)
        take(reinterpret_cast<long const*>(data), count);
    if (data) XFree(data);
}

EditorHost::EventProc AsProc(long item)
{
    // The sign-extended item is the whole address, as hosts take it.
    return reinterpret_cast<EditorHost::EventProc>(static_cast<intptr_t>(item));
}

}  // namespace

// The callbacks hold the instance by reference, so it must outlive every EditorHost that keeps
// them. A nonzero dispatcher result counts as a successful open.
EditorCallbacks InstanceEditor(Instance& instance)
{
    EditorCallbacks callbacks;
    callbacks.open = [&instance](_XDisplay* display, unsigned long frame) {
        return instance.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(display), reinterpret_cast<void*>(frame)) !=
            0;
    };
    callbacks.close = [&instance] { instance.Dispatch(effEditClose); };
    callbacks.idle = [&instance] { instance.Dispatch(effEditIdle); };
    return callbacks;
}

EditorHost::EventProc EditorHost::ReadEventProc(_XDisplay* display, unsigned long window)
{
    EventProc found = nullptr;
    // Asking for two items is what makes the exact check possible: a longer property shows up as
    // count 2 and is refused, while a length of 1 could not tell the two apart.
    ReadItems(display, window, 2, [&](long const* items, unsigned long count) {
        if (count == 1) found = AsProc(items[0]);
    });
    return found;
}

EditorHost::EventProc EditorHost::ReadEventProcFirstItem(_XDisplay* display, unsigned long window)
{
    EventProc found = nullptr;
    ReadItems(display, window, 1, [&](long const* items, unsigned long count) {
        if (count >= 1) found = AsProc(items[0]);
    });
    return found;
}

EditorHost::EventProc EditorHost::ReadFirstChildEventProc(_XDisplay* display, unsigned long frame)
{
    Window child = 0;
    {
        HostErrorTrap trap(display);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree lists children from the bottom of the stacking order up, so the first is the
        // bottom-most one.
        if (XQueryTree(display, frame, &root, &parent, &children, &count) && !trap.Failed() && count > 0)
            child = children[0];
        if (children) XFree(children);
    }
    // The block above has ended its trap by now; the read takes a trap of its own and would
    // deadlock on the mutex otherwise.
    return child ? ReadEventProcFirstItem(display, child) : nullptr;
}

EditorHost::EditorHost(EditorStyle newStyle, int width, int height, std::string displayName) : style(newStyle)
{
    HostErrorTrap::Install();
    display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        std::fprintf(stderr, "vqhost: cannot open the X display %s\n",
                     displayName.empty() ? XDisplayName(nullptr) : displayName.c_str());
        return;
    }
    // Both pipe ends are non-blocking: Wake must not stall on a full pipe, and the drain loop in
    // Run ends when a read finds the pipe empty.
    if (!CreateFrame(width, height) || pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs("vqhost: cannot create the editor frame\n", stderr);
        return;
    }
    // Started last, since Run uses the display, the frame and the pipe without a lock. If setup
    // failed there is no thread, and Call returns without running its work, so Open reports false.
    thread = std::thread([this] { Run(); });
}

EditorHost::~EditorHost()
{
    if (thread.joinable()) {
        Close();
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        Wake();
        thread.join();
    }
    if (display) {
        if (frame.load()) {
            // Tests destroy the frame first, as some hosts do.
            HostErrorTrap trap(display);
            XDestroyWindow(display, frame.load());
        }
        XCloseDisplay(display);
    }
    for (int end : wakePipe)
        if (end >= 0) close(end);
}

bool EditorHost::CreateFrame(int width, int height)
{
    frameWidth = width;
    frameHeight = height;
    int const screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask | SubstructureNotifyMask | ExposureMask;
    // The events the counting host's frame selects.
    if (style == EditorStyle::Counting) attributes.event_mask |= ButtonPressMask | ButtonReleaseMask;
    Window const made =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned int>(width > 0 ? width : 1),
                      static_cast<unsigned int>(height > 0 ? height : 1), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    frame = made;
    if (made == 0) return false;
    XStoreName(display, made, "vqhost editor");
    protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom protocol = deleteAtom;
    XSetWMProtocols(display, made, &protocol, 1);
    XMapWindow(display, made);
    XSync(display, False);
    return true;
}

void EditorHost::Wake()
{
    char const byte = 1;
    // A full pipe already holds a wake-up.
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
}

void EditorHost::Call(std::function<void()> const& work)
{
    if (!thread.joinable()) return;
    if (std::this_thread::get_id() == thread.get_id()) {
        work();
        return;
    }
    bool done = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        tasks.push_back([&] {
            work();
            std::lock_guard<std::mutex> finished(lock);
            done = true;
            changed.notify_all();
        });
    }
    Wake();
    std::unique_lock<std::mutex> guard(lock);
    int const limit = watchdogMs.load();
    if (limit <= 0) {
        changed.wait(guard, [&] { return done; });
        return;
    }
    if (!changed.wait_for(guard, std::chrono::milliseconds(limit), [&] { return done; })) {
        std::fprintf(stderr,
                     "vqhost: the editor thread has not answered for %d ms (%ld events dispatched, %ld idle "
                     "calls): it hangs\n",
                     limit, dispatched.load(), idleCalls.load());
        std::abort();
    }
}

bool EditorHost::Open(EditorCallbacks newCallbacks)
{
    bool opened = false;
    Call([&] { opened = OpenOnThread(std::move(newCallbacks)); });
    return opened;
}

void EditorHost::Close()
{
    Call([this] { CloseOnThread(); });
}

void EditorHost::DestroyFrame()
{
    Call([this] {
        {
            HostErrorTrap trap(display);
            XDestroyWindow(display, frame.load());
        }
        CreateFrame(frameWidth, frameHeight);
    });
}

void EditorHost::Flush()
{
    Call([this] {
        XSync(display, False);
        // Also dispatches events that the handling itself brings in, until none is pending.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Handle(event);
        }
    });
}

void EditorHost::Observe(std::function<void(_XEvent const&)> newObserver)
{
    Call([&] { observer = std::move(newObserver); });
}

EditorHost::EventProc EditorHost::WaitForEventProc(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    // Returns at once if a procedure is already known, including one kept from an earlier editor.
    changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return proc.load() != nullptr; });
    return proc.load();
}

// Editor thread.
bool EditorHost::OpenOnThread(EditorCallbacks newCallbacks)
{
    if (open) CloseOnThread();
    callbacks = std::move(newCallbacks);
    _XDisplay* const handed = style == EditorStyle::NoDisplay ? nullptr : display;
    bool const opened = callbacks.open ? callbacks.open(handed, frame.load()) : true;
    open = opened;
    if (opened && style != EditorStyle::Reparent && style != EditorStyle::Counting) {
        XSync(display, False);
        if (EventProc const found = ReadFirstChildEventProc(display, frame)) {
            std::lock_guard<std::mutex> guard(lock);
            proc = found;
            changed.notify_all();
        }
    }
    return opened;
}

// Editor thread.
void EditorHost::CloseOnThread()
{
    if (!open) return;
    if (callbacks.close) callbacks.close();
    open = false;
    if (style == EditorStyle::Counting) {
        XWindowAttributes place{};
        {
            // The test may have destroyed it already, as some hosts do.
            HostErrorTrap trap(display);
            if (!XGetWindowAttributes(display, frame.load(), &place)) place = XWindowAttributes{};
            XDestroyWindow(display, frame.load());
        }
        // Where the old one was, so that the next editor opens in the same place.
        if (CreateFrame(frameWidth, frameHeight) && (place.x != 0 || place.y != 0))
            XMoveWindow(display, frame.load(), place.x, place.y);
    }
    XSync(display, False);
}

// Editor thread.
void EditorHost::HandleReparent(_XEvent& event)
{
    XReparentEvent const& reparent = event.xreparent;
    bool const learns = style == EditorStyle::Reparent || style == EditorStyle::Counting;
    if (!learns || reparent.event != frame.load() || reparent.parent != frame.load()) return;
    // Kept until a later reparenting brings another procedure.
    if (EventProc const found = ReadEventProc(display, reparent.window)) {
        std::lock_guard<std::mutex> guard(lock);
        proc = found;
        changed.notify_all();
    }
}

// Editor thread: the host's own handling, then the plug-in's procedure.
void EditorHost::Handle(_XEvent& event)
{
    if (observer) observer(event);
    if (event.type == ReparentNotify) HandleReparent(event);
    if (event.type == ClientMessage && event.xclient.window == frame.load() &&
        event.xclient.message_type == protocolsAtom &&
        static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom)
        closeRequested = true;
    if (style == EditorStyle::Subtree && !InFrame(event.xany.window)) return;
    if (EventProc const procedure = proc.load()) {
        ++dispatched;
        procedure(&event);
    }
}

// Editor thread.
bool EditorHost::InFrame(unsigned long window)
{
    HostErrorTrap trap(display);
    for (int depth = 0; depth < 64 && window != 0; ++depth) {
        if (window == frame) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        bool const asked = XQueryTree(display, window, &root, &parent, &children, &count) != 0;
        if (children) XFree(children);
        if (!asked || trap.Failed() || parent == root) return false;
        window = parent;
    }
    return false;
}

// Editor thread.
void EditorHost::CallIdle()
{
    if (!open || !callbacks.idle) return;
    ++idleCalls;
    callbacks.idle();
}

// Editor thread.
void EditorHost::RunTasks()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // Runs without the lock, because the work may take it itself, as OpenOnThread does.
        task();
    }
}

// Editor thread: the counting host's loop, step by step as that host does it.
void EditorHost::RunCounting()
{
    for (int passes = 0;; ++passes) {
        int const pending = XPending(display);
        for (int i = 0; i < pending; ++i) {
            XEvent event;
            // Blocks when the plug-in took a counted event away.
            XNextEvent(display, &event);
            Handle(event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (passes % kCountingPasses != 0) continue;
        RunTasks();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping && tasks.empty()) return;
        }
        CallIdle();
    }
}

// Editor thread: the host's event loop.
void EditorHost::Run()
{
    if (style == EditorStyle::Counting) {
        RunCounting();
        return;
    }
    auto nextIdle = Clock::now() + std::chrono::milliseconds(kIdleMs);
    for (;;) {
        RunTasks();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping && tasks.empty()) return;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Handle(event);
        }
        auto const now = Clock::now();
        if (now >= nextIdle) {
            CallIdle();
            nextIdle += std::chrono::milliseconds(kIdleMs);
            if (nextIdle < now) nextIdle = now + std::chrono::milliseconds(kIdleMs);
        }
        auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextIdle - Clock::now()).count();
        pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        poll(watched, 2, wait > 0 ? static_cast<int>(wait) : 0);
        if (watched[1].revents & POLLIN) {
            char drain[64];
            while (read(wakePipe[0], drain, sizeof drain) > 0) {}
        }
    }
}

}  // namespace vqhost
