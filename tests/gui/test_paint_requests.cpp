// Repaint requests as they travel: the message each request sends to the
// control's own window, nothing from a hidden control, one paint for many
// full refreshes, one per client message, and region handles that are small
// numbers resolved by the sender alone.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "tests/gui/WindowTestSupport.h"

#include "framework/gui/windows/SThreadDisplay.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

// Checks a repaint at both ends: the raw X event that a request leaves in the queue, and the log
// line the Recorder writes once that event is dispatched. The fixture shows one 120 by 70 control,
// pumps its first paint away and empties the log, so tests start quiet. Tests of the message read
// the queue through Next or Xlib directly; tests of the painting call Pump and then Take. The two
// do not mix for one event, since Pump uses up what Next would return.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vorn::gui;
using wintest::Library;
using wintest::Recorder;

using Log = std::vector<std::string>;

class PaintRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = Library();
        control = std::make_unique<Recorder>(nullptr, nullptr, 1, "paint", 0, 0, 0, 120, 70, 0, false);
        control->Show();
        // Mapping the window brings an Expose of its own, which must be handled and its log lines
        // dropped before a test counts anything.
        wintest::Pump(display);
        control->Take();
    }

    // The next queued event of the control's window, not dispatched.
    XEvent Next()
    {
        // The round trip makes the server handle what was sent, so resulting events can be read
        // when XPending looks.
        XSync(display, False);
        XEvent event;
        // With nothing found the caller gets type 0, which no X event has, so its checks fail on
        // defined values.
        std::memset(&event, 0, sizeof event);
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.xany.window == control->GetWindow()) return event;
        }
        ADD_FAILURE() << "no event for the control";
        return event;
    }

    Atom AtomOf(char const* name) { return wintest::AtomOf(display, name); }

    Display* display = nullptr;
    std::unique_ptr<Recorder> control;
};

TEST_F(PaintRequests, EachRequestSendsItsMessage)
{
    control->Refresh();
    XEvent e = Next();
    EXPECT_EQ(e.type, Expose);
    // The server sets this flag on events made with XSendEvent, which tells the request's own
    // message from an Expose the server raised.
    EXPECT_TRUE(e.xexpose.send_event);
    EXPECT_EQ(e.xexpose.x, 0);
    EXPECT_EQ(e.xexpose.y, 0);
    EXPECT_EQ(e.xexpose.width, 120);
    EXPECT_EQ(e.xexpose.height, 70);
    EXPECT_EQ(e.xexpose.count, 0);

    // The rectangle holds edges while Expose holds sizes: 50 - 10 and 60 - 20 both give 40.
    control->RefreshRectangle(SControl::Rect{10, 20, 50, 60});
    e = Next();
    EXPECT_EQ(e.type, Expose);
    EXPECT_EQ(e.xexpose.x, 10);
    EXPECT_EQ(e.xexpose.y, 20);
    EXPECT_EQ(e.xexpose.width, 40);
    EXPECT_EQ(e.xexpose.height, 40);

    struct Case {
        char const* type;
        std::function<void()> request;
        long items[5];
    } const cases[] = {
        {"WM_PAINT_AREA", [&] { control->RefreshArea(3); }, {0, 3, 0, 0, 0}},
        {"WM_PAINT_OUTLINES", [&] { control->RefreshOutlines(); }, {0, 0, 0, 120, 70}},
    };
    for (Case const& c : cases) {
        c.request();
        e = Next();
        EXPECT_EQ(e.type, ClientMessage) << c.type;
        EXPECT_EQ(e.xclient.message_type, AtomOf(c.type));
        EXPECT_EQ(e.xclient.format, 32);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(e.xclient.data.l[i], c.items[i]) << c.type << " item " << i;
    }
}

TEST_F(PaintRequests, RegionMessagesCarryAHandleOnlyTheSenderResolves)
{
    // The pointer leads to no object, so the region may only be passed along, never read. Its
    // value lies above the handle range checked below and cannot pass for a handle.
    auto* region = reinterpret_cast<context::SDrawRegion*>(static_cast<std::uintptr_t>(0xABCD0000u));
    control->RefreshRegion(region);
    XEvent e = Next();
    ASSERT_EQ(e.type, ClientMessage);
    EXPECT_EQ(e.xclient.message_type, AtomOf("WM_PAINT_REGION"));
    long const handle = e.xclient.data.l[1];
    EXPECT_GT(handle, 0);
    EXPECT_LT(handle, 0x80000000L);
    EXPECT_NE(static_cast<unsigned long>(handle), reinterpret_cast<unsigned long>(region));

    // Replayed, the handle is spent; the region reaches the hook once.
    XEvent again = e;
    EXPECT_EQ(SControl::eventProc(&e), 1);
    EXPECT_EQ(SControl::eventProc(&again), 1);
    EXPECT_EQ(control->Take(), Log{"region 0"});

    // Another control's handle means nothing here.
    Recorder other(nullptr, nullptr, 2, "other", 0, 0, 0, 10, 10, 0, false);
    other.Show();
    wintest::Pump(display);
    // The same region goes out through the other control, so only the owner of the handle differs
    // when the message is redirected below.
    other.RefreshRegion(region);
    XSync(display, False);
    XEvent foreign;
    while (XPending(display)) {
        XNextEvent(display, &foreign);
        if (foreign.type == ClientMessage) break;
    }
    foreign.xclient.window = control->GetWindow();
    EXPECT_EQ(SControl::eventProc(&foreign), 1);
    EXPECT_TRUE(control->Take().empty());
}

TEST_F(PaintRequests, AHiddenControlSendsNothing)
{
    control->Hide();
    wintest::Pump(display);
    control->Take();
    control->Refresh();
    control->RefreshRectangle(SControl::Rect{0, 0, 5, 5});
    control->RefreshArea(1);
    control->RefreshOutlines();
    // Any non-null address will do, as a hidden control must drop the request before using it.
    control->RefreshRegion(reinterpret_cast<context::SDrawRegion*>(&display));
    control->Enable(false);
    XSync(display, False);
    EXPECT_EQ(XPending(display), 0);
}

TEST_F(PaintRequests, ManyRefreshesGiveOneDrawButEveryAreaMessagePaints)
{
    // Hiding and showing adds the server's own Expose to the three requests, and all of them must
    // end in a single draw.
    control->Hide();
    wintest::Pump(display);
    control->Show();
    control->Refresh();
    control->Refresh();
    control->Refresh();
    wintest::Pump(display);
    EXPECT_EQ(control->Take(), (Log{"draw 0 0 120 70", "outlines 0 0 120 70"}));

    control->RefreshArea(3);
    control->RefreshArea(3);
    wintest::Pump(display);
    EXPECT_EQ(control->Take(), (Log{"area 3", "area 3"}));

    // The message carries only 40 by 40 pixels, yet the draw that follows covers the whole 120 by
    // 70 client area.
    control->RefreshRectangle(SControl::Rect{10, 20, 50, 60});
    wintest::Pump(display);
    EXPECT_EQ(control->Take(), (Log{"draw 0 0 120 70", "outlines 0 0 120 70"}));
}

TEST_F(PaintRequests, RefreshReachesTheServerWithoutAFlushByTheCaller)
{
    // Next would spoil this test, because its XSync flushes the output buffer itself.
    control->Refresh();
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reading never flushes: the event only arrives when Refresh flushed.
    while (XEventsQueued(display, QueuedAfterReading) == 0 && std::chrono::steady_clock::now() < limit) {}
    EXPECT_GT(XEventsQueued(display, QueuedAlready), 0);
}

// On the control's own thread a request goes out on the control's own
// connection (here a host's): the library's connection, and the round trip
// its error trap costs, are for the other threads. The thread may still serve
// the host's connection when it asks (as during an editor open) or may not
// any more (a later event the host dispatches): the same either way.
TEST(PaintRequestsOnAHostsConnection, TheOwningThreadSpeaksOnTheControlsConnection)
{
    Display* const library = Library();
    Display* const host = XOpenDisplay(LibraryDisplayName().c_str());
    ASSERT_NE(host, nullptr);
    Window const frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 120, 70, 0, 0, 0);
    XMapWindow(host, frame);
    XSync(host, False);
    for (bool const serving : {true, false}) {
        SCOPED_TRACE(serving ? "serving the host's connection" : "after serving it");
        std::unique_ptr<Recorder> control;
        {
            SThreadDisplay onHost(host);
            control = std::make_unique<Recorder>(nullptr, nullptr, 1, "owned", 0, 0, 0, 120, 70,
                                                 static_cast<int>(frame), false);
            control->Show();
            wintest::Pump(host);
        }
        std::optional<SThreadDisplay> stillServing;
        if (serving) stillServing.emplace(host);
        XSync(library, False);
        unsigned long const before = XNextRequest(library);
        control->Refresh();
        control->RefreshOutlines();
        control->RefreshArea(2);
        EXPECT_EQ(XNextRequest(library), before) << "something went out on the library's connection";
        XSync(host, False);
        int messages = 0;
        while (XPending(host)) {
            XEvent event;
            XNextEvent(host, &event);
            if (event.xany.window == control->GetWindow() && event.xany.send_event) ++messages;
        }
        EXPECT_EQ(messages, 3) << "all three reached the window";
        SThreadDisplay onHost(host);
        control.reset();
        XSync(host, False);
    }
    XDestroyWindow(host, frame);
    XCloseDisplay(host);
}

}  // namespace
