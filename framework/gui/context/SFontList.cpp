#include "framework/gui/context/SFontList.h"

#include "framework/gui/windows/SDisplayConnection.h"

namespace vorn::gui::context {

Display* SFontList::GetDisplay() const
{
    if (display) return display;
    Display* library = LibraryDisplay();
    return library ? library : ActiveDisplay();
}

SDrawFont* SFontList::FindFont(int size)
{
    // Loading a font waits for the server, so it happens outside the lock.
    return FindOrAppend(
        [size](SDrawFont const& font) { return font.GetSize() == size && !font.IsBold() && !font.IsItalic(); },
        [this, size] { return new SDrawFont(size, false, false, false, nullptr, GetDisplay()); },
        [](SDrawFont* font) { delete font; });
}

}  // namespace vorn::gui::context
