// What an editor close leaves for the next open, and what other clients and
// floods cannot do to the panel: a reopen shows the buttons at rest and sizes
// the host's frame again (through the host or, when the host cannot, itself);
// a press held over the close is released cleanly after the reopen; the
// arrow is kept for its connection, made anew on another and taken off the
// frame at close; an open on a frame just destroyed raises nothing in the
// host; a forged configure notification moves nothing; one effEditIdle
// dispatches a bounded number of events, whatever their message types.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

std::string Name(testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); }

class ReopenEachStyle : public EachHostStyle {};

// The push button held down when the host closes the editor.
TEST_P(ReopenEachStyle, AReopenShowsTheButtonsAtRest)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.HoverAt(kSend.x + 50, kSend.y + 50);
    session.Input().Press(1);
    session.Settle();
    ASSERT_TRUE(session.WaitForButton(kSend, kSend.pressed)) << "held down";
    session.Close();
    session.Input().Release(1);
    session.Input().MoveTo(session.Frame().GetFrame(), 150, 160);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.ButtonColour(kSend), kReleased) << "the reopened panel shows no held press";
    session.Close();
    ExpectNoXErrors(errors);
}

// Another client sends a configure notification with a made-up geometry: only
// the server's own tell a control where it is.
TEST_P(ReopenEachStyle, AForgedConfigureNotifyMovesNothing)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Window const notes = session.FindControl(kNotes.name);
    ASSERT_NE(notes, 0u);
    XEvent forged{};
    forged.xconfigure.type = ConfigureNotify;
    forged.xconfigure.event = notes;
    forged.xconfigure.window = notes;
    forged.xconfigure.width = 2;
    forged.xconfigure.height = 2;
    XSendEvent(session.Look(), notes, False, StructureNotifyMask, &forged);
    XSync(session.Look(), False);
    session.Settle();
    session.Plugin().SetParameter(0, 0.0f);
    EXPECT_TRUE(session.WaitForButton(kNotes, kReleased)) << "repainted at its whole size";
    session.Close();
}

// The press outlives the editor: the release comes to the reopened panel.
// Nothing of the held press may be left in it (a grab, a button's input
// state, a hover): the next pointer moves and clicks work as on a fresh panel.
TEST_P(ReopenEachStyle, APanicHeldOverACloseIsReleasedAfterTheReopen)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    session.HoverAt(150, 160);
    unsigned long const restingOutline = session.PixelAt(kNotes.x, kNotes.y + 8);
    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    ASSERT_TRUE(WaitUntil([&] {
        session.Settle();
        return session.PixelAt(kNotes.x, kNotes.y + 8) != restingOutline;
    })) << "the hover outline shows before";
    session.HoverAt(kSend.x + 50, kSend.y + 50);
    session.Input().Press(1);
    session.Settle();
    ASSERT_TRUE(session.WaitForButton(kSend, kSend.pressed)) << "held down";
    session.Close();
    ASSERT_TRUE(session.Open());
    session.Input().Release(1);
    session.Settle();
    EXPECT_TRUE(session.WaitForButton(kSend, kReleased));

    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    EXPECT_TRUE(WaitUntil([&] {
        session.Settle();
        return session.PixelAt(kNotes.x, kNotes.y + 8) != restingOutline;
    })) << "the hover outline shows";
    // One click on the held button is one burst.
    size_t const sends = session.AutomatedValues(3).size();
    session.RunBlock();
    session.Click(kSend);
    ASSERT_TRUE(session.WaitForAutomations(3, sends + 3));
    EXPECT_EQ(session.RunBlock().size(), 32u) << "one burst";
    EXPECT_EQ(session.AutomatedValues(3).size(), sends + 3) << "a press on PANIC sends off, on, off";

    float const notes = session.Plugin().GetParameter(0);
    size_t const automated = session.AutomatedValues(0).size();
    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    session.Input().Click(1);
    session.Settle();
    ASSERT_TRUE(session.WaitForAutomations(0, automated + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.Settle();
    EXPECT_EQ(session.AutomatedValues(3).size(), sends + 3);
    std::vector<float> const values = session.AutomatedValues(0);
    EXPECT_EQ(values.size(), automated + 1) << "one click, one change";
    EXPECT_EQ(values.back(), notes >= 0.5f ? 0.0f : 1.0f);
    session.Close();
    ExpectNoXErrors(errors);
}

// Whether the server shows the editor's orange arrow at the pointer now, and
// the server's serial of the cursor shown (a new cursor has a new one).
struct ShownCursor {
    bool arrow = false;
    unsigned long serial = 0;
};

ShownCursor CursorShown(Display* look)
{
    ShownCursor shown;
    XSync(look, False);
    XFixesCursorImage* image = XFixesGetCursorImage(look);
    if (!image) return shown;
    shown.serial = image->cursor_serial;
    shown.arrow = image->width == 24 && image->height == 24 && image->xhot == 0 && image->yhot == 0 &&
        (image->pixels[2 * 24 + 1] & 0xFFFFFFFFul) == 0xFFFF7F00ul && (image->pixels[0] & 0xFFFFFFFFul) == 0xFF000000ul;
    XFree(image);
    return shown;
}

// The pointer over the panel's background, where the frame's cursor shows.
ShownCursor HoverThePanel(EditorSession& session)
{
    session.HoverAt(150, 10);
    session.HoverAt(150, 160);
    ShownCursor shown;
    WaitUntil([&] {
        session.Settle();
        return (shown = CursorShown(session.Look())).arrow;
    });
    return shown;
}

// The arrow goes on the host's frame. A reopen on the connection it was made on
// defines the same cursor again; after a close the frame shows the host's own.
TEST_P(ReopenEachStyle, TheArrowIsKeptForTheConnectionAndLeavesTheFrameAtClose)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    ShownCursor const first = HoverThePanel(session);
    ASSERT_TRUE(first.arrow);
    session.Close();
    session.HoverAt(150, 10);
    session.HoverAt(150, 160);
    EXPECT_FALSE(CursorShown(session.Look()).arrow) << "the closed editor's arrow is still on the host's frame";
    ASSERT_TRUE(session.Open());
    ShownCursor const again = HoverThePanel(session);
    EXPECT_TRUE(again.arrow);
    EXPECT_EQ(again.serial, first.serial) << "a new cursor for the same connection";
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReopenEachStyle,
                         testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                         EditorStyle::Counting),
                         Name);

struct SizeCase {
    EditorStyle style;
    int32_t canDoSizeWindow;  // the host's answer to "sizeWindow"
};

class ReopenSizes : public ::testing::TestWithParam<SizeCase> {};

int SizeWindowCalls(vqhost::Host const& host)
{
    int calls = 0;
    for (vqhost::CallbackRecord const& record : host.Callbacks())
        if (record.opcode == audioMasterSizeWindow && record.index == kWidth && record.value == kHeight) ++calls;
    return calls;
}

// The host made its frame larger while the editor was closed.
TEST_P(ReopenSizes, AReopenSizesTheFrameAgain)
{
    int const errors = XErrorsSeen();
    vqhost::HostOptions options;
    options.canDoSizeWindow = GetParam().canDoSizeWindow;
    EditorSession session(GetParam().style, options);
    ASSERT_TRUE(session.Open());
    session.Close();
    Window const frame = session.Frame().GetFrame();
    XResizeWindow(session.Look(), frame, 300, 250);
    XSync(session.Look(), False);
    int const asked = SizeWindowCalls(session.Recorder());
    ASSERT_TRUE(session.Open());
    if (GetParam().canDoSizeWindow == 1) {
        EXPECT_GT(SizeWindowCalls(session.Recorder()), asked) << "the host is asked again";
    } else {
        XWindowAttributes shown{};
        XSync(session.Look(), False);
        ASSERT_TRUE(XGetWindowAttributes(session.Look(), frame, &shown));
        EXPECT_EQ(shown.width, kWidth) << "the editor sized the frame itself";
        EXPECT_EQ(shown.height, kHeight);
    }
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReopenSizes,
                         testing::Values(SizeCase{EditorStyle::Child, 1}, SizeCase{EditorStyle::Child, 0},
                                         SizeCase{EditorStyle::NoDisplay, 1}, SizeCase{EditorStyle::NoDisplay, 0}),
                         [](testing::TestParamInfo<SizeCase> const& info) {
                             return std::string(StyleName(info.param.style)) +
                                 (info.param.canDoSizeWindow == 1 ? "_HostSizes" : "_EditorSizes");
                         });

// A host that hands over another connection (its frame and connection were
// replaced between opens): the arrow is made on the new one; the old one's
// cursor went with its connection.
TEST(ReopenOnAnotherConnection, TheArrowIsMadeThere)
{
    int const errors = XErrorsSeen();
    for (EditorStyle const style : {EditorStyle::Reparent, EditorStyle::Child}) {
        SCOPED_TRACE(StyleName(style));
        EditorSession session(style);
        ASSERT_TRUE(session.Open());
        ShownCursor const first = HoverThePanel(session);
        ASSERT_TRUE(first.arrow);
        session.Close();
        session.ReplaceHost();
        ASSERT_TRUE(session.Open());
        ShownCursor const made = HoverThePanel(session);
        EXPECT_TRUE(made.arrow) << "no arrow on the new connection's frame";
        EXPECT_NE(made.serial, first.serial);
        session.Close();
    }
    ExpectNoXErrors(errors);
}

// A host that cannot size its window (the editor sizes it) opens on a frame it
// destroyed just before: every request on it fails, none may reach the host.
TEST(OpenOnADestroyedFrame, NoErrorReachesTheHost)
{
    int const errors = XErrorsSeen();
    for (EditorStyle const style : {EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay}) {
        SCOPED_TRACE(StyleName(style));
        vqhost::HostOptions options;
        options.canDoSizeWindow = 0;
        EditorSession session(style, options);
        vqhost::Instance& plugin = session.Plugin();
        vqhost::EditorHost& host = session.Frame();
        Display* const handed = style == EditorStyle::NoDisplay ? nullptr : host.GetDisplay();
        host.Call([&] {
            Display* const own = host.GetDisplay();
            Window const gone = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, kWidth, kHeight, 0, 0, 0);
            XDestroyWindow(own, gone);
            XSync(own, False);
            plugin.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(handed), reinterpret_cast<void*>(gone));
            plugin.Dispatch(effEditIdle);
            plugin.Dispatch(effEditClose);
            XSync(own, False);
        });
        session.Settle();
        // And the editor still opens in a live frame.
        ASSERT_TRUE(session.Open());
        session.Close();
    }
    ExpectNoXErrors(errors);
}

// A flood on the library's own connection (a host without a display): one
// effEditIdle takes a bounded share of it, so the host's editor thread comes
// back; messages of types nobody interned raise no error.
TEST(FloodWithoutADisplay, OneEditIdleDispatchesABoundedShare)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::NoDisplay);
    ASSERT_TRUE(session.Open());
    Window const panel = session.PanelWindow();
    ASSERT_NE(panel, 0u);
    Display* const look = session.Look();
    int automated = -1;
    session.Frame().Call([&] {
        // On the host's editor thread: no idle call of its own runs meanwhile.
        for (int i = 0; i < 4000; ++i) {
            XEvent noise{};
            noise.xclient.type = ClientMessage;
            noise.xclient.window = panel;
            noise.xclient.format = 32;
            // Atom numbers the server never handed out, and one it did.
            noise.xclient.message_type = i % 2 ? 0x1FFFFF00u + static_cast<unsigned>(i % 200) : XA_STRING;
            XSendEvent(look, panel, False, NoEventMask, &noise);
        }
        session.Input().MoveTo(session.Frame().GetFrame(), kNotes.x + 10, kNotes.y + 8);
        session.Input().Click(1);
        XSync(look, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server passes them on
        session.Plugin().Dispatch(effEditIdle);
        automated = static_cast<int>(session.AutomatedValues(0).size());
    });
    EXPECT_EQ(automated, 0) << "one effEditIdle went through the whole flood";
    EXPECT_TRUE(session.WaitForAutomations(0, 1)) << "later calls get to the click";
    session.Close();
    ExpectNoXErrors(errors);
}

}  // namespace
}  // namespace edtest
