/*
 * Puts a plug-in's editor inside an X11 frame and keeps both running from the main thread.
 * ClapFrame owns a display connection and one window; OpenGui hands that window to the plug-in as
 * parent, Pump alternates the instance's idle work with the frame's events, and CloseGui ends the
 * editor. When the display cannot be opened, the frame stays inert and Valid() is false.
 */
#include "host/clap/ClapGui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/clap/ClapHost.h"

namespace vqhost::clap {

ClapFrame::ClapFrame(int width, int height, std::string const& displayName)
{
    display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display_) {
        std::fprintf(stderr, "vqhost: cannot open the X display\n");
        return;
    }
    int const screen = DefaultScreen(display_);
    frame_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                 BlackPixel(display_, screen));
    // With this protocol set, the window manager sends a ClientMessage on close instead of cutting
    // the connection; ReadEvents compares against the same atom.
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom protocols = deleteAtom_;
    XSetWMProtocols(display_, frame_, &protocols, 1);
    XSelectInput(display_, frame_, StructureNotifyMask);
    XMapWindow(display_, frame_);
    // Waits until the server has handled the requests, so the window exists before its id goes to
    // a plug-in that may use another connection.
    XSync(display_, False);
}

ClapFrame::~ClapFrame()
{
    if (!display_) return;
    if (frame_) XDestroyWindow(display_, frame_);
    XCloseDisplay(display_);
}

void ClapFrame::DestroyWindow()
{
    if (!display_ || !frame_) return;
    XDestroyWindow(display_, frame_);
    XFlush(display_);
    // Zero stops the destructor from destroying the window a second time and makes Valid() false.
    frame_ = 0;
}

void ClapFrame::ReadEvents()
{
    if (!display_) return;
    // XNextEvent blocks on an empty queue, so it is called only while something is pending.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom_)
            closeRequested_ = true;
    }
}

void Pump(ClapInstance& instance, ClapFrame* frame, int ms)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The test comes last, so even ms = 0 gives one round.
    do {
        instance.Idle();
        if (frame) frame->ReadEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

bool OpenGui(ClapInstance& instance, ClapFrame& frame)
{
    clap_plugin_gui_t const* gui = instance.Gui();
    clap_plugin_t const* plugin = instance.Plugin();
    if (!gui) {
        std::fprintf(stderr, "vqhost: the plug-in has no gui extension\n");
        return false;
    }
    if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) {
        std::fprintf(stderr, "vqhost: the plug-in's gui cannot embed into an X11 window\n");
        return false;
    }
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
        std::fprintf(stderr, "vqhost: gui create failed\n");
        return false;
    }
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = frame.Window();
    // After create has succeeded, each failing step must destroy the gui again; the returns above
    // have nothing to undo.
    if (!gui->set_parent(plugin, &window)) {
        std::fprintf(stderr, "vqhost: gui set_parent failed\n");
        gui->destroy(plugin);
        return false;
    }
    if (!gui->show(plugin)) {
        std::fprintf(stderr, "vqhost: gui show failed\n");
        gui->destroy(plugin);
        return false;
    }
    return true;
}

void CloseGui(ClapInstance& instance)
{
    clap_plugin_gui_t const* gui = instance.Gui();
    if (!gui) return;
    gui->hide(instance.Plugin());
    gui->destroy(instance.Plugin());
}

}  // namespace vqhost::clap
