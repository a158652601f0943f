// The process-wide message box behind SInfo. It must work where nobody
// dispatches events for it (at load time no editor exists), so it lives on an
// X connection of its own, served by a thread of its own: the thread lays the
// box out, shows it, dispatches its events, and ends when the box is
// dismissed. The host's connection is never read. At unload the thread is
// stopped and joined, and the box and its connection go.
#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vorn::gui {

class SDisplay;
class SMessageDialog;

class SInfoBox {
public:
    // The X windows of the box on its own connection (0 before the first request was served).
    struct Windows {
        Window dialog = 0;
        Window title = 0;
        Window message = 0;
        Window button = 0;
    };

    // The name of the box's thread (as /proc shows it).
    static constexpr char const* kThreadName = "vorn-infobox";

    // Any thread. The process's box, made at the first call and destroyed at unload.
    static SInfoBox& Instance();

    // Any thread; returns at once. Hands the texts to the box's thread, which
    // is started when it does not run and opens the box's connection (a slow
    // server delays the box, not the caller). Calls are served in order; a
    // later text replaces an earlier one not yet shown. Returns the request's
    // number (counting from 1), or 0 when the box is stopped. When no X
    // display can be opened the thread ends without a box.
    unsigned long Show(char const* text, char const* title);

    // Any thread. Waits until request `number` (or a later one) has been laid
    // out and shown, and every window of the box has been painted since.
    // False on timeout.
    bool WaitPainted(unsigned long number, int timeoutMs);

    // Any thread.
    Windows GetWindows();
    bool IsThreadRunning();
    // The box's connection, or null.
    Display* GetDisplay();

    // Unload thread (or any thread, once): stops and joins the thread, then
    // destroys the box and closes its connection. Later Show calls do nothing.
    void Stop();

    ~SInfoBox();
    SInfoBox(SInfoBox const&) = delete;
    SInfoBox& operator=(SInfoBox const&) = delete;

private:
    struct Request {
        unsigned long number = 0;
        std::string text;
        std::string title;
    };

    SInfoBox();

    bool OpenConnection();
    static void PreloadHelpers();
    void StartThread();
    void Wake();
    // The box's thread.
    void Run();
    bool NextStep(Request& request);
    void Serve(Request const& request);
    void Place();
    void PumpEvents();
    static bool Translated(int type);
    void Dispatch(XEvent& event);
    void NotePainted(Window window);

    std::mutex mutex;
    std::condition_variable painted;
    Display* display = nullptr;
    SMessageDialog* dialog = nullptr;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool stopped = false;
    Request pending;  // number 0: none
    unsigned long requests = 0;
    unsigned long served = 0;  // the request being painted
    unsigned long paintedRequest = 0;  // the last request fully painted
    unsigned paintedMask = 0;  // windows of `served` painted so far
    Windows windows;
    std::unique_ptr<SDisplay> ownLayout;  // when the process has no layout of its own
    int wakeRead = -1;
    int wakeWrite = -1;
};

}  // namespace vorn::gui
