// The tooltip window: one small top-level window serving the controls of an
// owner window, with the switch square that turns their tooltips on and off.
#pragma once

#include "framework/gui/windows/SControl.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <vector>

namespace vorn::gui {

class SToolTipData;
class SWindow;

namespace context {
class SDrawFont;
class SDrawing;
}  // namespace context

class SToolTip : public SControl {
public:
    using Rect = math::geom::Rectangle<int, 2>;
    using Point = math::geom::Point<int, 2>;

    // Style of the window: top level, in the root window.
    static int const kStyle = 0x400100;

    // No window; never used.
    SToolTip();
    // Editor thread. A hidden tooltip window for the controls of owner, added
    // to owner's children. The flag is not used.
    SToolTip(SWindow* owner, bool unused);
    ~SToolTip() override;

    // Editor thread: painting from the event procedure.
    void Draw(Rect const& r) override;
    // Closes when the pointer left the tooltip window.
    void MouseStateChanged(bool* states, int code) override;

    // Editor thread. Shows data at the screen point (closing what was shown).
    virtual bool Open(SToolTipData* data, Point const& where);
    virtual void Close();
    // Takes data's size (and shape) without showing or moving the window.
    bool SetData(SToolTipData* data);

    // Editor thread. Switches the tooltips of every registered control.
    void ToggleTooltips();
    void EnableTooltips(bool on);
    // Fills the switch square in drawing with the switch colour.
    void DrawTiprect(context::SDrawing* drawing);

    // Controls using this tooltip, each once.
    void Register(SControl* control);
    void Unregister(SControl* control);
    std::vector<SControl*> const& GetControls() const { return controls; }

    // Records pointing at this tooltip (told when it goes first).
    void Attach(SToolTipData* data);
    void Detach(SToolTipData* data);
    // A record going away: closes the window when it shows that record.
    void Forget(SToolTipData* data);

    // Settings of the owner (the panel).
    void SetTextColour(int colour) override;
    void SetAlignment(int flags) override;
    void SetTitleColour(bool on) override;
    SToolTip& SetTitleColour(int colour);
    SToolTip& SetArrowColour(int colour);
    SToolTip& SetShaped(bool on);
    SToolTip& SetBoldSecondLine(bool on);
    SToolTip& SetSwitchSquare(Rect const& square);
    void SetFlipped(bool on) { flipped = on; }

    SWindow* GetOwnerWindow() const { return ownerWindow; }
    SToolTipData* GetCurrentData() const { return currentData; }
    context::SDrawFont* GetFont() const { return font; }
    context::SDrawFont* GetBoldFont() const { return boldFont; }
    bool IsOpen() const { return open; }
    int GetTextColour() const { return textColour; }
    int GetTextAlignment() const { return textAlignment; }
    bool IsTitleColoured() const { return titleColoured; }
    int GetTitleColour() const { return titleColour; }
    int GetArrowColour() const { return arrowColour; }
    bool IsShaped() const { return shaped; }
    bool IsBoldSecondLine() const { return boldSecondLine; }
    bool IsFlipped() const { return flipped; }
    Rect const& GetSwitchSquare() const { return switchSquare; }
    int GetSwitchColour() const { return switchColour; }
    bool IsEnabled() const { return enabled; }

    // The arrow's four points for a window of width x height (first point repeated).
    static void ArrowPoints(int mode, bool flipped, int width, int height, Point points[4]);

private:
    void ApplyEnabled();
    void PaintNow();
    void KeepImage();
    void Resize(SToolTipData* data);
    void DrawBody(Rect const& whole);
    void DrawArrow(Rect const& whole);

    SWindow* ownerWindow = nullptr;
    SToolTipData* currentData = nullptr;
    context::SDrawFont* font = nullptr;
    context::SDrawFont* boldFont = nullptr;
    SControlGlobals* tipGlobals = nullptr;
    bool open = false;
    int textColour = 0;
    int textAlignment = 0;
    bool titleColoured = true;
    int titleColour = 0;
    int arrowColour = 0;
    bool shaped = false;
    bool boldSecondLine = false;
    bool flipped = false;
    std::vector<SControl*> controls;
    Rect switchSquare{1, 1, 10, 10};
    int switchColour = 0;
    bool enabled = false;
    std::vector<SToolTipData*> records;
};

}  // namespace vorn::gui
