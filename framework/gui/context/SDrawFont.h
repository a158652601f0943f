// An X core font chosen by size, weight and slant, named by an XLFD string.
#pragma once

#include "framework/data/datastring.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vorn::gui::context {

class SDrawFont {
public:
    // Builds the name and loads the font on display (null: the active
    // display). The fourth argument has no effect. face is null (the standard
    // faces) or "foundry-family". A name the server lacks falls back to
    // "fixed", with one line on stderr; the name kept is the one requested.
    SDrawFont(int size, bool bold, bool italic, bool unused, char const* face, Display* display = nullptr);
    // The server's default font (that of the default GC), size 10.
    explicit SDrawFont(bool unused, Display* display = nullptr);
    ~SDrawFont();
    SDrawFont(SDrawFont const&) = delete;
    SDrawFont& operator=(SDrawFont const&) = delete;

    int GetSize() const { return size; }
    char const* GetName() const { return name.GetText(); }
    bool IsBold() const { return bold; }
    bool IsItalic() const { return italic; }
    // 0 when no font could be loaded.
    Font GetFontId() const { return fontId; }
    // Metrics, or null when no font could be loaded.
    XFontStruct const* GetInfo() const { return info; }
    Display* GetDisplay() const { return display; }
    // The connection the font was loaded on is gone (the host closed it): drop
    // the font without a request (its metrics, client memory, are freed); it
    // measures and selects nothing afterwards.
    void Forget()
    {
        if (info) XFreeFontInfo(nullptr, info, 1);
        info = nullptr;
        fontId = 0;
        display = nullptr;
    }

    // Metrics that read as 0 for a font without info.
    int GetAscent() const;
    int GetDescent() const;
    int GetTextWidth(char const* text, int length) const;

    // Editor or idle thread: selects the font in gc; nothing for a font without info.
    void ApplyTo(Display* display, GC gc) const;

    // The pixel size written into the names: size × 1.25 truncated, at least 1.
    static int PixelSize(int size);
    // The XLFD names the constructor asks for, first trial first (without the
    // "fixed" fallback). Pure: no X call.
    static std::vector<std::string> RequestedNames(int size, bool bold, bool italic, char const* face);

private:
    bool Load(char const* trial);
    void LoadWithFallback(char const* requested);
    void LoadDefaultFont();

    int size;
    vorn::data::datastring<32, char> name;
    bool bold;
    bool italic;
    Font fontId;
    XFontStruct* info;
    Display* display;
};

}  // namespace vorn::gui::context
