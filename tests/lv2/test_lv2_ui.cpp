// The LV2 UI loaded as a suil-embedding host loads it: in a window of the
// host's own connection (ui:parent), driven by idle calls and port
// notifications on this thread, clicked through XTest on a private server.
#include "XvfbServer.h"
#include "host/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Plays the host for the built UI library: the fixture loads it with dlopen, gives it a frame
// window and feature list, and checks it from outside. Control goes in through idle calls, port
// notifications and X input. Results come back through OnWrite into a shared list of writes,
// through the resize callback, and through the window tree and pixels on the server. Instantiate()
// has to succeed before a test idles, notifies or looks for a button, and the UI needs idle passes
// before its reactions can be seen. Cleanup has to run while the library is still loaded.
VQ_PRIVATE_X_SERVER();

namespace {

constexpr char const* kPluginUri = "https://velvetquench.io/plugins/velvetquench";
constexpr char const* kUiUri = "https://velvetquench.io/plugins/velvetquench#ui";
constexpr char const* kPressUri = "https://velvetquench.io/plugins/velvetquench#Press";
constexpr uint32_t kEventPort = 4;
constexpr uint32_t kNotesPort = 6;
constexpr uint32_t kSoundsPort = 7;
constexpr uint32_t kPitchPort = 8;
constexpr uint32_t kPortAfterTheControls = 10;

// One call of the host's write function. The payload is copied, so tests can look at it long after
// the callback has returned.
struct Write {
    uint32_t port;
    uint32_t protocol;
    std::vector<uint8_t> bytes;
};

// A rectangle in frame coordinates. The list of resize requests uses it too, with x and y left at
// 0.
struct Box {
    int x, y, width, height;
};

// Owns the library, the connection and the frame for one test. A test that calls cleanup itself
// must set handle to nullptr afterwards, or TearDown would clean up the same UI twice.
class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's functions here, so an undefined symbol fails the load
        // with a message instead of ending a test halfway.
        library = dlopen(VQ_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library) << dlerror();
        auto entry = reinterpret_cast<LV2UI_Descriptor const* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_TRUE(entry);
        descriptor = entry(0);
        ASSERT_TRUE(descriptor);
        EXPECT_STREQ(descriptor->URI, kUiUri);
        // Hosts list UIs by counting the index up until they get null, so index 1 has to return
        // null for that search to end.
        EXPECT_EQ(entry(1), nullptr);
        idle = static_cast<LV2UI_Idle_Interface const*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_TRUE(idle);

        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
        // At 40 by 40 the frame is smaller than the 156 by 172 panel, so the panel is fully
        // visible only once the UI's resize request has been carried out.
        frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 40, 40, 0, 0, 0);
        XMapWindow(display, frame);
        // The UI works on an X connection of its own and knows the frame only by its id. The sync
        // makes sure the server has created the window before the UI refers to it.
        XSync(display, False);
    }

    // GoogleTest runs this even when SetUp stopped at a failed assertion, hence the null checks.
    // The order matters: cleanup is code inside the library and needs it loaded, and the UI leaves
    // the frame before the frame and its connection go.
    void TearDown() override
    {
        if (handle) descriptor->cleanup(handle);
        if (display) {
            XDestroyWindow(display, frame);
            XCloseDisplay(display);
        }
        if (library) dlclose(library);
    }

    // Offers the UI what an embedding host would and returns false if it refuses. On success it
    // already runs five idle passes, so the panel has had a chance to map and draw before the test
    // looks at it.
    bool Instantiate()
    {
        LV2_Feature mapFeature = {LV2_URID__map, urids.MapFeature()};
        // The window id itself travels in the data pointer. It is not the address of a variable
        // holding the id.
        LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(frame))};
        LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
        // The resize record is a member, unlike the feature entries around it, so the pointer
        // given to the UI stays valid after this function returns.
        resize.handle = this;
        // A lambda without captures converts to the plain function pointer LV2 wants, so the
        // fixture has to come in through the handle. It records the request and also carries it
        // out, since the tests read pixels from the resized frame.
        resize.ui_resize = [](LV2UI_Feature_Handle self, int w, int h) {
            auto* test = static_cast<Lv2Ui*>(self);
            test->resized.push_back({0, 0, w, h});
            XResizeWindow(test->display, test->frame, unsigned(w), unsigned(h));
            return 0;
        };
        LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
        // The list has no length field. The closing nullptr is what ends it.
        LV2_Feature const* features[] = {&mapFeature, &parentFeature, &idleFeature, &resizeFeature, nullptr};
        handle = descriptor->instantiate(descriptor, kPluginUri, VQ_LV2_BUNDLE_DIR, &Lv2Ui::OnWrite, this, &widget,
                                         features);
        if (!handle) return false;
        Idle(5);
        return true;
    }

    // Static because LV2 takes a plain function. The controller is the fixture pointer passed to
    // instantiate. The bytes are copied because the buffer is only to be relied on during the
    // call.
    static void OnWrite(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, void const* buffer)
    {
        auto const* bytes = static_cast<uint8_t const*>(buffer);
        static_cast<Lv2Ui*>(self)->writes.push_back({port, protocol, std::vector<uint8_t>(bytes, bytes + size)});
    }

    // The host's GUI thread's passes.
    void Idle(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            // A non-zero result would tell the host that the UI has closed, so each pass expects
            // 0. The sleep after it gives the server time to deliver events for the next pass.
            EXPECT_EQ(idle->idle(handle), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XSync(display, False);
    }

    // Format 0 means a plain float for a control port, so the size has to be that of one float.
    void Notify(uint32_t port, float value) { descriptor->port_event(handle, port, sizeof value, 0, &value); }

    // A window of the UI's by the end of its name, in frame coordinates.
    bool Find(Window window, std::string const& name, int x, int y, Box& box)
    {
        // Searches depth first and stops at the first match. x and y are the position of the
        // searched window in the frame, so a child at (10, 20) inside a window at (5, 5) is
        // reported at (15, 25). The box is only written on a match.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a)) continue;
            char* text = nullptr;
            if (XFetchName(display, children[i], &text) && text) {
                std::string const n = text;
                XFree(text);
                // The length test has to come first, because the subtraction is unsigned and would
                // wrap for a title shorter than the name. For "Send" and a title of 10 characters,
                // the comparison starts at position 6.
                if (n.size() >= name.size() && n.compare(n.size() - name.size(), name.size(), name) == 0) {
                    box = {x + a.x, y + a.y, a.width, a.height};
                    found = true;
                    break;
                }
            }
            found = Find(children[i], name, x + a.x, y + a.y, box);
        }
        if (children) XFree(children);
        return found;
    }

    std::vector<unsigned long> Pixels(Box const& b)
    {
        // Reading from the frame takes in the child windows drawn over it, so this sees the UI's
        // buttons. The box has to lie inside the frame and on the screen. If no image comes back,
        // the result is empty.
        XImage* image = XGetImage(display, frame, b.x, b.y, unsigned(b.width), unsigned(b.height), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (!image) return pixels;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    // Presses the middle of the box with real pointer input: a box at x 8 with width 20 is hit at
    // x 18. The function returns void because ASSERT_TRUE needs that.
    void Click(Box const& b)
    {
        vqtest::XTestInput input(display);
        ASSERT_TRUE(input.Available());
        input.MoveTo(frame, b.x + b.width / 2, b.y + b.height / 2);
        input.Click(1);
        // Away again, so that no hover colour stays on the button.
        input.MoveTo(1200, 1000);
    }

    // Counts the messages on the event port whose atom object type is the press URI, and checks
    // the protocol of each write on that port along the way. Writes to other ports are skipped, so
    // it can be called at any point of a test.
    int Presses() const
    {
        int presses = 0;
        for (Write const& w : writes) {
            if (w.port != kEventPort) continue;
            // The cast is there because Map cannot be called on a const map. Asking for a URI that
            // is already mapped gives the same number again.
            EXPECT_EQ(w.protocol, const_cast<vqhost::Lv2UridMap&>(urids).Map(LV2_ATOM__eventTransfer));
            // A write too short for an object header cannot be a press. The header is then copied
            // out, since a byte vector promises no alignment for reading it in place.
            if (w.bytes.size() < sizeof(LV2_Atom_Object)) continue;
            LV2_Atom_Object object;
            std::memcpy(&object, w.bytes.data(), sizeof object);
            if (object.body.otype == const_cast<vqhost::Lv2UridMap&>(urids).Map(kPressUri)) ++presses;
        }
        return presses;
    }

    void* library = nullptr;
    LV2UI_Descriptor const* descriptor = nullptr;
    LV2UI_Idle_Interface const* idle = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2UI_Resize resize{};
    // The UI and the tests share this one map. Only then can the type numbers inside a message be
    // compared with the numbers the test looks up.
    vqhost::Lv2UridMap urids;
    Display* display = nullptr;
    Window frame = 0;
    std::vector<Write> writes;
    std::vector<Box> resized;
};

TEST_F(Lv2Ui, EmbedsItsPanelInTheHostsWindowAndAsksForItsSize)
{
    ASSERT_TRUE(Instantiate());
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].width, 156);
    EXPECT_EQ(resized[0].height, 172);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // For an X11 UI the widget pointer is the panel's window id, so it is turned back into a
    // number rather than dereferenced.
    ASSERT_TRUE(XQueryTree(display, reinterpret_cast<uintptr_t>(widget), &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, frame);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, reinterpret_cast<uintptr_t>(widget), &a));
    EXPECT_EQ(a.width, 156);
    EXPECT_EQ(a.height, 172);
    // IsViewable is stronger than mapped: it also needs each window above the panel, the frame
    // included, to be mapped.
    EXPECT_EQ(a.map_state, IsViewable);
    Box box;
    EXPECT_TRUE(Find(frame, "Send", 0, 0, box));
}

// Two refusals, each with one cause. The first list lacks the parent. The second has a valid
// parent but names another plug-in. The results never go into handle, so TearDown has nothing to
// clean up.
TEST_F(Lv2Ui, RefusesWithoutAParentWindow)
{
    LV2_Feature mapFeature = {LV2_URID__map, urids.MapFeature()};
    LV2_Feature const* features[] = {&mapFeature, nullptr};
    EXPECT_EQ(
        descriptor->instantiate(descriptor, kPluginUri, VQ_LV2_BUNDLE_DIR, &Lv2Ui::OnWrite, this, &widget, features),
        nullptr);
    LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(frame))};
    LV2_Feature const* forOther[] = {&mapFeature, &parentFeature, nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, "urn:another-plugin", VQ_LV2_BUNDLE_DIR, &Lv2Ui::OnWrite, this,
                                      &widget, forOther),
              nullptr);
}

TEST_F(Lv2Ui, EveryPressIsOneMessageHoweverFastThePressesCome)
{
    ASSERT_TRUE(Instantiate());
    Box send;
    ASSERT_TRUE(Find(frame, "Send", 0, 0, send));
    // Five presses with no block in between: each is its own message.
    for (int i = 0; i < 5; ++i) {
        Click(send);
        Idle(2);
    }
    EXPECT_EQ(Presses(), 5);
    // The send control itself is never written by a press.
    for (Write const& w : writes)
        EXPECT_EQ(w.port, kEventPort);
}

TEST_F(Lv2Ui, ControlChangesPressTheButtonsAtTheNextIdleAndClicksWriteTheControls)
{
    ASSERT_TRUE(Instantiate());
    Box sounds, notes;
    ASSERT_TRUE(Find(frame, "All Sounds Off", 0, 0, sounds));
    ASSERT_TRUE(Find(frame, "All Notes Off", 0, 0, notes));
    Idle(3);
    // The picture of the button while off, taken with the pointer elsewhere. Later pictures are
    // compared with it pixel for pixel, so no colours need to be known here.
    std::vector<unsigned long> const off = Pixels(sounds);

    // The host's automation turns All Sounds Off on: the button shows it after idle.
    Notify(kSoundsPort, 1.0f);
    Idle(3);
    std::vector<unsigned long> const on = Pixels(sounds);
    EXPECT_NE(on, off);
    Notify(kSoundsPort, 0.0f);
    Idle(3);
    EXPECT_EQ(Pixels(sounds), off);
    EXPECT_TRUE(writes.empty()) << "a notification is not echoed back";

    // A click turns it on and writes the control; the button looks as automated.
    Click(sounds);
    Idle(3);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, kSoundsPort);
    EXPECT_EQ(writes[0].protocol, 0u);
    float value = -1.0f;
    ASSERT_EQ(writes[0].bytes.size(), sizeof value);
    std::memcpy(&value, writes[0].bytes.data(), sizeof value);
    EXPECT_EQ(value, 1.0f);
    // A click and an automated change have to end in the same picture. This works because Click()
    // moves the pointer away, so no hover colour differs.
    EXPECT_EQ(Pixels(sounds), on);

    // All Notes Off starts on (the fresh record): a click writes it off.
    Click(notes);
    Idle(3);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].port, kNotesPort);
    std::memcpy(&value, writes[1].bytes.data(), sizeof value);
    EXPECT_EQ(value, 0.0f);
}

// The popup of the further options: a right press opens it, a toggle writes
// its control (ports 10 to 13, after the earlier ones), a notification
// shows in it, Escape closes it.
TEST_F(Lv2Ui, ThePopupsTogglesWriteTheFurtherControlsAndShowNotifications)
{
    constexpr uint32_t kControllersPort = 12;
    constexpr uint32_t kExpandPort = 13;
    ASSERT_TRUE(Instantiate());
    vqtest::XTestInput input(display);
    ASSERT_TRUE(input.Available());
    // Needs the window id, as a box does not tell whether its window is mapped. A window that no
    // longer exists counts as not shown.
    auto shown = [&](Window window) {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
    };
    Box popup, controllers, expand;
    Idle(3);
    input.MoveTo(frame, 40, 60);
    input.Click(3);
    Idle(3);
    ASSERT_TRUE(Find(frame, "(VQNC) Popup: Options", 0, 0, popup));
    ASSERT_TRUE(Find(frame, "(VQNC) Popup: Controllers", 0, 0, controllers));
    ASSERT_TRUE(Find(frame, "(VQNC) Popup: Expand Panics", 0, 0, expand));
    EXPECT_EQ(popup.x, 40);
    EXPECT_EQ(popup.y, 60);
    // Find() gives only a box, so the panel's direct children are searched again for the id. The
    // id is kept because the check after Escape asks about this same window.
    Window const popupWindow = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(display, reinterpret_cast<uintptr_t>(widget), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            char* text = nullptr;
            if (XFetchName(display, children[i], &text) && text) {
                if (std::string(text) == "(VQNC) Popup: Options") found = children[i];
                XFree(text);
            }
        }
        if (children) XFree(children);
        return found;
    }();
    ASSERT_TRUE(shown(popupWindow));

    // Taken while the popup is open and before the notification, so the only change expected
    // between the two pictures is the toggle itself.
    std::vector<unsigned long> const off = Pixels(expand);
    Notify(kExpandPort, 1.0f);
    Idle(3);
    EXPECT_NE(Pixels(expand), off) << "the notification shows";
    EXPECT_TRUE(writes.empty());

    // Clicks through input directly, so the pointer stays over the popup. Click() would move it
    // far away afterwards.
    input.MoveTo(frame, controllers.x + controllers.width / 2, controllers.y + controllers.height / 2);
    input.Click(1);
    Idle(3);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, kControllersPort);
    float value = -1.0f;
    ASSERT_EQ(writes[0].bytes.size(), sizeof value);
    std::memcpy(&value, writes[0].bytes.data(), sizeof value);
    EXPECT_EQ(value, 1.0f);

    ASSERT_TRUE(input.TypeKey(XK_Escape));
    Idle(3);
    EXPECT_FALSE(shown(popupWindow));
    EXPECT_EQ(Presses(), 0) << "the right press on the panic button sent nothing";
}

// Each option's button follows its own control's notification.
TEST_F(Lv2Ui, ANotificationForEachOptionMovesItsButton)
{
    ASSERT_TRUE(Instantiate());
    struct Case {
        char const* button;
        uint32_t port;
        float fresh;  // the fresh record's value
    };
    // The values a new UI starts with. They have to match its real start state, or the first
    // flipped notification would change nothing on the button.
    Case const cases[] = {
        {"All Notes Off", kNotesPort, 1.0f},
        {"All Sounds Off", kSoundsPort, 0.0f},
        {"Pitchbend Reset", kPitchPort, 1.0f},
    };
    Box boxes[3];
    std::vector<unsigned long> before[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Find(frame, cases[i].button, 0, 0, boxes[i])) << cases[i].button;
    Idle(3);
    for (int i = 0; i < 3; ++i)
        before[i] = Pixels(boxes[i]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].button);
        // One minus the start value is always the opposite state: 1 becomes 0 and 0 becomes 1.
        Notify(cases[i].port, 1.0f - cases[i].fresh);
        Idle(3);
        for (int other = 0; other < 3; ++other) {
            if (other == i)
                EXPECT_NE(Pixels(boxes[other]), before[other]) << "its button moved";
            else
                EXPECT_EQ(Pixels(boxes[other]), before[other]) << cases[other].button << " stayed";
        }
        // Puts the button back before the next round, so the pictures in before stay valid for
        // each of the three rounds.
        Notify(cases[i].port, cases[i].fresh);
        Idle(3);
        EXPECT_EQ(Pixels(boxes[i]), before[i]) << "and back";
    }
    EXPECT_TRUE(writes.empty()) << "a notification is not echoed back";
}

// Notifications that are not one of the option controls' floats move no
// button, and lose none that came before them: each case follows a good
// notification for the pitch bend button, which must still show.
TEST_F(Lv2Ui, BadNotificationsAreIgnored)
{
    ASSERT_TRUE(Instantiate());
    Box sounds, pitch;
    ASSERT_TRUE(Find(frame, "All Sounds Off", 0, 0, sounds));
    ASSERT_TRUE(Find(frame, "Pitchbend Reset", 0, 0, pitch));
    Idle(3);
    std::vector<unsigned long> const soundsOff = Pixels(sounds);
    std::vector<unsigned long> const pitchOn = Pixels(pitch);
    float const on = 1.0f;
    float const off = 0.0f;
    struct Case {
        char const* what;
        uint32_t port, size, format;
        float const* value;
    };
    Case const cases[] = {
        {"wrong size", kSoundsPort, 2, 0, &on},
        {"a float in a larger buffer", kSoundsPort, 8, 0, &on},
        {"a non-zero format", kSoundsPort, sizeof on, 1, &on},
        {"an unknown protocol", kSoundsPort, sizeof on, 12345, &on},
        {"no buffer", kSoundsPort, sizeof on, 0, nullptr},
        {"the port after the controls, on", kPortAfterTheControls, sizeof on, 0, &on},
        {"the port after the controls, off", kPortAfterTheControls, sizeof off, 0, &off},
        {"a port far off", 99, sizeof on, 0, &on},
        {"the event input", kEventPort, sizeof on, 0, &on},
    };
    // Starts true because pitchOn was taken with the button on. It flips at the start of each
    // case, so the first case sends 0, the second 1, and so on. Each good notification is thus a
    // real change, and losing one would show in the pixels.
    bool pitchIsOn = true;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        pitchIsOn = !pitchIsOn;
        Notify(kPitchPort, pitchIsOn ? 1.0f : 0.0f);
        // Called directly because Notify() always sends the right size, format and buffer.
        descriptor->port_event(handle, c.port, c.size, c.format, c.value);
        Idle(3);
        EXPECT_EQ(Pixels(sounds), soundsOff);
        if (pitchIsOn)
            EXPECT_EQ(Pixels(pitch), pitchOn) << "the notification before was kept";
        else
            EXPECT_NE(Pixels(pitch), pitchOn) << "the notification before was kept";
    }
    EXPECT_TRUE(writes.empty());
}

// The panel has one size, and says so to the host's window manager.
TEST_F(Lv2Ui, ItsSizeHintsFixTheSize)
{
    ASSERT_TRUE(Instantiate());
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, reinterpret_cast<uintptr_t>(widget), &hints, &supplied));
    long const wanted = PMinSize | PMaxSize | PBaseSize;
    // A size field only counts when its flag is set, so the flags are checked before the numbers.
    // Masking lets the UI set other flags as well.
    EXPECT_EQ(hints.flags & wanted, wanted);
    EXPECT_EQ(hints.min_width, 156);
    EXPECT_EQ(hints.min_height, 172);
    EXPECT_EQ(hints.max_width, 156);
    EXPECT_EQ(hints.max_height, 172);
    EXPECT_EQ(hints.base_width, 156);
    EXPECT_EQ(hints.base_height, 172);
}

// At cleanup the panel leaves the host's window first and is destroyed
// outside it: the host's window sees its child go away, never destroyed
// under it.
TEST_F(Lv2Ui, CleanupTakesThePanelOutOfTheHostsWindowBeforeDestroyingIt)
{
    ASSERT_TRUE(Instantiate());
    Window const panel = reinterpret_cast<uintptr_t>(widget);
    // This mask on the frame reports what happens to its children, including their reparenting and
    // destruction by another connection.
    XSelectInput(display, frame, SubstructureNotifyMask);
    XSync(display, False);
    // Empties the queue first, so that only events caused by cleanup are judged below.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    descriptor->cleanup(handle);
    handle = nullptr;
    // The round trip brings in the events the server has sent so far. False keeps them in the
    // queue, where True would throw them away.
    XSync(display, False);
    bool left = false;
    bool destroyedInside = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ReparentNotify && event.xreparent.window == panel && event.xreparent.parent != frame)
            left = true;
        // Once the panel has been moved out, its destruction is no longer reported to the frame.
        // Seeing this event therefore means the panel was still a child when it was destroyed.
        if (event.type == DestroyNotify && event.xdestroywindow.window == panel) destroyedInside = true;
    }
    EXPECT_TRUE(left) << "the panel was taken out of the host's window";
    EXPECT_FALSE(destroyedInside) << "the panel was destroyed inside the host's window";
}

// One idle call dispatches at most 512 of the UI's own events, so that a
// flood cannot keep the host's GUI thread; the rest come at the next calls.
TEST_F(Lv2Ui, OneIdleCallDispatchesAtMost512Events)
{
    ASSERT_TRUE(Instantiate());
    Box send;
    ASSERT_TRUE(Find(frame, "Send", 0, 0, send));
    Window button = 0;
    {
        // The button's own window, under the pointer's position in it.
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, frame, frame, send.x + send.width / 2, send.y + send.height / 2, &x, &y, &child);
        Window inner = child;
        // Goes down one level at a time until no child lies under the point, which leaves the
        // innermost window in button. The start point is given in frame coordinates each time, so
        // the overwritten x and y do not matter.
        while (inner) {
            button = inner;
            XTranslateCoordinates(display, frame, button, send.x + send.width / 2, send.y + send.height / 2, &x, &y,
                                  &inner);
        }
    }
    ASSERT_NE(button, 0u);
    Idle(3);
    writes.clear();
    // Clicks as events sent to the button: a press and a release each.
    constexpr int kClicks = 400;
    // 400 clicks make 800 events, more than the 512 one idle call may handle, so at least 288 have
    // to wait for a later call.
    for (int i = 0; i < kClicks; ++i)
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = button;
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.x = 5;
            event.xbutton.y = 5;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            // In X the state field describes the buttons just before the event, so a release
            // carries Button1Mask and a press does not.
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            XSendEvent(display, button, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
    XSync(display, False);
    // Gives the events time to reach the UI's connection, so that the single idle call after it
    // meets a full queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(idle->idle(handle), 0);
    int const first = Presses();
    EXPECT_GT(first, 0) << "the sent clicks press the button";
    // Each press message needs a press and a release event, so 512 events give at most 256
    // messages.
    EXPECT_LE(first, 256) << "512 events, two per click, in one idle call at most";
    for (int i = 0; i < 20 && Presses() < kClicks; ++i)
        Idle(1);
    EXPECT_EQ(Presses(), kClicks) << "the rest at the next idle calls";
}

TEST_F(Lv2Ui, CleanupAfterTheHostDestroyedItsWindowLeavesTheConnectionWorking)
{
    ASSERT_TRUE(Instantiate());
    // Destroying the frame also destroys the panel inside it, so the idle calls and the cleanup
    // that follow work with windows that are already gone.
    XDestroyWindow(display, frame);
    XSync(display, False);
    Idle(2);
    descriptor->cleanup(handle);
    handle = nullptr;
    // TearDown destroys whatever frame holds, so the dead id has to be replaced. The second UI is
    // then made on the same connection and from the same loaded library, which shows that the
    // first one left both usable.
    frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 40, 40, 0, 0, 0);
    XMapWindow(display, frame);
    XSync(display, False);
    ASSERT_TRUE(Instantiate());
    Box send;
    ASSERT_TRUE(Find(frame, "Send", 0, 0, send));
    Click(send);
    Idle(3);
    EXPECT_EQ(Presses(), 1);
}

}  // namespace
