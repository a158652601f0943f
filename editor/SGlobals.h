// Per-instance record every control constructor receives: the toolkit's part
// (identifiers, host window, cursor, random generator) and the plug-in's name
// and directory, which the editor copies in when it opens.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/windows/SControlGlobals.h"

class SGlobals : public vorn::gui::SControlGlobals {
public:
    SGlobals() = default;

    vorn::data::datastring<32, char> name;
    vorn::data::datastring<32, char> directory;
};
