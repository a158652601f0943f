// Makes ActiveDisplay() return one connection on the calling thread while the
// object lives: everything the thread creates (windows, devices, fonts,
// colours) goes to that connection, whatever the host's display is.
#pragma once

#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui {

class SThreadDisplay {
public:
    // Any thread; the previous setting of this thread comes back at the end.
    explicit SThreadDisplay(_XDisplay* display) : previous(ThreadDisplay()) { SetThreadDisplay(display); }
    ~SThreadDisplay() { SetThreadDisplay(previous); }
    SThreadDisplay(SThreadDisplay const&) = delete;
    SThreadDisplay& operator=(SThreadDisplay const&) = delete;

private:
    _XDisplay* previous;
};

}  // namespace vorn::gui
