// The refusal of an unsupported host, through the plug-in's real entry: the
// message box appears with its layout and text at load time, with nobody
// dispatching events for it, answers its OK button and the window manager,
// and unloading the library with the box open leaves no thread and no window.
#include "XvfbServer.h"
#include "gui/ThreadNames.h"

#include "host/Instance.h"
#include "host/PluginLibrary.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "XWidgetTestKit.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/widgets/STextBlock.h"

#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

// Has a host load the plug-in and be refused, then studies the resulting message box from the
// test's own X connection. Refuse triggers the box, and FindBox looks it up by its title among the
// root window's children. The box runs on another thread, so the helpers poll with a time limit
// instead of expecting a result at once. The one test is a single sequence: the same window is
// closed by a click, then by a close request, and last by unloading the library, so its steps
// cannot be reordered.
VQ_PRIVATE_X_SERVER();

namespace {

using namespace vqwidgets;
using vorn::gui::STextBlock;
using vorn::gui::context::SDrawFont;

char const* const kThreadName = "vorn-infobox";
std::string const kLine1 = "Failed to load plugin";
std::string const kLine2 = "(Reason: Host not supported (Usine))";

// dialog stays 0 when no box was found, which is how FindBox reports a timeout.
struct BoxWindows {
    Window dialog = 0;
    std::vector<Window> children;  // title, message, OK button
};

std::string NameOf(Display* x, Window window)
{
    char* name = nullptr;
    std::string result;
    // A window without a name leaves the pointer null and gives an empty string, so it cannot
    // match the title.
    if (XFetchName(x, window, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

BoxWindows FindBox(Display* x)
{
    // The sleeps add up to about two seconds, 400 times 5 ms. The tree is read afresh on each
    // round because the window may not exist yet, or may exist without being mapped.
    for (int attempt = 0; attempt < 400; ++attempt) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
        BoxWindows box;
        for (unsigned int i = 0; i < count && !box.dialog; ++i)
            if (NameOf(x, children[i]) == "Velvetquench") box.dialog = children[i];
        if (children) XFree(children);
        if (box.dialog && WaitMapped(x, box.dialog, true)) {
            Window* inner = nullptr;
            XQueryTree(x, box.dialog, &root, &parent, &inner, &count);
            // Stacking order, bottom first: the children were raised as they were made.
            box.children.assign(inner, inner + count);
            if (inner) XFree(inner);
            return box;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return BoxWindows();
}

int WhitePixels(Display* x, Window window)
{
    Geometry const g = GeometryOf(x, window);
    XImage* image =
        XGetImage(x, window, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    // A failed capture counts as no white, so WaitForText tries again.
    if (!image) return 0;
    int white = 0;
    for (int row = 0; row < g.height; ++row)
        for (int column = 0; column < g.width; ++column)
            if (XGetPixel(image, column, row) == WhitePixel(x, DefaultScreen(x))) ++white;
    XDestroyImage(image);
    return white;
}

bool WaitForText(Display* x, Window window)
{
    for (int attempt = 0; attempt < 400; ++attempt) {
        // A threshold, not an exact count: the number of white pixels depends on the font.
        if (WhitePixels(x, window) > 50) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void Click(Display* x, Window window, unsigned int button)
{
    Geometry const g = GeometryOf(x, window);
    MovePointer(x, window, g.width / 2, g.height / 2);
    Button(x, button, true);
    Button(x, button, false);
}

void Refuse(vqhost::PluginLibrary& library)
{
    vqhost::HostOptions options;
    options.product = "Usine Hollyhock";
    testing::internal::CaptureStderr();
    // The text is written while the constructor runs, so the capture has to start before it. The
    // instance is gone when Refuse returns, while the box stays up for the caller to examine.
    vqhost::Instance instance(library, options);
    EXPECT_FALSE(instance.Valid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Velvetquench: " + kLine1 + "\n" + kLine2 + "\n");
}

bool WindowGone(Display* x, Window window)
{
    // Errors of earlier requests go to the normal handler first, so the silent one below swallows
    // only those of the query.
    XSync(x, False);
    // Xlib's default handler ends the process on BadWindow, which is the expected answer here.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    Status const found = XGetWindowAttributes(x, window, &attributes);
    XSync(x, False);
    XSetErrorHandler(previous);
    return found == 0;
}

TEST(RefusalBox, AppearsAnswersAndGoesWithTheLibrary)
{
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    std::string error;
    auto library = vqhost::PluginLibrary::Open(VQ_PLUGIN_PATH, error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(ThreadsNamed(kThreadName), 0);

    Refuse(*library);
    BoxWindows box = FindBox(x);
    ASSERT_NE(box.dialog, 0u) << "no box on the screen";
    ASSERT_EQ(box.children.size(), 3u);
    EXPECT_EQ(ThreadsNamed(kThreadName), 1);

    // The box's layout for the two-line text and the product name; the
    // fonts go before the connection they were loaded on closes.
    {
        SDrawFont messageFont(7, false, false, false, nullptr, x);
        SDrawFont titleFont(10, true, false, false, nullptr, x);
        int w = 0, h = 0, t = 0;
        STextBlock::Measure((kLine1 + "\n" + kLine2).c_str(), &messageFont, &w, &h);
        STextBlock::MeasureLine("Velvetquench", &titleFont, &t, nullptr);
        int const m = std::max(w, t);
        Geometry const dialog = GeometryOf(x, box.dialog);
        Geometry const title = GeometryOf(x, box.children[0]);
        Geometry const message = GeometryOf(x, box.children[1]);
        Geometry const ok = GeometryOf(x, box.children[2]);
        EXPECT_EQ(dialog.width, m + 64);
        EXPECT_EQ(dialog.height, h + 128);
        EXPECT_EQ(dialog.x, (1280 - dialog.width) >> 1);
        EXPECT_EQ(dialog.y, (1024 - dialog.height) >> 1);
        EXPECT_EQ(title.x, 10);
        EXPECT_EQ(title.y, 10);
        EXPECT_EQ(title.width, m + 44);
        EXPECT_EQ(title.height, 20);
        EXPECT_EQ(message.x, 10);
        EXPECT_EQ(message.y, 40);
        EXPECT_EQ(message.width, m + 44);
        EXPECT_EQ(message.height, h + 38);
        EXPECT_EQ(ok.x, ((m + 64) >> 1) - 20);
        EXPECT_EQ(ok.y, h + 88);
        EXPECT_EQ(ok.width, 40);
        EXPECT_EQ(ok.height, 20);
        EXPECT_TRUE(WaitForText(x, box.children[1])) << "the message is painted";
    }

    // Only a left press on OK closes it.
    Click(x, box.children[2], Button3);
    Click(x, box.children[2], Button2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(WaitMapped(x, box.dialog, true));
    Click(x, box.children[2], Button1);
    EXPECT_TRUE(WaitMapped(x, box.dialog, false));

    // The next refusal shows the same window; the window manager closes it.
    Refuse(*library);
    EXPECT_EQ(FindBox(x).dialog, box.dialog);
    SendCloseRequest(x, box.dialog);
    EXPECT_TRUE(WaitMapped(x, box.dialog, false));

    // Unloading with the box open.
    Refuse(*library);
    ASSERT_EQ(FindBox(x).dialog, box.dialog);
    library.reset();
    EXPECT_EQ(dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_EQ(ThreadsNamed(kThreadName), 0);
    EXPECT_TRUE(WindowGone(x, box.dialog));
    XCloseDisplay(x);
}

}  // namespace
