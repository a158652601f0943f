// A host that hands the event procedure only the events of its frame and the
// windows inside it. The tooltip is a child of the root window, so no event of
// it ever arrives: it must still show painted, and come back painted after
// another window covered it.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <set>
#include <string>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

using vqhost::EditorStyle;

// The mapped tooltip window on the root window, found by its name.
Window FindTooltip(Display* display)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            std::string const text(name);
            XFree(name);
            XWindowAttributes a{};
            if (text.size() > 10 && text.compare(text.size() - 10, 10, " (Tooltip)") == 0 &&
                XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

std::size_t Colours(vqtest::RgbImage const& image)
{
    return std::set<unsigned long>(image.pixels.begin(), image.pixels.end()).size();
}

TEST(SubtreeHost, TheTooltipShowsPaintedAndComesBackPaintedAfterBeingCovered)
{
    int const errors = XErrorsSeen();
    EditorSession session(EditorStyle::Subtree);
    Display* const look = session.Look();
    ASSERT_TRUE(session.Open());
    session.HoverAt(150, 160);
    session.ClickAt(5, 5);
    ASSERT_TRUE(session.WaitForPixel(5, 5, kSwitchOn)) << "tooltips on";
    session.HoverAt(150, 160);
    session.HoverAt(kSend.x + 10, kSend.y + 8);

    Window tip = 0;
    ASSERT_TRUE(WaitUntil([&] {
        session.Settle();
        return (tip = FindTooltip(look)) != 0;
    }));
    XWindowAttributes shape{};
    ASSERT_TRUE(XGetWindowAttributes(look, tip, &shape));
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(look, tip, DefaultRootWindow(look), 0, 0, &x, &y, &child);
    vqtest::RgbImage shown;
    // Body, frame, text and arrow.
    EXPECT_TRUE(WaitUntil([&] {
        session.Settle();
        shown = vqtest::ReadDrawable(look, tip, 0, 0, shape.width, shape.height);
        return Colours(shown) >= 3;
    })) << "the tooltip shows painted";

    // Another program's window over the tooltip (not under the pointer), then gone.
    XSetWindowAttributes over{};
    over.override_redirect = True;
    over.background_pixel = WhitePixel(look, DefaultScreen(look));
    Window const cover = XCreateWindow(look, DefaultRootWindow(look), x, y, static_cast<unsigned>(shape.width),
                                       static_cast<unsigned>(shape.height), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &over);
    XMapRaised(look, cover);
    XSync(look, False);
    session.Settle();
    XDestroyWindow(look, cover);
    XSync(look, False);
    ASSERT_NE(FindTooltip(look), 0u) << "the tooltip stayed open";
    EXPECT_TRUE(WaitUntil([&] {
        session.Settle();
        return vqtest::ReadDrawable(look, tip, 0, 0, shape.width, shape.height).pixels == shown.pixels;
    })) << "the covered tooltip came back painted";
    session.Close();
    ExpectNoXErrors(errors);
}

}  // namespace
}  // namespace edtest
