// The panic panel: the whole visible editor, with the three option buttons,
// the panic button, the image strips and the tooltip window with its switch
// square. Button presses become parameter changes; parameter values become
// button states when the editor asks. The four further options live in a
// popup inside the panel that a right press anywhere on it opens, so that the
// panel itself looks as it always did.
#pragma once

#include "editor/SIPanelTarget.h"
#include "framework/gui/windows/SWindow.h"

class SGlobals;
class SPluginEditor;

namespace vorn::gui {
template <bool Flag>
class SButton;
class SImageLabel;
class SPopup;
class SPopupItem;
class SToolTip;
namespace context {
class SDrawBitmap;
class SDrawMemoryDevice;
}  // namespace context
}  // namespace vorn::gui

class SPluginPanel : public vorn::gui::SWindow {
public:
    using Rect = vorn::gui::SControl::Rect;
    using Point = vorn::gui::SControl::Point;

    // Parameters the buttons stand for.
    enum { PARAMETER_NOTES = 0, PARAMETER_SOUNDS = 1, PARAMETER_PITCH = 2, PARAMETER_SEND = 3 };
    // Parameters the popup's toggles stand for, in its order from the top.
    enum {
        PARAMETER_PEDALS = 4,
        PARAMETER_NOTE_OFFS = 5,
        PARAMETER_CONTROLLERS = 6,
        PARAMETER_EXPAND = 7,
        PARAMETER_COUNT = 8
    };
    static constexpr int kPopupOptions = PARAMETER_COUNT - PARAMETER_PEDALS;

    // Editor thread. The window, handling of event type 3, and the off-screen
    // bitmap as large as the panel with its drawing target.
    SPluginPanel(SGlobals* globals, vorn::gui::SControl* parent, unsigned int id, char const* name, int style, int x,
                 int y, int width, int height, int parentWindow, bool flag);
    // Editor thread.
    ~SPluginPanel() override;

    // Editor thread, once after construction: colours, tooltip window, image
    // strips, buttons, then the background.
    void LoadControls() override;
    void Focussing(bool on) override;
    // Idle thread: button states from the plug-in's parameters (-1: all seven
    // options, the popup's too; 0..2 and 4..7: that one; anything else: nothing).
    void RefreshControls(long index) override;
    // Editor thread: copies the whole prepared background, then the switch square.
    void Draw(Rect const& r) override;
    // Editor thread: a left press inside the switch square switches the
    // tooltips, a right press opens the popup at the pointer, a press beside
    // an open popup closes it.
    void MouseStateChanged(bool* states, int code) override;
    // Editor thread: hiding the panel (also on the way out of a host's frame)
    // closes the popup first.
    void Hide() override;
    // Editor thread: a button's report becomes a parameter change.
    void ParseEvent(vorn::gui::SEvent* event) override;

    // Editor thread: paints the background into the off-screen bitmap and
    // asks for a repaint.
    void RefreshPanel();

    // Editor thread: the popup of the further options, opened at the pointer
    // with the options as the plug-in has them now; and closed.
    void OpenOptions();
    void CloseOptions();

    // The connection this panel was made on is gone: the off-screen bitmap and
    // the pictures of the image strips are dropped without a request, so that
    // deleting the panel afterwards sends nothing. The controls themselves are
    // told by SControl::ForgetDisplay.
    void ForgetResources();

    void SetEditor(SPluginEditor* owner) { editor = owner; }
    void SetPlugin(SIPanelTarget* target) { plugin = target; }

    vorn::gui::SButton<false>* GetNotesButton() const { return notesButton; }
    vorn::gui::SButton<false>* GetSoundsButton() const { return soundsButton; }
    vorn::gui::SButton<false>* GetPitchButton() const { return pitchButton; }
    vorn::gui::SButton<false>* GetSendButton() const { return sendButton; }
    vorn::gui::SImageLabel* GetTitleStrip() const { return titleStrip; }
    vorn::gui::SImageLabel* GetCaption() const { return caption; }
    vorn::gui::SImageLabel* GetNoticeStrip() const { return noticeStrip; }
    vorn::gui::SToolTip* GetToolTip() const { return tooltipWindow; }
    vorn::gui::SPopup* GetOptionsPopup() const { return optionsPopup; }
    vorn::gui::context::SDrawBitmap* GetOffscreenBitmap() const { return offscreenBitmap; }

private:
    vorn::gui::SImageLabel* MakeStrip(char const* name, int x, int y, int width, int height, void const* xpm);
    vorn::gui::SButton<false>* MakeButton(int row);
    void PaintBackground();
    void MakeOptionsPopup();
    // Where the pointer is now in panel coordinates, asked of the server; false
    // when it is on another screen or nothing could be asked.
    bool PointerInPanel(Point& p);
    bool InsideSwitchSquare();

    vorn::gui::SButton<false>* notesButton = nullptr;
    vorn::gui::SButton<false>* soundsButton = nullptr;
    vorn::gui::SButton<false>* pitchButton = nullptr;
    vorn::gui::SButton<false>* sendButton = nullptr;
    vorn::gui::SImageLabel* titleStrip = nullptr;
    vorn::gui::SImageLabel* caption = nullptr;
    vorn::gui::SImageLabel* noticeStrip = nullptr;
    vorn::gui::SToolTip* tooltipWindow = nullptr;
    vorn::gui::SPopup* optionsPopup = nullptr;
    vorn::gui::SPopupItem* popupItems[kPopupOptions] = {};
    SPluginEditor* editor = nullptr;
    SIPanelTarget* plugin = nullptr;
    vorn::gui::context::SDrawMemoryDevice* offscreenTarget = nullptr;
    vorn::gui::context::SDrawBitmap* offscreenBitmap = nullptr;
};
