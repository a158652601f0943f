// A control's pointer and modifier state, with the rules that turn X pointer
// events into mouse-state codes. Editor thread only (the event thread).
#pragma once

namespace vorn::gui {

// Mouse-state codes: each is the index of one flag of SInput and the code a
// control's MouseStateChanged receives when that flag newly goes on.
enum SMouseState {
    MOUSE_ENTERED = 0,
    MOUSE_MOVED = 1,
    MOUSE_LEFT = 2,
    MOUSE_DOWN_LEFT = 3,
    MOUSE_DOWN_RIGHT = 4,
    MOUSE_DOWN_MIDDLE = 5,
    MOUSE_RELEASED = 6,
    MOUSE_DOUBLE_LEFT = 7,
    MOUSE_DOUBLE_RIGHT = 8,
    MOUSE_DOUBLE_MIDDLE = 9,
    MOUSE_WHEEL = 13,
    MOUSE_WHEEL_UP = 14,
    MOUSE_WHEEL_DOWN = 15,
    MOUSE_INSIDE = 16,
    MOUSE_CAPTURED = 17,
    MOUSE_TRACKING = 19,
    MOUSE_ALT = 20,
    MOUSE_SHIFT = 21,
    MOUSE_CONTROL = 22,
};

constexpr int MOUSE_FLAG_COUNT = 23;
// Returned by the translation steps below when no code is due.
constexpr int MOUSE_NO_CODE = -1;
// Two presses of one button at most this many milliseconds apart are a double press.
constexpr unsigned int MOUSE_DOUBLE_PRESS_MS = 359;

namespace context {

class SInput {
public:
    SInput();
    virtual ~SInput();

    // Back to the initial values (positions -1, deltas 0, flags off, no last press).
    void Reset();

    bool* Flags() { return flags; }
    bool const* Flags() const { return flags; }
    bool Flag(int code) const { return code >= 0 && code < MOUSE_FLAG_COUNT && flags[code]; }

    // Stores a new pointer position. Returns true when it differs from the stored
    // one (dx, dy then hold the change and MOUSE_MOVED is on); false leaves dx = dy = 0
    // and MOUSE_MOVED off. The caller calls MousePosChanged(dx, dy) on true.
    bool MousePosition(int newX, int newY);
    // MOUSE_SHIFT, MOUSE_CONTROL, MOUSE_ALT from an X state mask (0x1, 0x4, 0x8).
    void Modifiers(int state);

    // The flag changes of one pointer event; each returns the code due for
    // MouseStateChanged, or MOUSE_NO_CODE. Gates, capture routing, cursors and the
    // position update belong to the caller.

    // A press of button 1, 2, 3 or another non-wheel button at X time `time` (ms):
    // button-down flags, the double-press rule, MOUSE_INSIDE and the modifiers. A
    // double press returns 7, 8 or 9 instead of 3, 4 or 5.
    int Press(unsigned int button, unsigned int time, int state);
    // A wheel step (button 4 up, 5 down): returns MOUSE_WHEEL. Leaves the last press alone.
    int WheelStep(unsigned int button, int state);
    // A release; wasInside tells whether the pointer was inside before (the caller
    // sets the default cursor when it was, takes it off otherwise).
    int Release(int state, bool& wasInside);
    int Motion(int state);
    // Crossings. Without MOUSE_CAPTURED they clear the button-down and double flags.
    int Enter(int state);
    int Leave(int state);

    static bool IsDoublePress(unsigned int lastTime, unsigned int lastButton, unsigned int time, unsigned int button);

    int x;
    int y;
    int dx;
    int dy;
    bool flags[MOUSE_FLAG_COUNT];
    int lastButton;
    unsigned int lastPressTime;  // X server time of the last press, 0 = none yet
    int keyState;  // modifier bits in X's layout (1 shift, 4 control, 8 alt)

private:
    int PressCode(unsigned int button);
    int DoubleCode(unsigned int button);
    void ClearButtonsUnlessCaptured();
};

}  // namespace context
}  // namespace vorn::gui
