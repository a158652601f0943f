// A host's editor frame for plug-in editors on X11, as Linux hosts make it: a
// top-level frame on the host's own connection, handed to the plug-in side at
// editor open, and one thread that opens and closes the editor, dispatches
// every event of the connection to the learned event procedure and calls an
// idle hook every 40 ms. Shared by the tests and the host tool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;
union _XEvent;

namespace vqhost {

class Instance;

enum class EditorStyle {
    // Hands over its Display*; learns _XEventProc when a window is reparented
    // into the frame (length-2 read, exactly one item), like the hosts that never
    // notice a window created inside the frame directly.
    Reparent,
    // Hands over its Display*; after the open, learns _XEventProc from the
    // frame's first child (the older length-1 read).
    Child,
    // Hands over no Display* (0); learns like Child, but the plug-in's windows
    // live on the plug-in's own connection, whose events never come here.
    NoDisplay,
    // Hands over its Display* and learns like Reparent, but runs the way one
    // widely used host runs every editor: a loop that counts XPending, then
    // takes exactly that many events with XNextEvent, then sleeps 1 ms; every
    // 50 passes an idle pass runs the queued work (opens, closes, calls) and
    // effEditIdle. So Open, Close and Call wait on a condition variable for
    // that pass, and an event taken off the queue behind the loop's back
    // blocks it. A close destroys the frame after effEditClose (a fresh one
    // is made at once for the next open).
    Counting,
    // Hands over its Display* and learns like Child, but hands the procedure
    // only the events of its frame and the windows inside it (so never those
    // of a window the plug-in made on the root window).
    Subtree,
};

// What the host calls on its editor thread; each may be empty.
struct EditorCallbacks {
    // effEditOpen: display is null in the NoDisplay style. Returns success.
    std::function<bool(_XDisplay* display, unsigned long frame)> open;
    std::function<void()> close;  // effEditClose
    std::function<void()> idle;  // effEditIdle
};

// The callbacks that drive a plug-in instance's editor through its dispatcher.
EditorCallbacks InstanceEditor(Instance& instance);

class EditorHost {
public:
    typedef void (*EventProc)(_XEvent*);

    static constexpr int kIdleMs = 40;
    // The counting style's idle pass comes every kCountingPasses loops.
    static constexpr int kCountingPasses = 50;

    // Opens its own connection (the DISPLAY variable when displayName is empty)
    // and creates and maps a width x height top-level frame; then starts the editor
    // thread. Valid() tells whether that worked (the reason went to stderr).
    EditorHost(EditorStyle style, int width, int height, std::string displayName = std::string());
    // Closes an open editor, stops the thread, destroys the frame, closes the connection.
    ~EditorHost();

    EditorHost(EditorHost const&) = delete;
    EditorHost& operator=(EditorHost const&) = delete;

    bool Valid() const { return display != nullptr && frame != 0; }
    EditorStyle Style() const { return style; }
    _XDisplay* GetDisplay() const { return display; }
    // The counting style makes a new frame at each close: any thread.
    unsigned long GetFrame() const { return frame.load(); }

    // Any thread; run on the editor thread and wait. Open calls callbacks.open
    // with the display (or null) and the frame; in the Child and NoDisplay styles
    // the procedure is then read from the frame's first child. The idle hook runs
    // while an editor is open.
    bool Open(EditorCallbacks callbacks);
    void Close();
    // Any thread: the host destroys its frame now, the editor still open (as
    // hosts that close their window before the editor), and makes a fresh one
    // for the next open.
    void DestroyFrame();
    bool IsOpen() const { return open.load(); }

    // Any thread: runs work on the editor thread and waits for it to finish.
    void Call(std::function<void()> const& work);
    // A hung editor thread: when a Call (Open, Close, Flush...) waits longer
    // than ms, the reason goes to stderr and the process aborts (0: wait for
    // ever, the default). For tests, which would otherwise hang.
    void SetWatchdog(int ms) { watchdogMs = ms; }

    // Any thread. The learned procedure is kept after Close (as hosts do) until
    // a later read replaces it.
    EventProc GetEventProc() const { return proc.load(); }
    // Waits up to timeoutMs for a procedure to be learned.
    EventProc WaitForEventProc(int timeoutMs) const;
    long DispatchedEvents() const { return dispatched.load(); }
    long IdleCalls() const { return idleCalls.load(); }
    // True once the window manager asked to close the frame (WM_DELETE_WINDOW).
    bool CloseRequested() const { return closeRequested.load(); }
    // Waits on the editor thread until the connection's events so far are dispatched.
    void Flush();
    // Any thread: work the editor thread runs for every event before dispatching
    // it (null removes it).
    void Observe(std::function<void(_XEvent const&)> observer);

    // The host-style reads of _XEventProc from a window; null when the window has
    // none, it is gone (the X error is kept from ending the process) or the rule
    // refuses it. The item is taken as a sign-extended long, as Xlib gives it.
    // Length 2, accepted only when exactly one format-32 item comes back:
    static EventProc ReadEventProc(_XDisplay* display, unsigned long window);
    // Length 1, the first format-32 item, whatever follows it:
    static EventProc ReadEventProcFirstItem(_XDisplay* display, unsigned long window);
    // The frame's first child read with the length-1 rule.
    static EventProc ReadFirstChildEventProc(_XDisplay* display, unsigned long frame);

private:
    void Run();
    void RunCounting();
    void RunTasks();
    void Handle(_XEvent& event);
    void HandleReparent(_XEvent& event);
    // Subtree style: whether window is the frame or inside it (asked of the server).
    bool InFrame(unsigned long window);
    void CallIdle();
    void Wake();
    bool OpenOnThread(EditorCallbacks callbacks);
    void CloseOnThread();
    bool CreateFrame(int width, int height);

    EditorStyle const style;
    _XDisplay* display = nullptr;
    std::atomic<unsigned long> frame{0};
    int frameWidth = 0;
    int frameHeight = 0;
    std::atomic<int> watchdogMs{0};
    unsigned long protocolsAtom = 0;
    unsigned long deleteAtom = 0;
    EditorCallbacks callbacks;
    std::function<void(_XEvent const&)> observer;  // editor thread
    std::atomic<bool> open{false};
    std::atomic<EventProc> proc{nullptr};
    std::atomic<long> dispatched{0};
    std::atomic<long> idleCalls{0};
    std::atomic<bool> closeRequested{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<std::function<void()>> tasks;  // guarded by lock
    bool stopping = false;  // guarded by lock
    int wakePipe[2] = {-1, -1};
    std::thread thread;
};

}  // namespace vqhost
