// The popup of the further options as a user meets it, in each way hosts
// meet an editor: a right press on the panel opens it at the pointer, its
// toggles are automation of options 4 to 7 the host sees, the host's
// automation shows in it, keys move and flip it and Escape closes it, and the
// panel looks as before once it is closed. Real input through XTest; pixels
// read back from the server.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

char const* const kPopupName = "(VQNC) Popup: Options";
int const kPopupWidth = 112;
int const kPopupHeight = 81;

// The toggles from the top: their parameter and their colour while on.
struct Toggle {
    int parameter;
    unsigned long on;
};
Toggle const kToggles[4] = {{4, 0x0080FF}, {5, 0xFF00FF}, {6, 0xC0FF00}, {7, 0xAC80FF}};

std::string Golden(char const* name) { return std::string(VQ_FIXTURES_DIR) + "/golden/" + name; }

// Where the popup is in the frame, and whether it shows.
struct PopupState {
    bool shown = false;
    int x = 0;
    int y = 0;
};

PopupState Popup(EditorSession& session)
{
    PopupState state;
    Window const popup = session.FindControl(kPopupName);
    XWindowAttributes a{};
    if (!popup || !XGetWindowAttributes(session.Look(), popup, &a)) return state;
    state.shown = a.map_state == IsViewable;
    state.x = a.x;
    state.y = a.y;
    return state;
}

bool WaitForPopup(EditorSession& session, bool shown)
{
    return WaitUntil([&] {
        session.Settle();
        return Popup(session).shown == shown;
    });
}

void RightClickAt(EditorSession& session, int x, int y)
{
    session.Input().MoveTo(session.Frame().GetFrame(), x, y);
    session.Input().Click(3);
    session.Settle();
}

// A toggle's body pixel, in frame coordinates of the popup at p.
int ToggleX(PopupState const& p) { return p.x + 4 + 4; }
int ToggleY(PopupState const& p, int row) { return p.y + 4 + row * 19 + 8; }

bool WaitForToggle(EditorSession& session, PopupState const& p, int row, unsigned long rgb)
{
    return session.WaitForPixel(ToggleX(p), ToggleY(p, row), rgb);
}

void TypeKey(EditorSession& session, KeySym key)
{
    ASSERT_TRUE(session.Input().TypeKey(key));
    session.Settle();
}

void AwayFromThePanel(EditorSession& session) { session.HoverAt(kWidth + 40, kHeight + 40); }

TEST_P(EachHostStyle, ARightPressOpensThePopupWhoseTogglesAreAutomation)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    AwayFromThePanel(session);
    vqtest::RgbImage const before = session.FramePixels();
    EXPECT_FALSE(Popup(session).shown) << "closed until asked for";

    // On the panic button: it opens the popup, and sends nothing.
    RightClickAt(session, 40, 60);
    ASSERT_TRUE(WaitForPopup(session, true));
    PopupState const p = Popup(session);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 60);
    EXPECT_TRUE(session.AutomatedValues(3).empty());
    EXPECT_TRUE(session.RunBlock().empty());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(session.PixelAt(ToggleX(p), ToggleY(p, row)), kReleased) << "row " << row << " off at first";

    for (int row = 0; row < 4; ++row) {
        int const parameter = kToggles[row].parameter;
        session.ClickAt(ToggleX(p) + 40, ToggleY(p, row));
        ASSERT_TRUE(session.WaitForAutomations(parameter, 1)) << "row " << row;
        EXPECT_EQ(session.AutomatedValues(parameter), std::vector<float>{1.0f});
        EXPECT_EQ(session.Plugin().GetParameter(parameter), 1.0f);
        EXPECT_TRUE(WaitForToggle(session, p, row, kToggles[row].on)) << "row " << row;
    }
    session.ClickAt(ToggleX(p) + 40, ToggleY(p, 1));
    ASSERT_TRUE(session.WaitForAutomations(5, 2));
    EXPECT_EQ(session.AutomatedValues(5), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(session.Plugin().GetParameter(5), 0.0f);
    EXPECT_TRUE(WaitForToggle(session, p, 1, kReleased));
    EXPECT_TRUE(Popup(session).shown) << "a toggle leaves the popup open";
    for (int index : {0, 1, 2, 3})
        EXPECT_TRUE(session.AutomatedValues(index).empty()) << "option " << index << " untouched";

    TypeKey(session, XK_Escape);
    ASSERT_TRUE(WaitForPopup(session, false));
    AwayFromThePanel(session);
    vqtest::RgbImage const after = session.FramePixels();
    EXPECT_TRUE(before.pixels == after.pixels) << "the panel looks as before";

    // The options set in the popup shape the next burst: pedals off and the
    // controllers' reset on channel 1 besides All Notes Off and pitch-bend centre.
    session.Click(kSend);
    ASSERT_TRUE(session.WaitForAutomations(3, 3));
    std::vector<VstMidiEvent> burst = session.RunBlock();
    for (VstMidiEvent const& e : session.RunBlock())
        burst.push_back(e);
    auto has = [&](unsigned char status, unsigned char first) {
        for (VstMidiEvent const& e : burst)
            if (static_cast<unsigned char>(e.midiData[0]) == status && e.midiData[1] == first) return true;
        return false;
    };
    EXPECT_TRUE(has(0xB0, 64)) << "sustain off";
    EXPECT_TRUE(has(0xB0, 1)) << "mod wheel to 0";
    EXPECT_TRUE(has(0xD0, 0)) << "channel pressure to 0";
    EXPECT_TRUE(has(0xB0, 123)) << "All Notes Off, as by default";
    session.Close();
    ExpectNoXErrors(errors);
}

TEST_P(EachHostStyle, HostAutomationShowsInThePopupOpenAndClosed)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    RightClickAt(session, 10, 150);
    ASSERT_TRUE(WaitForPopup(session, true));
    PopupState const p = Popup(session);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, kHeight - kPopupHeight) << "kept inside the panel";

    session.Plugin().SetParameter(6, 1.0f);
    EXPECT_TRUE(WaitForToggle(session, p, 2, kToggles[2].on));
    session.Plugin().SetParameter(6, 0.0f);
    EXPECT_TRUE(WaitForToggle(session, p, 2, kReleased));

    // Closed by a press beside it, changed by the host meanwhile, opened again.
    session.ClickAt(150, 5);
    ASSERT_TRUE(WaitForPopup(session, false));
    session.Plugin().SetParameter(7, 1.0f);
    session.Plugin().SetParameter(4, 1.0f);
    RightClickAt(session, 10, 150);
    ASSERT_TRUE(WaitForPopup(session, true));
    EXPECT_TRUE(WaitForToggle(session, p, 3, kToggles[3].on));
    EXPECT_TRUE(WaitForToggle(session, p, 0, kToggles[0].on));
    EXPECT_EQ(session.PixelAt(ToggleX(p), ToggleY(p, 1)), kReleased);
    EXPECT_TRUE(session.AutomatedValues(7).empty()) << "showing a value is not a change";
    session.Close();
}

TEST_P(EachHostStyle, KeysMoveTheMarkAndFlipTheMarkedOption)
{
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    Window focusBefore = 0;
    int revert = 0;
    XGetInputFocus(session.Look(), &focusBefore, &revert);
    RightClickAt(session, 30, 30);
    ASSERT_TRUE(WaitForPopup(session, true));
    PopupState const p = Popup(session);
    Window focus = 0;
    XGetInputFocus(session.Look(), &focus, &revert);
    EXPECT_EQ(focus, session.FindControl(kPopupName)) << "the open popup has the keys";
    TypeKey(session, XK_Down);
    TypeKey(session, XK_Down);
    TypeKey(session, XK_space);
    ASSERT_TRUE(session.WaitForAutomations(5, 1));
    EXPECT_EQ(session.AutomatedValues(5), std::vector<float>{1.0f});
    EXPECT_TRUE(WaitForToggle(session, p, 1, kToggles[1].on));
    TypeKey(session, XK_Up);
    TypeKey(session, XK_Return);
    ASSERT_TRUE(session.WaitForAutomations(4, 1));
    EXPECT_EQ(session.Plugin().GetParameter(4), 1.0f);
    TypeKey(session, XK_Escape);
    ASSERT_TRUE(WaitForPopup(session, false));
    XGetInputFocus(session.Look(), &focus, &revert);
    EXPECT_EQ(focus, focusBefore) << "the focus is given back";
    // Closed, the keys do nothing.
    TypeKey(session, XK_space);
    session.Settle();
    EXPECT_EQ(session.AutomatedValues(4).size(), 1u);
    session.Close();
}

TEST_P(EachHostStyle, AnEditorClosedWithThePopupOpenOpensWithItClosed)
{
    int const errors = XErrorsSeen();
    EditorSession session(GetParam());
    ASSERT_TRUE(session.Open());
    RightClickAt(session, 60, 30);
    ASSERT_TRUE(WaitForPopup(session, true));
    session.Close();
    ASSERT_TRUE(session.Open());
    EXPECT_FALSE(Popup(session).shown);
    RightClickAt(session, 60, 30);
    EXPECT_TRUE(WaitForPopup(session, true));
    // The host's frame and connection go with the popup open.
    session.ReplaceHost();
    ASSERT_TRUE(session.Open());
    EXPECT_FALSE(Popup(session).shown);
    session.Close();
    ExpectNoXErrors(errors);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EachHostStyle,
                         ::testing::Values(EditorStyle::Reparent, EditorStyle::Child, EditorStyle::NoDisplay,
                                           EditorStyle::Counting, EditorStyle::Subtree),
                         [](::testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

// A host that destroys its frame with the popup open, while presses on the
// panel, a click on a toggle and keys are still queued: delivered after the
// frame went, they raise no X error in the host, nor does the close. The
// test's thread plays the host, so that it decides when the events arrive.
class PopupWhenTheFrameWent : public EachHostStyle {};

TEST_P(PopupWhenTheFrameWent, QueuedPressesAndKeysRaiseNoXError)
{
    EditorStyle const style = GetParam();
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Child);  // the instance, the look and the error counter
    vqhost::Instance& plugin = session.Plugin();
    vqtest::XTestInput& input = session.Input();
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    Window const frame = XCreateSimpleWindow(host, DefaultRootWindow(host), 300, 300, kWidth, kHeight, 0, 0, 0);
    XSelectInput(host, frame, StructureNotifyMask | SubstructureNotifyMask | ExposureMask);
    XMapWindow(host, frame);
    XSync(host, False);
    Display* const handed = style == EditorStyle::NoDisplay ? nullptr : host;
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, reinterpret_cast<intptr_t>(handed), reinterpret_cast<void*>(frame)), 1);
    XSync(host, False);
    vqhost::EditorHost::EventProc const proc = vqhost::EditorHost::ReadFirstChildEventProc(host, frame);
    ASSERT_TRUE(style == EditorStyle::NoDisplay || proc);
    auto deliver = [&] {
        while (XPending(host) > 0) {
            XEvent event;
            XNextEvent(host, &event);
            if (proc) proc(&event);
        }
        if (style == EditorStyle::NoDisplay) plugin.Dispatch(effEditIdle);
    };
    auto popupShown = [&] {
        deliver();
        XSync(session.Look(), False);
        Window root = 0, parent = 0, *children = nullptr, panel = 0;
        unsigned count = 0;
        if (XQueryTree(session.Look(), frame, &root, &parent, &children, &count) && count > 0) panel = children[0];
        if (children) XFree(children);
        children = nullptr;
        bool shown = false;
        if (panel && XQueryTree(session.Look(), panel, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                char* name = nullptr;
                XWindowAttributes a{};
                if (XFetchName(session.Look(), children[i], &name) && name) {
                    if (std::string(name) == kPopupName && XGetWindowAttributes(session.Look(), children[i], &a))
                        shown = a.map_state == IsViewable;
                    XFree(name);
                }
            }
        }
        if (children) XFree(children);
        return shown;
    };
    input.MoveTo(frame, 40, 60);
    input.Click(3);
    ASSERT_TRUE(WaitUntil(popupShown));

    // Queued only: a toggle clicked, a right press elsewhere, keys, a press beside it.
    input.MoveTo(frame, 90, 68);
    input.Click(1);
    input.MoveTo(frame, 10, 150);
    input.Click(3);
    ASSERT_TRUE(input.TypeKey(XK_Down));
    ASSERT_TRUE(input.TypeKey(XK_space));
    ASSERT_TRUE(input.TypeKey(XK_Escape));
    input.MoveTo(frame, 20, 30);
    input.Click(3);
    input.MoveTo(frame, 150, 5);
    input.Click(1);
    XSync(session.Look(), False);
    XSync(host, False);  // reads them into the host's queue
    ExpectGoneWindow(frame);
    XDestroyWindow(host, frame);
    XSync(host, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(session.Look(), &focus, &revert);
    EXPECT_NE(focus, static_cast<Window>(None)) << "the keyboard is not left without a window";
    for (int i = 0; i < 20; ++i) {
        deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ExpectNoXErrors(errors);
    plugin.Dispatch(effEditClose);
    deliver();
    ExpectNoXErrors(errors);
    ExpectGoneWindow(0);
    XCloseDisplay(host);
}

INSTANTIATE_TEST_SUITE_P(Hosts, PopupWhenTheFrameWent, ::testing::Values(EditorStyle::Child, EditorStyle::NoDisplay),
                         [](::testing::TestParamInfo<EditorStyle> const& info) { return StyleName(info.param); });

// Every place of the panel a right press may land on opens the popup there.
TEST(EditorPopup, ARightPressAnywhereOnThePanelOpensIt)
{
    struct Place {
        char const* what;
        int x, y;
    };
    Place const places[] = {
        {"background", 4, 150}, {"title strip", 18, 60}, {"caption", 60, 155},     {"notice strip", 136, 100},
        {"AN button", 40, 28},  {"PB button", 100, 28},  {"panic button", 80, 90}, {"switch square", 5, 5},
    };
    EditorSession session(EditorStyle::Child);
    ASSERT_TRUE(session.Open());
    for (Place const& place : places) {
        RightClickAt(session, place.x, place.y);
        ASSERT_TRUE(WaitForPopup(session, true)) << place.what;
        PopupState const p = Popup(session);
        EXPECT_EQ(p.x, std::min(place.x, kWidth - kPopupWidth)) << place.what;
        EXPECT_EQ(p.y, std::min(place.y, kHeight - kPopupHeight)) << place.what;
        TypeKey(session, XK_Escape);
        ASSERT_TRUE(WaitForPopup(session, false)) << place.what;
    }
    EXPECT_EQ(session.PixelAt(5, 5), kSwitchOff) << "a right press leaves the tooltips as they were";
    session.Close();
}

// With tooltips switched on, a toggle of the popup shows its tooltip.
TEST(EditorPopup, ItsTogglesHaveTooltips)
{
    EditorSession session(EditorStyle::Child);
    ASSERT_TRUE(session.Open());
    session.ClickAt(5, 5);
    ASSERT_TRUE(session.WaitForPixel(5, 5, kSwitchOn));
    // Low on the panel (kept inside it): under the last row lies the caption,
    // which has no tooltip of its own.
    RightClickAt(session, 20, 100);
    ASSERT_TRUE(WaitForPopup(session, true));
    ASSERT_EQ(Popup(session).y, kHeight - kPopupHeight);
    session.HoverAt(28, kHeight - kPopupHeight + 4 + 3 * 19 + 8);
    Display* look = session.Look();
    auto tooltipShown = [&] {
        session.Settle();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool shown = false;
        XQueryTree(look, DefaultRootWindow(look), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count && !shown; ++i) {
            XWindowAttributes a{};
            char* name = nullptr;
            if (XGetWindowAttributes(look, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(look, children[i], &name) && name) {
                shown = std::string(name).find("(Tooltip)") != std::string::npos;
                XFree(name);
            }
        }
        if (children) XFree(children);
        return shown;
    };
    EXPECT_TRUE(WaitUntil(tooltipShown)) << "the tooltip of Expand Panics";
    TypeKey(session, XK_Escape);
    ASSERT_TRUE(WaitForPopup(session, false));
    EXPECT_TRUE(WaitUntil([&] { return !tooltipShown(); })) << "closing the popup closes its tooltip";
    session.Close();
}

// The popup as the user sees it (regenerate with scripts/make-goldens.sh and
// look at the images): fresh, alone and over the panel, then with two
// options on and the keyboard's mark on the second row.
TEST(EditorPopupGolden, ThePopupFreshAndMarked)
{
    EditorSession session(EditorStyle::Child);
    ASSERT_TRUE(session.Open());
    RightClickAt(session, 20, 30);
    ASSERT_TRUE(WaitForPopup(session, true));
    AwayFromThePanel(session);
    Window const popup = session.FindControl(kPopupName);
    session.Settle();
    XSync(session.Look(), False);
    EXPECT_TRUE(vqtest::MatchesGolden(vqtest::ReadDrawable(session.Look(), popup, 0, 0, kPopupWidth, kPopupHeight),
                                      Golden("popup.png")));
    EXPECT_TRUE(vqtest::MatchesGolden(session.FramePixels(), Golden("popup-on-panel.png")));

    session.Plugin().SetParameter(4, 1.0f);
    session.Plugin().SetParameter(6, 1.0f);
    PopupState const p = Popup(session);
    ASSERT_TRUE(WaitForToggle(session, p, 2, kToggles[2].on));
    TypeKey(session, XK_Down);
    TypeKey(session, XK_Down);
    session.Settle();
    XSync(session.Look(), False);
    EXPECT_TRUE(vqtest::MatchesGolden(vqtest::ReadDrawable(session.Look(), popup, 0, 0, kPopupWidth, kPopupHeight),
                                      Golden("popup-marked.png")));
    session.Close();
}

}  // namespace
}  // namespace edtest
