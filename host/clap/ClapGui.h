// A CLAP host's side of an embedded editor on X11: a top-level frame on the
// host's own connection, and the main thread's loop that runs the plug-in's
// timers and callbacks while it reads the host's own events.
#pragma once

#include <string>

struct _XDisplay;

namespace vqhost::clap {

class ClapInstance;

class ClapFrame {
public:
    // Opens a connection (DISPLAY when empty) and maps a width x height frame.
    ClapFrame(int width, int height, std::string const& displayName = std::string());
    ~ClapFrame();
    ClapFrame(ClapFrame const&) = delete;
    ClapFrame& operator=(ClapFrame const&) = delete;

    bool Valid() const { return display_ != nullptr && frame_ != 0; }
    _XDisplay* Display() const { return display_; }
    unsigned long Window() const { return frame_; }
    bool CloseRequested() const { return closeRequested_; }

    // Main thread: reads the host connection's events (a close request is noted).
    void ReadEvents();
    // Main thread: destroys the frame now, as a host that closes its window
    // before it destroys the plug-in's gui; sent at once, not waited for.
    void DestroyWindow();

private:
    _XDisplay* display_ = nullptr;
    unsigned long frame_ = 0;
    unsigned long deleteAtom_ = 0;
    bool closeRequested_ = false;
};

// Main thread: runs the instance's idle work (timers, callbacks) and the
// frame's events every millisecond or two for ms milliseconds.
void Pump(ClapInstance& instance, ClapFrame* frame, int ms);

// Main thread: gui create ("x11", embedded), set_parent to the frame, show.
// False with a message on stderr when the plug-in refuses a step.
bool OpenGui(ClapInstance& instance, ClapFrame& frame);
// Main thread: hide and destroy.
void CloseGui(ClapInstance& instance);

}  // namespace vqhost::clap
