// Events while a control holds the pointer capture: motion, keys and releases
// go to the holder, crossings are dropped, the release ends the capture; and a
// holder that is cleaned up or deleted leaves no capture and no grab behind.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/widgets/SCapture.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/keysym.h>

#include <cstring>
#include <memory>

// Feeds hand-built events straight into the event procedure, so routing is tested without moving
// the pointer, while the capture is a real server grab that a second connection probes. The two
// Recorder controls log their hook calls, and Take empties a log, so an expectation covers only
// what came after the last Take. The holder is shared by the whole process, so a test has to end
// without one, which TearDown checks.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Recorder;

using Log = std::vector<std::string>;

// XEvent is a union, and the pointer and key events share the places of x, y and time, so one set
// of assignments serves them. The button shares its place with a key event's keycode, so key tests
// must set their own.
XEvent Of(int type, SControl& control)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.xany.display = control.GetDisplay();
    event.xany.window = control.GetWindow();
    event.xbutton.button = 1;
    event.xbutton.x = 4;
    event.xbutton.y = 4;
    event.xbutton.time = 1000;
    return event;
}

int Send(XEvent event) { return SControl::eventProc(&event); }

// Keeps only state and key lines, in order, so paints do not disturb an expectation. Motion lines
// are dropped too: an empty result does not mean that no hook ran.
Log States(Log const& log)
{
    Log states;
    for (std::string const& line : log)
        if (line.rfind("state ", 0) == 0 || line.rfind("key ", 0) == 0) states.push_back(line);
    return states;
}

// Whether another client could grab the pointer now (nobody else holds it).
bool PointerFree()
{
    Display* observer = wintest::Observer();
    int const status = XGrabPointer(observer, DefaultRootWindow(observer), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    XUngrabPointer(observer, CurrentTime);
    // The ungrab must reach the server before the library next tries to grab on its own
    // connection, as the server does not order requests between clients.
    XSync(observer, False);
    return status == GrabSuccess;
}

class CaptureRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        Library();
        holder = std::make_unique<Recorder>(nullptr, nullptr, 1, "holder", STYLE_CAPTURE, 0, 0, 50, 50, 0, false);
        other = std::make_unique<Recorder>(nullptr, nullptr, 2, "other", 0, 100, 0, 50, 50, 0, false);
        holder->Show();
        other->Show();
        wintest::Pump(Library());
        // Showing and painting have already filled the logs; the tests start from empty ones.
        holder->Take();
        other->Take();
    }
    void TearDown() override { EXPECT_EQ(SCapture::Holder(), nullptr); }

    std::unique_ptr<Recorder> holder;
    std::unique_ptr<Recorder> other;
};

TEST_F(CaptureRouting, TheHolderGetsMotionKeysAndTheRelease)
{
    Send(Of(ButtonPress, *holder));
    EXPECT_EQ(States(holder->Take()), (Log{"state 3", "state 17"}));
    ASSERT_EQ(SCapture::Holder(), holder.get());
    EXPECT_FALSE(PointerFree());

    // The press was at (4,4) and the motion is at (9,4), hence "moved 5 0" although the event
    // names the other window.
    XEvent motion = Of(MotionNotify, *other);
    motion.xmotion.x = 9;
    Send(motion);
    EXPECT_EQ(holder->log, Log{"moved 5 0"}) << "the motion went to the holder";
    EXPECT_EQ(Send(Of(EnterNotify, *other)), 1);
    EXPECT_EQ(Send(Of(LeaveNotify, *holder)), 1);
    XEvent key = Of(KeyPress, *other);
    key.xkey.keycode = XKeysymToKeycode(Library(), XK_b);
    Send(key);
    // 98 is the character code of "b", and the 1 after it means pressed.
    EXPECT_EQ(States(holder->Take()), (Log{"key 98 1 0 0"}));
    EXPECT_TRUE(other->Take().empty());

    Send(Of(ButtonRelease, *other));
    EXPECT_EQ(States(holder->Take()), (Log{"state 6", "state 17"}));
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_TRUE(PointerFree());
    EXPECT_TRUE(other->Take().empty());
}

TEST_F(CaptureRouting, ADeletedHolderLeavesNoCapture)
{
    Send(Of(ButtonPress, *holder));
    ASSERT_EQ(SCapture::Holder(), holder.get());
    holder.reset();
    EXPECT_EQ(SCapture::Holder(), nullptr);
    // Sends the library's pending requests, the ungrab among them, before the observer asks over
    // its own connection.
    XSync(Library(), False);
    EXPECT_TRUE(PointerFree());
    Send(Of(MotionNotify, *other));
    EXPECT_EQ(States(other->Take()), Log{});
    Send(Of(EnterNotify, *other));
    // The same kind of crossing is dropped during a capture, so its arrival shows that normal
    // routing is back.
    EXPECT_EQ(States(other->Take()), Log{"state 0"});
}

TEST_F(CaptureRouting, CleanUpGivesTheCaptureBackWhateverTheStyle)
{
    // This control lacks STYLE_CAPTURE, so the capture is taken by a direct call; clean-up must
    // look at who holds it, not at the style.
    other->MouseSetCapture();
    ASSERT_EQ(SCapture::Holder(), other.get());
    other->CleanUp();
    EXPECT_EQ(SCapture::Holder(), nullptr);
    EXPECT_TRUE(PointerFree());
}

}  // namespace
