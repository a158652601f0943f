// Hosts that take their frame (or their whole connection) away while the
// editor is open: the editor's later requests must not touch a freed
// connection, and events queued before the frame went must be harmless when
// they are delivered after it. The test's thread plays the host: it makes the
// frame on a connection of its own, learns the event procedure as the style
// says and delivers the events itself, so that it decides exactly when they
// arrive.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <chrono>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorHost;
using vqhost::EditorStyle;

// A host's frame on its own connection, driven from the calling thread.
class PlayedHost {
public:
    explicit PlayedHost(EditorStyle style) : style(style)
    {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, kWidth, kHeight, 0, 0, 0);
        XSelectInput(display, frame, StructureNotifyMask | SubstructureNotifyMask | ExposureMask);
        XMapWindow(display, frame);
        XSync(display, False);
    }
    ~PlayedHost()
    {
        if (!display) return;
        if (frame) XDestroyWindow(display, frame);
        XCloseDisplay(display);
    }
    PlayedHost(PlayedHost const&) = delete;
    PlayedHost& operator=(PlayedHost const&) = delete;

    Display* GetDisplay() const { return display; }
    Window GetFrame() const { return frame; }

    bool Open(vqhost::Instance& plugin)
    {
        Display* const handed = style == EditorStyle::NoDisplay ? nullptr : display;
        if (plugin.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(handed), reinterpret_cast<void*>(frame)) != 1)
            return false;
        XSync(display, False);
        if (style != EditorStyle::Reparent) proc = EditorHost::ReadFirstChildEventProc(display, frame);
        return true;
    }

    // Delivers what is queued (and, without a display, lets effEditIdle do it).
    void Deliver(vqhost::Instance& plugin)
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (style == EditorStyle::Reparent && event.type == ReparentNotify && event.xreparent.parent == frame)
                if (EditorHost::EventProc found = EditorHost::ReadEventProc(display, event.xreparent.window))
                    proc = found;
            if (proc) proc(&event);
        }
        if (style == EditorStyle::NoDisplay) plugin.Dispatch(effEditIdle);
    }

    void Pump(vqhost::Instance& plugin, int ms)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Deliver(plugin);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool Learned() const { return style == EditorStyle::NoDisplay || proc != nullptr; }

    // The host destroys its frame (the editor is still open).
    void DestroyFrame()
    {
        XDestroyWindow(display, frame);
        XSync(display, False);
        frame = 0;
    }

    // The host goes first: its frame, then its connection (the Display is freed).
    void Leave()
    {
        XDestroyWindow(display, frame);
        XCloseDisplay(display);
        display = nullptr;
        frame = 0;
    }

private:
    EditorStyle style;
    Display* display = nullptr;
    Window frame = 0;
    EditorHost::EventProc proc = nullptr;
};

struct GoneCase {
    EditorStyle style;
    bool editCloseFirst;  // effEditClose before effClose, or effClose alone
};

class ConnectionClosedFirst : public ::testing::TestWithParam<GoneCase> {};

TEST_P(ConnectionClosedFirst, TheEditorClosesWithoutTouchingIt)
{
    GoneCase const c = GetParam();
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Child);  // the instance, the look and the error counter
    vqhost::Instance& plugin = session.Plugin();
    {
        PlayedHost host(c.style);
        ASSERT_NE(host.GetDisplay(), nullptr);
        ASSERT_TRUE(host.Open(plugin));
        host.Pump(plugin, 150);
        ASSERT_TRUE(host.Learned());
        host.Leave();
    }
    if (c.editCloseFirst) {
        plugin.Dispatch(effEditClose);
        // The instance still works: a new host, a new connection, a new panel.
        PlayedHost again(c.style);
        ASSERT_TRUE(again.Open(plugin));
        ASSERT_TRUE(WaitUntil([&] {
            again.Pump(plugin, 20);
            vqtest::RgbImage const pixel =
                vqtest::ReadDrawable(session.Look(), again.GetFrame(), kNotes.x + 4, kNotes.y + 8, 1, 1);
            return pixel.width == 1 && pixel.At(0, 0) == kNotes.pressed;
        })) << "the reopened panel shows the parameters";
        plugin.Dispatch(effEditClose);
        again.Pump(plugin, 20);
    }
    plugin.Close();  // effClose
    ExpectNoXErrors(errors);
}

std::string GoneCaseName(testing::TestParamInfo<GoneCase> const& info)
{
    return std::string(StyleName(info.param.style)) +
        (info.param.editCloseFirst ? "_EditCloseThenClose" : "_CloseOnly");
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConnectionClosedFirst,
                         testing::Values(GoneCase{EditorStyle::Reparent, true}, GoneCase{EditorStyle::Reparent, false},
                                         GoneCase{EditorStyle::Child, true}, GoneCase{EditorStyle::Child, false},
                                         GoneCase{EditorStyle::NoDisplay, true},
                                         GoneCase{EditorStyle::NoDisplay, false}),
                         GoneCaseName);

class QueuedBeforeTheFrameWent : public EachHostStyle {};

// Every handler that asks the server about its window (where the pointer is,
// where the control is on the screen) meets a window that is gone: no error
// may reach the host's handler.
TEST_P(QueuedBeforeTheFrameWent, EventsDeliveredAfterItRaiseNoXError)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Child);
    vqhost::Instance& plugin = session.Plugin();
    vqtest::XTestInput& input = session.Input();
    PlayedHost host(GetParam());
    ASSERT_TRUE(host.Open(plugin));
    host.Pump(plugin, 150);
    ASSERT_TRUE(host.Learned());
    Window const frame = host.GetFrame();

    // Tooltips on (a press on the switch square), delivered as usual.
    input.MoveTo(frame, 150, 160);
    input.MoveTo(frame, 5, 5);
    input.Click(1);
    XSync(session.Look(), False);
    ASSERT_TRUE(WaitUntil([&] {
        host.Pump(plugin, 10);
        vqtest::RgbImage const pixel = vqtest::ReadDrawable(session.Look(), frame, 5, 5, 1, 1);
        return pixel.width == 1 && pixel.At(0, 0) == kSwitchOn;
    }));

    // Now queued only: out and in again, a press on the switch square, a
    // release on "P A N I C" (through an option button, whose tooltip opens).
    input.MoveTo(frame, 150, 160);
    input.MoveTo(frame, kNotes.x + 10, kNotes.y + 8);
    input.MoveTo(frame, 5, 5);
    input.Press(1);
    input.MoveTo(frame, kSend.x + 50, kSend.y + 50);
    input.Release(1);
    input.MoveTo(frame, kSounds.x + 10, kSounds.y + 8);
    input.Press(1);
    input.Release(1);
    XSync(session.Look(), False);
    XSync(host.GetDisplay(), False);  // reads them into the host's queue
    ExpectGoneWindow(frame);
    host.DestroyFrame();
    host.Pump(plugin, 100);
    ExpectNoXErrors(errors);
    plugin.Dispatch(effEditClose);
    host.Pump(plugin, 20);
    ExpectNoXErrors(errors);
    ExpectGoneWindow(0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, QueuedBeforeTheFrameWent,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay),
                         [](testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

}  // namespace
}  // namespace edtest
