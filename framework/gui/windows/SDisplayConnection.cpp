#include "framework/gui/windows/SDisplayConnection.h"

#include "framework/gui/context/SSharedFonts.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/threading/ThreadLocal.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace vorn::gui {
namespace {

// Opened at load or at the first editor open that finds a server, closed at
// unload; one thread at a time writes it, any thread may read it.
std::atomic<Display*> dps{nullptr};
std::atomic<Display*> dp{nullptr};  // the display of the latest editor open that gave one
// Plain storage, so that it is ready before any static constructor of the
// library runs. A failed open is tried again at a later editor open while
// another thread (a message box) may read the name: both take the lock.
std::mutex displayNameLock;
char displayName[256];
VORN_THREAD_LOCAL Display* threadDisplay = nullptr;

}  // namespace

void InitThreads()
{
    // Safe to repeat: Xlib only initialises once.
    XInitThreads();
}

namespace {

// Milliseconds left until deadline, at least 0.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    auto const left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until the deadline (signals do not cut it short);
// the events that came, 0 at the deadline.
short WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd waiting{fd, events, 0};
        int const ready = poll(&waiting, 1, Remaining(deadline));
        if (ready > 0) return waiting.revents;
        if (ready == 0 || errno != EINTR) return 0;
    }
}

// A non-blocking connect: the socket once connected; -1 when the connection
// failed (nobody listens there), with hung set when it was still waiting at
// the deadline (a full backlog, a host that drops the packets).
int ConnectBefore(int family, sockaddr const* address, socklen_t length, std::chrono::steady_clock::time_point deadline,
                  bool& hung)
{
    int const fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, address, length) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno == EAGAIN && Remaining(deadline) > 0) {
            // A local server whose queue of new connections is full.
            usleep(10000);
            continue;
        }
        break;
    }
    if (errno == EINPROGRESS) {
        int error = 0;
        socklen_t size = sizeof error;
        if (WaitFor(fd, POLLOUT, deadline) == 0) {
            hung = true;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            return fd;
        }
    } else if (errno == EAGAIN) {
        hung = true;
    }
    close(fd);
    return -1;
}

int ConnectUnix(std::string const& path, bool abstract, std::chrono::steady_clock::time_point deadline, bool& hung)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t const offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    auto const length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return ConnectBefore(AF_UNIX, reinterpret_cast<sockaddr const*>(&address), length, deadline, hung);
}

int ConnectTcp(std::string const& host, int number, std::chrono::steady_clock::time_point deadline, bool& hung)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string const port = std::to_string(6000 + number);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* entry = found; entry && fd < 0; entry = entry->ai_next)
        fd = ConnectBefore(entry->ai_family, entry->ai_addr, entry->ai_addrlen, deadline, hung);
    freeaddrinfo(found);
    return fd;
}

// A socket to the server a display name names, the way Xlib looks for it
// ("[protocol/][host]:number[.screen]"; local servers by their abstract
// socket, then their socket file, then TCP), or -1 (hung: see ConnectBefore).
int ConnectToServer(char const* name, std::chrono::steady_clock::time_point deadline, bool& hung)
{
    // Like Xlib, an empty name means "DISPLAY".
    if (!name || !*name) name = std::getenv("DISPLAY");
    if (!name) return -1;
    std::string text = name;
    std::size_t const colon = text.rfind(':');
    if (colon == std::string::npos) return -1;
    std::string host = text.substr(0, colon);
    std::string protocol;
    std::size_t const slash = host.find('/');
    if (slash != std::string::npos && host[0] != '/') {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    char* end = nullptr;
    long const number = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || number < 0 || number > 59535) return -1;
    if (!host.empty() && host.back() == ':') return -1;  // DECnet, which Linux servers do not speak
    if (!host.empty() && host[0] == '/') return ConnectUnix(host, false, deadline, hung);
    bool const local = host.empty() || host == "unix" || protocol == "unix";
    if (local) {
        std::string const path = "/tmp/.X11-unix/X" + std::to_string(number);
        int fd = ConnectUnix(path, true, deadline, hung);
        if (fd < 0 && !hung) fd = ConnectUnix(path, false, deadline, hung);
        if (fd >= 0 || hung || !protocol.empty() || !host.empty()) return fd;
        host = "localhost";
    }
    return ConnectTcp(host, static_cast<int>(number), deadline, hung);
}

}  // namespace

namespace {

// True when the server would keep XOpenDisplay waiting. Otherwise the probing
// connection, when one was made, is left in probe: it must stay open until
// the caller's own connection is made, because a server that loses its last
// client resets and drops the connections being made at that moment.
bool ServerHangs(char const* name, int timeoutMs, int& probe)
{
    probe = -1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hung = false;
    int const fd = ConnectToServer(name, deadline, hung);
    if (fd < 0) return hung;
    // The start of a connection set-up (byte order, protocol 11.0, no
    // authorisation): any server replies at once, with success, failure or a
    // request to authenticate. Anything else than silence (a reply, a closed
    // connection, an error) is for XOpenDisplay to judge.
    unsigned char const prefix[12] = {0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool silent = false;
    if (send(fd, prefix, sizeof prefix, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof prefix))
        silent = WaitFor(fd, POLLIN, deadline) == 0;
    if (silent) {
        close(fd);
        return true;
    }
    probe = fd;
    return false;
}

}  // namespace

namespace {

// The name of the last server found hanging ("" for none); plain storage, so
// that it needs no constructor.
std::mutex hungLock;
char hungName[256];

void RememberHanging(char const* name, bool hangs)
{
    std::lock_guard<std::mutex> hold(hungLock);
    if (hangs) {
        std::snprintf(hungName, sizeof hungName, "%s", name ? name : "");
    } else if (name && std::strcmp(hungName, name) == 0) {
        hungName[0] = 0;
    }
}

}  // namespace

_XDisplay* OpenDisplayUnlessHung(char const* name, int timeoutMs)
{
    int probe = -1;
    bool const hangs = ServerHangs(name, timeoutMs, probe);
    RememberHanging(name, hangs);
    if (hangs) return nullptr;
    Display* const display = XOpenDisplay(name);
    if (probe >= 0) close(probe);
    return display;
}

bool ServerSeenHanging(char const* name)
{
    std::lock_guard<std::mutex> hold(hungLock);
    return name && hungName[0] && std::strcmp(hungName, name) == 0;
}

bool OpenLibraryDisplay()
{
    char const* name = std::getenv("DISPLAY");
    if (OpenLibraryDisplay(name ? name : ":0.0")) return true;
    std::fputs("Error: XOpenDisplay failed.\n", stderr);
    return false;
}

bool OpenLibraryDisplay(char const* name)
{
    if (dps.load()) return true;
    {
        std::lock_guard<std::mutex> hold(displayNameLock);
        std::snprintf(displayName, sizeof displayName, "%s", name ? name : "");
    }
    Display* const opened = OpenDisplayUnlessHung(name ? name : "");
    if (!opened) return false;
    XFlush(opened);
    SErrorTrap::SetOwnDisplay(opened);
    dps.store(opened);
    return true;
}

char const* HostDisplayName(std::intptr_t value)
{
    Display* const host = reinterpret_cast<Display*>(value);
    return host ? DisplayString(host) : nullptr;
}

void LoadXlibHelpers(Display* display)
{
    if (!display) return;
    // Each of these asks for the helper once per process (without a reply).
    static char const bits[1] = {0};
    Pixmap const bitmap = XCreateBitmapFromData(display, DefaultRootWindow(display), bits, 1, 1);
    if (bitmap) {
        XColor colour{};
        XFreeCursor(display, XCreatePixmapCursor(display, bitmap, bitmap, &colour, &colour, 0, 0));
        XFreePixmap(display, bitmap);
    }
    XFreeCursor(display, XCreateFontCursor(display, XC_left_ptr));
}

void CloseLibraryDisplay()
{
    // Closing syncs: the errors of deferred traps are claimed on the way.
    if (Display* const open = dps.exchange(nullptr)) {
        context::SSharedFonts::FreeUnused(open);
        {
            // Whatever error is still on its way is read with our handler in
            // place (the close's own sync would hand it to the host's).
            SErrorTrap settle(open);
        }
        XCloseDisplay(open);
        SErrorTrap::SetOwnDisplay(nullptr);
    }
    // The library is going: no range may keep its handler installed.
    SErrorTrap::ForgetAllDeferred();
}

namespace {
std::atomic<XSideSetUp> xSideSetUp{nullptr};
}  // namespace

void SetXSideSetUp(XSideSetUp setUp) { xSideSetUp.store(setUp); }

bool PrepareXSide(std::intptr_t hostDisplay)
{
    XSideSetUp const setUp = xSideSetUp.load();
    return !setUp || setUp(hostDisplay);
}

_XDisplay* LibraryDisplay() { return dps.load(); }

std::string LibraryDisplayName()
{
    std::lock_guard<std::mutex> hold(displayNameLock);
    return displayName;
}

void AdoptHostDisplay(_XDisplay* display)
{
    // The latest, not the first: a host may close the connection it handed
    // over before and open the editor again on a new one.
    if (display) dp.store(display);
}

void AdoptHostDisplayValue(std::intptr_t value) { AdoptHostDisplay(reinterpret_cast<Display*>(value)); }

void ReleaseHostDisplay()
{
    // The host may close the connection once we return: what deferred traps
    // left waiting on it is settled while it is surely open.
    SErrorTrap::SettleDeferred(dp.exchange(nullptr));
}

_XDisplay* HostDisplay() { return dp.load(); }

void SetThreadDisplay(_XDisplay* display) { threadDisplay = display; }

_XDisplay* ThreadDisplay() { return threadDisplay; }

_XDisplay* ActiveDisplay()
{
    if (threadDisplay) return threadDisplay;
    Display* host = dp.load();
    return host ? host : dps.load();
}

}  // namespace vorn::gui
