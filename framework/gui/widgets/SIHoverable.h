// Interface of a widget whose outline changes colour under the pointer.
#pragma once

namespace vorn::gui {

class SIHoverable {
public:
    virtual ~SIHoverable() = default;

    // Stores both colours; returns the object.
    virtual SIHoverable& SetHoverColours(int hover, int activeHover)
    {
        hoverColour = hover;
        activeHoverColour = activeHover;
        return *this;
    }

    int GetHoverColour() const { return hoverColour; }
    int GetActiveHoverColour() const { return activeHoverColour; }
    bool IsHovered() const { return hovered; }

protected:
    int activeHoverColour = 0;  // outline while hovered and the value is above 0
    int hoverColour = 0;  // outline while hovered and the value is 0 or below
    bool hovered = false;  // editor thread
};

}  // namespace vorn::gui
