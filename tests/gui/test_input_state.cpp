// The input state's flag rules: the codes each pointer event reports, the
// double-press window, wheel steps, releases outside, crossings, modifiers.
#include "framework/gui/context/SInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn::gui;
using vorn::gui::context::SInput;

namespace {

enum Op { PRESS, WHEEL, RELEASE, MOTION, ENTER, LEAVE };

struct Step {
    Op op;
    unsigned int button;
    // Only a press uses the time, and only presses and wheel steps use the button. In other steps
    // these values are fillers.
    unsigned int time;
    int code;  // expected, MOUSE_NO_CODE for none
};

int Apply(SInput& input, Step const& step)
{
    // Release writes its inside result here. The scripts compare codes only and drop it.
    bool inside = false;
    switch (step.op) {
    case PRESS:
        return input.Press(step.button, step.time, 0);
    case WHEEL:
        return input.WheelStep(step.button, 0);
    case RELEASE:
        return input.Release(0, inside);
    case MOTION:
        return input.Motion(0);
    case ENTER:
        return input.Enter(0);
    case LEAVE:
        return input.Leave(0);
    }
    // Not reached for the listed operations, which all return above. It gives the function a
    // result for any other value.
    return MOUSE_NO_CODE;
}

struct Script {
    char const* name;
    std::vector<Step> steps;
};

constexpr int NONE = MOUSE_NO_CODE;

TEST(InputState, ScriptsReportTheExpectedCodes)
{
    // Codes 3, 4 and 5 are single presses of buttons 1, 3 and 2, and 7, 8 and 9 are their doubles.
    // Each press is measured against the one just before it, even if that was a double: 1718 -
    // 1359 = 359 doubles, 2078 - 1718 = 360 does not. The button must match as well. Across the
    // wrap, 0x10 - 0xFFFFFF00 is 0x110 in 32-bit unsigned arithmetic, or 272 ms, while 4990 - 5000
    // becomes a huge number and so falls outside the window.
    std::vector<Script> const scripts = {
        {"359 ms apart is a double press, 360 is not; a third press doubles again",
         {{PRESS, 1, 1000, 3},
          {RELEASE, 1, 0, 6},
          {PRESS, 1, 1359, 7},
          {RELEASE, 1, 0, 6},
          {PRESS, 1, 1718, 7},
          {RELEASE, 1, 0, 6},
          {PRESS, 1, 2078, 3}}},
        {"other button within the window",
         {{PRESS, 3, 1000, 4},
          {RELEASE, 3, 0, 6},
          {PRESS, 1, 1100, 3},
          {RELEASE, 1, 0, 6},
          {PRESS, 2, 1150, 5},
          {RELEASE, 2, 0, 6},
          {PRESS, 2, 1200, 9},
          {RELEASE, 2, 0, 6},
          {PRESS, 3, 1300, 4},
          {RELEASE, 3, 0, 6},
          {PRESS, 3, 1400, 8}}},
        {"the first press is never a double press", {{PRESS, 1, 100, 3}}},
        {"server time wrapping round still counts as close",
         {{PRESS, 1, 0xFFFFFF00u, 3}, {RELEASE, 1, 0, 6}, {PRESS, 1, 0x10, 7}}},
        {"an earlier time is no double press", {{PRESS, 1, 5000, 3}, {RELEASE, 1, 0, 6}, {PRESS, 1, 4990, 3}}},
        {"a held button reports its press once", {{PRESS, 1, 1000, 3}, {PRESS, 1, 2000, NONE}}},
        {"buttons without a code", {{PRESS, 8, 1000, NONE}, {RELEASE, 8, 0, 6}, {PRESS, 8, 1100, NONE}}},
        {"wheel steps leave the last press alone",
         {{PRESS, 1, 1000, 3}, {RELEASE, 1, 0, 6}, {WHEEL, 4, 0, 13}, {WHEEL, 5, 0, 13}, {PRESS, 1, 1300, 7}}},
        {"a second release reports nothing", {{PRESS, 1, 1000, 3}, {RELEASE, 1, 0, 6}, {RELEASE, 1, 0, NONE}}},
        {"entering twice reports once; leaving twice likewise",
         {{ENTER, 0, 0, 0}, {ENTER, 0, 0, NONE}, {LEAVE, 0, 0, 2}, {LEAVE, 0, 0, NONE}, {ENTER, 0, 0, 0}}},
        {"motion reports at the first move inside and after each entry",
         {{MOTION, 0, 0, NONE},
          {ENTER, 0, 0, 0},
          {MOTION, 0, 0, 1},
          {MOTION, 0, 0, NONE},
          {LEAVE, 0, 0, 2},
          {MOTION, 0, 0, NONE},
          {ENTER, 0, 0, 0},
          {MOTION, 0, 0, 1}}},
    };
    for (Script const& script : scripts) {
        SCOPED_TRACE(script.name);
        // A fresh state for each script, while the steps within a script build on one another.
        SInput input;
        for (std::size_t i = 0; i < script.steps.size(); ++i)
            EXPECT_EQ(Apply(input, script.steps[i]), script.steps[i].code) << "step " << i;
    }
}

TEST(InputState, PressesSetTheButtonAndDoubleFlags)
{
    SInput input;
    input.Press(3, 1000, 0);
    // Only 1 ms after the previous press, but with another button, so it is a single press.
    input.Press(1, 1001, 0);
    // Button 1 takes over from 3 and 2; 2 and 3 keep button 1.
    EXPECT_TRUE(input.flags[MOUSE_DOWN_LEFT]);
    EXPECT_FALSE(input.flags[MOUSE_DOWN_RIGHT]);
    input.Press(2, 1002, 0);
    EXPECT_TRUE(input.flags[MOUSE_DOWN_LEFT]);
    EXPECT_TRUE(input.flags[MOUSE_DOWN_MIDDLE]);
    // No Enter came before, so a press alone marks the pointer as inside.
    EXPECT_TRUE(input.flags[MOUSE_INSIDE]);
    EXPECT_EQ(input.lastButton, 2);
    EXPECT_EQ(input.lastPressTime, 1002u);

    // 98 ms after the last press of button 2. No release lies between them, yet the double flag is
    // still set.
    input.Press(2, 1100, 0);
    EXPECT_TRUE(input.flags[MOUSE_DOUBLE_MIDDLE]);
    EXPECT_FALSE(input.flags[MOUSE_DOUBLE_LEFT]);
}

TEST(InputState, WheelStepsSetDirectionAndClearButtons)
{
    SInput input;
    input.Press(1, 1000, 0);
    input.WheelStep(4, 0);
    EXPECT_TRUE(input.flags[MOUSE_WHEEL]);
    EXPECT_TRUE(input.flags[MOUSE_WHEEL_UP]);
    EXPECT_FALSE(input.flags[MOUSE_WHEEL_DOWN]);
    EXPECT_FALSE(input.flags[MOUSE_DOWN_LEFT]);
    // The two directions exclude each other, so the second step has to clear the flag left by the
    // first.
    input.WheelStep(5, 0);
    EXPECT_FALSE(input.flags[MOUSE_WHEEL_UP]);
    EXPECT_TRUE(input.flags[MOUSE_WHEEL_DOWN]);
    // The time of the press at 1000 survives both steps, which lets a press after scrolling still
    // count as a double.
    EXPECT_EQ(input.lastPressTime, 1000u);
}

TEST(InputState, ReleaseInsideAndOutside)
{
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside" : "outside");
        SInput input;
        input.Press(1, 1000, 0);
        // The second press, 100 ms later, sets the double flag, so the release has something to
        // clear.
        input.Press(1, 1100, 0);
        if (!inside) input.Leave(0);
        // Starts as the opposite of the expected answer, so the check passes only if Release
        // really writes it.
        bool wasInside = !inside;
        EXPECT_EQ(input.Release(0, wasInside), MOUSE_RELEASED);
        EXPECT_EQ(wasInside, inside);
        // This flag marks a release that happened outside. It stays clear when the pointer was
        // still inside.
        EXPECT_EQ(input.flags[MOUSE_LEFT], !inside);
        EXPECT_FALSE(input.flags[MOUSE_ENTERED]);
        for (int cleared : {MOUSE_DOWN_LEFT, MOUSE_DOUBLE_LEFT, MOUSE_WHEEL, MOUSE_MOVED})
            EXPECT_FALSE(input.flags[cleared]) << cleared;
    }
}

TEST(InputState, CrossingsKeepButtonsOnlyWhileCaptured)
{
    for (bool captured : {false, true}) {
        SInput input;
        input.flags[MOUSE_CAPTURED] = captured;
        input.Press(1, 1000, 0);
        input.Press(1, 1100, 0);
        input.Leave(0);
        // Without capture, leaving drops both the held button and its double flag. With capture
        // both stay, while the inside flag goes in either case.
        EXPECT_EQ(input.flags[MOUSE_DOWN_LEFT], captured);
        EXPECT_EQ(input.flags[MOUSE_DOUBLE_LEFT], captured);
        EXPECT_FALSE(input.flags[MOUSE_INSIDE]);
    }
}

TEST(InputState, ModifiersFollowTheStateMask)
{
    struct Case {
        int state;
        bool shift, control, alt;
    };
    SInput input;
    // One state serves all cases, so each call must also clear what the previous one set: the last
    // case follows one with all three on. 0xD is 0x1 + 0x4 + 0x8, and the other bits must not
    // affect these flags.
    for (Case const c : {Case{0x1, true, false, false}, Case{0x4, false, true, false}, Case{0x8, false, false, true},
                         Case{0xD | 0x2 | 0x100, true, true, true}, Case{0x2 | 0x10, false, false, false}}) {
        input.Modifiers(c.state);
        EXPECT_EQ(input.flags[MOUSE_SHIFT], c.shift) << c.state;
        EXPECT_EQ(input.flags[MOUSE_CONTROL], c.control) << c.state;
        EXPECT_EQ(input.flags[MOUSE_ALT], c.alt) << c.state;
    }
}

TEST(InputState, PositionChangesGiveDeltas)
{
    SInput input;
    EXPECT_TRUE(input.MousePosition(10, 20));
    // The position starts at -1, -1, so the first move gives 10 - (-1) = 11 and 20 - (-1) = 21.
    EXPECT_EQ(input.dx, 11);
    EXPECT_EQ(input.dy, 21);
    EXPECT_TRUE(input.flags[MOUSE_MOVED]);
    EXPECT_TRUE(input.MousePosition(7, 25));
    EXPECT_EQ(input.dx, -3);
    EXPECT_EQ(input.dy, 5);
    // An unchanged position returns false, and it also zeroes the deltas and clears the moved flag
    // left by the move before.
    EXPECT_FALSE(input.MousePosition(7, 25));
    EXPECT_EQ(input.dx, 0);
    EXPECT_EQ(input.dy, 0);
    EXPECT_FALSE(input.flags[MOUSE_MOVED]);

    input.Press(1, 1000, 0x1);
    input.Reset();
    EXPECT_EQ(input.x, -1);
    EXPECT_EQ(input.lastPressTime, 0u);
    EXPECT_FALSE(input.flags[MOUSE_SHIFT]);
    // This comes 100 ms after the press at 1000 with the same button, so it would be a double if
    // the reset had kept that press.
    EXPECT_EQ(input.Press(1, 1100, 0), MOUSE_DOWN_LEFT);  // no double after a reset
}

}  // namespace
