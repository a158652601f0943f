// The whole panel as a user first sees it, pixel for pixel, after the first
// idle pass (regenerate with scripts/make-goldens.sh and look at the image),
// and the AN tooltip once the switch square turned tooltips on.
#include "EditorSession.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <string>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

std::string Golden(char const* name) { return std::string(VQ_FIXTURES_DIR) + "/golden/" + name; }

TEST(EditorGolden, ThePanelAfterTheFirstIdlePass)
{
    EditorSession session(vqhost::EditorStyle::Child);
    ASSERT_TRUE(session.Open());
    session.HoverAt(kWidth + 40, kHeight + 40);  // the pointer away: no hover outline
    EXPECT_TRUE(vqtest::MatchesGolden(session.FramePixels(), Golden("panel.png")));
    session.Close();
}

TEST(EditorGolden, TheTooltipOfAnOption)
{
    EditorSession session(vqhost::EditorStyle::Child);
    ASSERT_TRUE(session.Open());
    session.ClickAt(5, 5);
    ASSERT_TRUE(session.WaitForPixel(5, 5, kSwitchOn));
    session.HoverAt(kNotes.x + 10, kNotes.y + 8);
    Display* look = session.Look();
    Window tip = 0;
    ASSERT_TRUE(WaitUntil([&] {
        session.Settle();
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(look, DefaultRootWindow(look), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count && !tip; ++i) {
            XWindowAttributes a{};
            char* name = nullptr;
            if (XGetWindowAttributes(look, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(look, children[i], &name) && name) {
                if (std::string(name).find("(Tooltip)") != std::string::npos) tip = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return tip != 0;
    }));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(look, tip, &a));
    session.Settle();
    vqtest::RgbImage const shown = vqtest::ReadDrawable(look, tip, 0, 0, a.width, a.height);
    EXPECT_TRUE(vqtest::MatchesGolden(shown, Golden("tooltip-notes.png")));
    session.Close();
}

}  // namespace
}  // namespace edtest
