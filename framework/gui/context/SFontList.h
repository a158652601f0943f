// Shared fonts, looked up by size (plain fonts only).
#pragma once

#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SResourceList.h"

#include <X11/Xlib.h>

namespace vorn::gui::context {

class SFontList : public SResourceList<SDrawFont> {
public:
    // Fonts the list creates are made on display; null means the library's
    // own connection (else the active display), so that process-wide fonts
    // outlive any host connection.
    explicit SFontList(Display* display = nullptr) : display(display) {}

    // Any thread. The first font of that size that is neither bold nor italic,
    // else a new SDrawFont(size, false, false, false, null) appended and
    // returned. The font is loaded outside the list's lock.
    SDrawFont* FindFont(int size);

    // The connection new fonts are made on.
    Display* GetDisplay() const;

private:
    Display* display;
};

}  // namespace vorn::gui::context
