#include "framework/gui/widgets/SInfoBox.h"

#include "framework/gui/widgets/SMessageDialog.h"
#include "framework/gui/windows/SDisplay.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SThreadDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vorn::gui {
namespace {

// Bits of SInfoBox::paintedMask.
enum : unsigned {
    PAINTED_DIALOG = 1,
    PAINTED_TITLE = 2,
    PAINTED_MESSAGE = 4,
    PAINTED_BUTTON = 8,
    PAINTED_ALL = 15,
};

// The server the library itself uses, so that the box appears where the
// plug-in was loaded.
std::string ServerName()
{
    std::string library = LibraryDisplayName();
    if (!library.empty()) return library;
    char const* name = std::getenv("DISPLAY");
    return name ? name : ":0.0";
}

}  // namespace

SInfoBox& SInfoBox::Instance()
{
    // Made once even when two threads call at the same moment; destroyed at unload.
    static SInfoBox box;
    return box;
}

SInfoBox::SInfoBox()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
}

SInfoBox::~SInfoBox()
{
    Stop();
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWrite >= 0) close(wakeWrite);
}

// The box's thread, outside the mutex: a slow server holds this thread only,
// never the caller of Show (a host inside setChunk, say).
bool SInfoBox::OpenConnection()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (display) return true;
    }
    // A server the library already found hanging would keep this thread, and
    // the unload that joins it, waiting for ever: then there is no box.
    std::string const name = ServerName();
    Display* const opened = ServerSeenHanging(name.c_str()) ? nullptr : XOpenDisplay(name.c_str());
    std::lock_guard<std::mutex> lock(mutex);
    display = opened;
    return display != nullptr;
}

// Caller's thread, once per process. The box's thread is joined at unload,
// under the loader's lock, so it may not be the first to load Xlib's helper:
// the library's own connection (opened at load) asks for it, with requests
// that wait for no reply. Without that connection the box's thread does it.
void SInfoBox::PreloadHelpers()
{
    static std::once_flag once;
    if (Display* const library = LibraryDisplay()) std::call_once(once, [library] { LoadXlibHelpers(library); });
}

void SInfoBox::Wake()
{
    if (wakeWrite < 0) return;
    char const byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = write(wakeWrite, &byte, 1);
}

void SInfoBox::StartThread()
{
    if (running) return;
    // A thread that ended with a dismissed box has returned already.
    if (thread.joinable()) thread.join();
    running = true;
    thread = std::thread(&SInfoBox::Run, this);
}

unsigned long SInfoBox::Show(char const* text, char const* title)
{
    PreloadHelpers();
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping || stopped || wakeRead < 0) return 0;
    pending.number = ++requests;
    pending.text = text ? text : "";
    pending.title = title ? title : "";
    StartThread();
    Wake();
    return pending.number;
}

bool SInfoBox::WaitPainted(unsigned long number, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    return painted.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return paintedRequest >= number || stopped; }) &&
        paintedRequest >= number;
}

SInfoBox::Windows SInfoBox::GetWindows()
{
    std::lock_guard<std::mutex> lock(mutex);
    return windows;
}

bool SInfoBox::IsThreadRunning()
{
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

Display* SInfoBox::GetDisplay()
{
    std::lock_guard<std::mutex> lock(mutex);
    return display;
}

void SInfoBox::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped) return;
        stopping = true;
        Wake();
    }
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    if (display) {
        // The box was made on its own connection through ActiveDisplay(); it goes the same way.
        SThreadDisplay scope(display);
        delete dialog;
        dialog = nullptr;
        XCloseDisplay(display);
        display = nullptr;
    }
    windows = Windows();
    stopped = true;
    painted.notify_all();
}

// The box's thread ----------------------------------------------------------

void SInfoBox::Run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    if (!OpenConnection()) {
        // The text went to standard error already; a later call tries again.
        std::lock_guard<std::mutex> lock(mutex);
        pending = Request();
        running = false;
        painted.notify_all();
        return;
    }
    LoadXlibHelpers(display);  // the helper itself is loaded only when the caller could not
    // Everything made and drawn here goes to the box's own connection.
    SThreadDisplay scope(display);
    Request request;
    while (NextStep(request)) {
        if (request.number) Serve(request);
        PumpEvents();
    }
}

bool SInfoBox::NextStep(Request& request)
{
    std::lock_guard<std::mutex> lock(mutex);
    request = Request();
    if (stopping) {
        running = false;
        return false;
    }
    if (pending.number) {
        request = pending;
        pending = Request();
        return true;
    }
    // Dismissed (OK, or the window manager's close request): the thread ends
    // until the next call.
    if (!dialog || !dialog->IsShown()) {
        running = false;
        return false;
    }
    return true;
}

void SInfoBox::Serve(Request const& request)
{
    if (!dialog) {
        dialog = new SMessageDialog();
        std::lock_guard<std::mutex> lock(mutex);
        windows.dialog = dialog->GetWindow();
        windows.title = dialog->GetTitleLabel()->GetWindow();
        windows.message = dialog->GetMessageLabel()->GetWindow();
        windows.button = dialog->GetButton()->GetWindow();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        served = request.number;
        paintedMask = 0;
    }
    dialog->SetMessage(request.text.c_str(), request.title.c_str());
    Place();
    XRaiseWindow(display, dialog->GetWindow());
    dialog->ShowDialog();
    XFlush(display);
}

void SInfoBox::Place()
{
    SDisplay* layout = SDisplay::GetLayout();
    if (!layout) {
        // No system facts (a program without the plug-in's load-time set-up):
        // the monitors of the box's own connection, read once.
        if (!ownLayout) {
            ownLayout = std::make_unique<SDisplay>();
            ownLayout->AllMonitorRects(display);
        }
        layout = ownLayout.get();
    }
    // The box is a child of the root window, so its position is already in
    // screen coordinates: centring needs no round trip to the server.
    SDisplay::Rect const& position = dialog->GetPosition();
    int const width = position.right - position.left;
    int const height = position.bottom - position.top;
    SDisplay::Pt const centre{position.left + (width >> 1), position.top + (height >> 1)};
    SDisplay::Pt const corner = layout->CenteredPosition(centre, width, height);
    dialog->SetPosition(corner.x, corner.y);
}

void SInfoBox::PumpEvents()
{
    if (XPending(display) == 0) {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(wakeRead, drain, sizeof drain) > 0) {}
        }
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Dispatch(event);
    }
}

bool SInfoBox::Translated(int type)
{
    // The types the event procedure does nothing with; each would still cost
    // it a property read to find the control.
    switch (type) {
    case PropertyNotify:
    case VisibilityNotify:
    case GraphicsExpose:
    case KeymapNotify:
    case CreateNotify:
    case ReparentNotify:
    case GravityNotify:
    case CirculateNotify:
        return false;
    default:
        return true;
    }
}

void SInfoBox::Dispatch(XEvent& event)
{
    if (!Translated(event.type)) return;
    Window const window = event.xany.window;
    bool const expose = event.type == Expose;
    SControl::eventProc(&event);
    if (expose) NotePainted(window);
}

void SInfoBox::NotePainted(Window window)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (window == windows.dialog) paintedMask |= PAINTED_DIALOG;
    if (window == windows.title) paintedMask |= PAINTED_TITLE;
    if (window == windows.message) paintedMask |= PAINTED_MESSAGE;
    if (window == windows.button) paintedMask |= PAINTED_BUTTON;
    if (paintedMask == PAINTED_ALL && paintedRequest < served) {
        paintedRequest = served;
        painted.notify_all();
    }
}

}  // namespace vorn::gui
