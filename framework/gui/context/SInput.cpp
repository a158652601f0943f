/*
 * Turns pointer events into mouse-state codes by comparing each event with the flags left by
 * earlier ones. Apart from wheel steps, which are reported each time, a repeated event usually
 * yields no code because its flag is already on. Press, Release, Motion, Enter and Leave share one
 * flag array and also clear flags the others set, so the order of events decides the result.
 * MousePosition keeps the coordinates and writes MOUSE_MOVED too.
 */
#include "framework/gui/context/SInput.h"

#include <algorithm>

namespace vorn::gui::context {

namespace {

constexpr int kShiftMask = 0x1;
constexpr int kControlMask = 0x4;
constexpr int kAltMask = 0x8;

// Sets a flag on and tells whether it was off before.
bool TurnOn(bool* flags, int code)
{
    bool const wasOff = !flags[code];
    flags[code] = true;
    return wasOff;
}

}  // namespace

SInput::SInput() { Reset(); }

SInput::~SInput() = default;

// With -1 as the start, a first MousePosition(0, 0) counts as a move with dx = dy = 1.
void SInput::Reset()
{
    x = -1;
    y = -1;
    dx = 0;
    dy = 0;
    std::fill(flags, flags + MOUSE_FLAG_COUNT, false);
    lastButton = 0;
    lastPressTime = 0;
    keyState = 0;
}

bool SInput::MousePosition(int newX, int newY)
{
    if (newX == x && newY == y) {
        dx = 0;
        dy = 0;
        flags[MOUSE_MOVED] = false;
        return false;
    }
    // Wrapping differences: X coordinates are 16-bit, but no input may overflow here.
    dx = static_cast<int>(static_cast<unsigned int>(newX) - static_cast<unsigned int>(x));
    dy = static_cast<int>(static_cast<unsigned int>(newY) - static_cast<unsigned int>(y));
    x = newX;
    y = newY;
    flags[MOUSE_MOVED] = true;
    return true;
}

// Writes the flags only; keyState stays as it was.
void SInput::Modifiers(int state)
{
    flags[MOUSE_SHIFT] = (state & kShiftMask) != 0;
    flags[MOUSE_CONTROL] = (state & kControlMask) != 0;
    flags[MOUSE_ALT] = (state & kAltMask) != 0;
}

bool SInput::IsDoublePress(unsigned int lastTime, unsigned int lastButton, unsigned int time, unsigned int button)
{
    // The unsigned difference survives a wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10
    // gives 32, still within 359. A lastTime of 0 means no press yet and never matches.
    return lastTime != 0 && time - lastTime <= MOUSE_DOUBLE_PRESS_MS && button == lastButton;
}

// Button 1 clears the other two flags, whereas 2 and 3 clear each other but leave MOUSE_DOWN_LEFT
// on. A button already down yields no code.
int SInput::PressCode(unsigned int button)
{
    int code = MOUSE_NO_CODE;
    switch (button) {
    case 1:
        if (TurnOn(flags, MOUSE_DOWN_LEFT)) code = MOUSE_DOWN_LEFT;
        flags[MOUSE_DOWN_MIDDLE] = false;
        flags[MOUSE_DOWN_RIGHT] = false;
        break;
    case 2:
        if (TurnOn(flags, MOUSE_DOWN_MIDDLE)) code = MOUSE_DOWN_MIDDLE;
        flags[MOUSE_DOWN_RIGHT] = false;
        break;
    case 3:
        if (TurnOn(flags, MOUSE_DOWN_RIGHT)) code = MOUSE_DOWN_RIGHT;
        flags[MOUSE_DOWN_MIDDLE] = false;
        break;
    default:
        break;
    }
    return code;
}

int SInput::DoubleCode(unsigned int button)
{
    int doubled = 0;
    switch (button) {
    case 1:
        doubled = MOUSE_DOUBLE_LEFT;
        break;
    case 2:
        doubled = MOUSE_DOUBLE_MIDDLE;
        break;
    case 3:
        doubled = MOUSE_DOUBLE_RIGHT;
        break;
    default:
        return MOUSE_NO_CODE;
    }
    // Read before the clearing below, which leaves at most one double flag on. Release turns them
    // off, so three quick left clicks give 3, then 7, then 7 again.
    bool const wasOff = !flags[doubled];
    flags[MOUSE_DOUBLE_LEFT] = false;
    flags[MOUSE_DOUBLE_MIDDLE] = false;
    flags[MOUSE_DOUBLE_RIGHT] = false;
    flags[doubled] = true;
    return wasOff ? doubled : MOUSE_NO_CODE;
}

int SInput::Press(unsigned int button, unsigned int time, int state)
{
    // Runs for a double press as well, so the button-down flag goes on beside the double flag; the
    // double code then takes precedence.
    int const pressCode = PressCode(button);
    int doubleCode = MOUSE_NO_CODE;
    if (IsDoublePress(lastPressTime, static_cast<unsigned int>(lastButton), time, button))
        doubleCode = DoubleCode(button);
    lastPressTime = time;
    lastButton = static_cast<int>(button);

    flags[MOUSE_INSIDE] = true;
    flags[MOUSE_ENTERED] = false;
    flags[MOUSE_LEFT] = false;
    flags[MOUSE_RELEASED] = false;
    flags[MOUSE_WHEEL] = false;
    Modifiers(state);
    return doubleCode != MOUSE_NO_CODE ? doubleCode : pressCode;
}

int SInput::WheelStep(unsigned int button, int state)
{
    flags[MOUSE_WHEEL] = true;
    flags[MOUSE_DOWN_LEFT] = false;
    flags[MOUSE_DOWN_RIGHT] = false;
    flags[MOUSE_DOWN_MIDDLE] = false;
    // Later pointer events clear MOUSE_WHEEL but not these two, which keep the last direction.
    flags[MOUSE_WHEEL_UP] = button == 4;
    flags[MOUSE_WHEEL_DOWN] = button != 4;
    Modifiers(state);
    return MOUSE_WHEEL;
}

int SInput::Release(int state, bool& wasInside)
{
    // Read before it is set: a second release without a press between them returns MOUSE_NO_CODE.
    bool const wasReleased = flags[MOUSE_RELEASED];
    wasInside = flags[MOUSE_INSIDE];
    flags[MOUSE_RELEASED] = true;
    for (int code : {MOUSE_DOWN_LEFT, MOUSE_DOWN_RIGHT, MOUSE_DOWN_MIDDLE, MOUSE_DOUBLE_LEFT, MOUSE_DOUBLE_RIGHT,
                     MOUSE_DOUBLE_MIDDLE, MOUSE_WHEEL, MOUSE_MOVED})
        flags[code] = false;
    flags[MOUSE_ENTERED] = false;
    flags[MOUSE_LEFT] = !wasInside;
    Modifiers(state);
    return wasReleased ? MOUSE_NO_CODE : MOUSE_RELEASED;
}

int SInput::Motion(int state)
{
    if (!flags[MOUSE_INSIDE]) {
        flags[MOUSE_ENTERED] = false;
        flags[MOUSE_MOVED] = false;
        flags[MOUSE_WHEEL] = false;
        Modifiers(state);
        return MOUSE_NO_CODE;
    }
    // Only the first motion of a run is reported, or the first after Enter. MousePosition writes
    // MOUSE_MOVED as well, so calling it before or after this changes the answer.
    bool const due = flags[MOUSE_ENTERED] || !flags[MOUSE_MOVED];
    flags[MOUSE_ENTERED] = false;
    flags[MOUSE_MOVED] = true;
    flags[MOUSE_WHEEL] = false;
    Modifiers(state);
    return due ? MOUSE_MOVED : MOUSE_NO_CODE;
}

void SInput::ClearButtonsUnlessCaptured()
{
    // During capture a drag can cross the border and keep its button flags.
    if (flags[MOUSE_CAPTURED]) return;
    for (int code : {MOUSE_DOWN_LEFT, MOUSE_DOWN_RIGHT, MOUSE_DOWN_MIDDLE, MOUSE_DOUBLE_LEFT, MOUSE_DOUBLE_RIGHT,
                     MOUSE_DOUBLE_MIDDLE})
        flags[code] = false;
}

int SInput::Enter(int state)
{
    int const code = flags[MOUSE_ENTERED] ? MOUSE_NO_CODE : MOUSE_ENTERED;
    flags[MOUSE_INSIDE] = true;
    flags[MOUSE_ENTERED] = true;
    flags[MOUSE_LEFT] = false;
    ClearButtonsUnlessCaptured();
    flags[MOUSE_WHEEL] = false;
    Modifiers(state);
    return code;
}

int SInput::Leave(int state)
{
    int const code = flags[MOUSE_LEFT] ? MOUSE_NO_CODE : MOUSE_LEFT;
    flags[MOUSE_ENTERED] = false;
    flags[MOUSE_INSIDE] = false;
    flags[MOUSE_LEFT] = true;
    ClearButtonsUnlessCaptured();
    flags[MOUSE_WHEEL] = false;
    Modifiers(state);
    return code;
}

}  // namespace vorn::gui::context
