// Shared pieces of the window tests: the library's connection (where new
// windows go), a second client that reads back from the server and plays
// other programs, an event pump, and a control that records its hook calls.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "framework/gui/context/SInput.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

// Editor thread of the tests: the library's connection, opened once.
inline Display* Library()
{
    if (!vorn::gui::LibraryDisplay()) {
        vorn::gui::InitThreads();
        vorn::gui::OpenLibraryDisplay();
    }
    return vorn::gui::LibraryDisplay();
}

// Another client on the same server, opened once.
inline Display* Observer()
{
    static Display* observer = [] {
        Library();
        return XOpenDisplay(vorn::gui::LibraryDisplayName().c_str());
    }();
    return observer;
}

// Hands every event queued on display (after a round trip) to the event
// procedure; returns how many there were.
inline int Pump(Display* display)
{
    int count = 0;
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        vorn::gui::SControl::eventProc(&event);
        ++count;
    }
    return count;
}

// Pumps until done() holds or a generous time passes.
template <typename Done>
bool PumpUntil(Display* display, Done done)
{
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (!Pump(display)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A property as the server holds it.
struct Property {
    bool exists = false;
    Atom type = 0;
    int format = 0;
    std::vector<long> items;
    std::string text;
};

inline Property ReadProperty(Display* display, Window window, char const* name, long length = 64)
{
    Property result;
    Atom const atom = XInternAtom(display, name, True);
    if (atom == None) return result;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, length, False, AnyPropertyType, &result.type, &result.format,
                           &count, &after, &data) != Success)
        return result;
    result.exists = result.type != None;
    if (data && result.format == 32)
        result.items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data && result.format == 8) result.text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return result;
}

inline Atom AtomOf(Display* display, char const* name) { return XInternAtom(display, name, False); }

inline Window ParentOf(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

// A control that writes each hook call into a log, in order.
class Recorder : public vorn::gui::SWindow {
public:
    using SWindow::SWindow;

    std::vector<std::string> log;

    void Say(char const* format, int a = 0, int b = 0, int c = 0, int d = 0)
    {
        char line[96];
        std::snprintf(line, sizeof line, format, a, b, c, d);
        log.emplace_back(line);
    }
    // The log since the last call, cleared.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    void MouseStateChanged(bool*, int code) override { Say("state %d", code); }
    void MousePosChanged(int dx, int dy) override { Say("moved %d %d", dx, dy); }
    void KeyStateChanged(int code, bool pressed, int modifiers, int keyClass) override
    {
        Say("key %d %d %d %d", code, pressed, modifiers, keyClass);
    }
    void Draw(Rect const& r) override
    {
        Say("draw %d %d %d %d", r.left, r.top, r.right, r.bottom);
        SWindow::Draw(r);
    }
    void DrawArea(unsigned int area) override { Say("area %d", static_cast<int>(area)); }
    void DrawRegion(vorn::gui::context::SDrawRegion* region) override
    {
        Say("region %d", static_cast<int>(reinterpret_cast<std::uintptr_t>(region) & 0xFFFF));
    }
    void DrawOutlines(Rect const& r) override
    {
        Say("outlines %d %d %d %d", r.left, r.top, r.right, r.bottom);
        SWindow::DrawOutlines(r);
    }
    void CloseDialog() override { Say("close"); }
    void Stop() override
    {
        Say("stop");
        SWindow::Stop();
    }
    void Focussing(bool on) override
    {
        Say("focus %d", on);
        SWindow::Focussing(on);
    }
    void ParseEvent(vorn::gui::SEvent* record) override { Say("event %d %d %d", record->type, record->first); }
};

}  // namespace wintest
