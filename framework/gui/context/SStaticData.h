// The process-wide drawing resources shared by every control of every
// instance: pens, brushes and fonts, and the table of 29 named colours.
#pragma once

#include "framework/gui/context/SBrushListOwned.h"
#include "framework/gui/context/SFontListOwned.h"
#include "framework/gui/context/SPenListOwned.h"

#include <X11/Xlib.h>

class SStaticData {
public:
    enum { COLOUR_COUNT = 29 };

    // The colour table: filled once, in table order, then only read. Pushes
    // past its capacity are dropped.
    class SColourTable {
    public:
        bool Push(int colour)
        {
            if (count >= COLOUR_COUNT) return false;
            items[count++] = colour;
            return true;
        }
        // Entry index, or null outside the entries pushed so far.
        int const* Peek(int index) const { return index >= 0 && index < count ? &items[index] : nullptr; }
        int Count() const { return count; }
        int Capacity() const { return COLOUR_COUNT; }

    private:
        int count = 0;
        int items[COLOUR_COUNT] = {};
    };

    // Empty lists and an empty colour table; no X request. Fonts the list
    // creates are made on the library's own connection, which outlives any
    // host connection.
    SStaticData();
    // Deletes the fonts, then the brushes, then the pens (the members' reverse
    // order), before the library's connection closes.
    ~SStaticData();
    SStaticData(SStaticData const&) = delete;
    SStaticData& operator=(SStaticData const&) = delete;

    // Loading thread: pushes the 29 colours in table order, allocated on
    // display (null: the library's own connection). A second call changes
    // nothing: the table is full.
    void AddColours(Display* display = nullptr);
    // Any thread: colour k of the table (k = 0 .. 28); 0 outside it.
    int GetColour(int k) const;

    // Any thread: the look-ups of the shared lists (first match, else a new
    // resource appended).
    vorn::gui::context::SDrawBrush* FindBrush(int colour);
    vorn::gui::context::SDrawPen* FindPen(int colour);
    vorn::gui::context::SDrawFont* FindFont(int size);

    vorn::gui::context::SPenListOwned pens;
    vorn::gui::context::SBrushListOwned brushes;
    vorn::gui::context::SFontListOwned fonts;
    SColourTable colours;
};

// Any thread: the process's one SStaticData, constructed (without any X
// request) at its first use; the library's load-time set-up fills its colour
// table and frees it at unload (BuildStaticData.h).
SStaticData& StaticData();

// The same object.
extern SStaticData& statdata;
