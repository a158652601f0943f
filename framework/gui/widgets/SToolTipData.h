// The content of one control's tooltip: its lines as text objects, their
// bounding rectangle, the preferred side and the offsets of the placement.
#pragma once

#include "framework/data/datastring.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <vector>

namespace vorn::gui {

class SControl;
class SDrawObject;
class SToolTip;

class SToolTipData {
public:
    using String = data::datastring<32, char>;
    using Rect = math::geom::Rectangle<int, 2>;
    using Point = math::geom::Point<int, 2>;

    // Editor thread. Content of owner's tooltip shown by tip; position is the
    // preferred side (0 above, 1 right, 2 below, 3 left of the control).
    SToolTipData(SToolTip* tip, SControl* owner, int position);
    // Deletes the objects. The owner leaves the tooltip's list, and a tooltip
    // showing this content closes and forgets it.
    ~SToolTipData();

    SToolTipData(SToolTipData const&) = delete;
    SToolTipData& operator=(SToolTipData const&) = delete;

    // Lays the text out as one text object per line and appends them. 0 when
    // there is no tooltip or it has no font. The flags are not used.
    int AddLabel(char const* text, unsigned int flags);
    int AddLabel(String const& text, unsigned int flags);
    int AddLabel(String& text, unsigned int flags);
    // Free-form content: one text object in the given rectangle, or any object
    // (taken over). Both end by recomputing the bounds.
    int AddText(char const* text, Rect const& where);
    int AddText(String const& text, Rect const& where);
    int AddObject(SDrawObject* object, unsigned int flags);

    // The rectangle around all objects, (0, 0, 0, 0) without any; when it
    // became wider, every object is widened to the new width. Returns the width.
    int Calculate();

    // The offset for the side the tooltip is on now.
    Point& GetOffset();
    void SetOffset(Point const& offset, bool unused);

    // Closes the tooltip window.
    void Close();

    SToolTip* GetTip() const { return tip; }
    SControl* GetOwner() const { return owner; }
    std::vector<SDrawObject*> const& GetObjects() const { return objects; }
    Rect const& GetBounds() const { return bounds; }
    int GetPosition() const { return position; }
    int GetContentWidth() const { return contentWidth; }
    int GetContentHeight() const { return contentHeight; }
    Point const& GetNormalOffset() const { return offset; }
    Point const& GetFlippedOffset() const { return flippedOffset; }

    // Called by a tooltip window that goes away first.
    void DetachTip() { tip = nullptr; }

private:
    void AddLines(String const& text, int width, int height4);
    void AddLine(String const& line, Rect const& where, bool title, bool bold);

    SToolTip* tip;
    SControl* owner;
    std::vector<SDrawObject*> objects;
    Rect bounds;
    Point offset;
    Point flippedOffset;
    std::vector<String> lines;
    std::vector<Rect> lineRectangles;
    int position;
    int contentWidth = 16;
    int contentHeight = 16;
};

}  // namespace vorn::gui
