// Image labels: each compiled-in strip appears pixel for pixel as an
// independent decoding of its XPM data gives it, a second picture replaces
// the first without leaving server resources behind, presses are reported.
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "ServerResources.h"
#include "WidgetTest.h"
#include "XvfbServer.h"
#include "editor/Images.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SInput.h"
#include "framework/gui/widgets/SImageLabel.h"

#include <X11/Xlib.h>
#include <X11/xpm.h>

#include <vector>

// The tests place labels in the fixture's parent window, let the server draw them and compare the
// window's content with pixels that libXpm decodes separately from the same data. Make hands each
// label to the parent, so a test removes it through the parent or leaves it there. Pump has to run
// between Show and reading pixels, because the label paints only when its events are handled. The
// press test needs no window on screen: it calls the label's mouse hook directly and looks at what
// a listener recorded.
VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SImageLabel;

// The sizes are written out by hand, so the decoder's result is checked against them and not only
// against the label.
struct Strip {
    char const* name;
    char const* const* data;
    int width;
    int height;
};

Strip const kStrips[] = {
    {"text_logo", vorn::images::text_logo, 12, 121},
    {"text_copy", vorn::images::text_copy, 130, 20},
    {"text_stein", vorn::images::text_stein, 13, 119},
};

class ImageLabelTest : public vqtest::WidgetTest {
protected:
    SImageLabel* Make(int width, int height)
    {
        auto* label =
            new SImageLabel(&globals, parent, globals.NextIdentifier(), "(test) Label: I", 0, 10, 10, width, height, 0);
        parent->Add(label);
        return label;
    }

    // The picture as libXpm decodes it by itself, with the same colour closeness.
    std::vector<unsigned long> Decoded(char const* const* data, int* width, int* height)
    {
        XpmAttributes attributes{};
        // libXpm reads only the fields whose bit is set in valuemask; without this flag the
        // closeness below would be ignored.
        attributes.valuemask = XpmCloseness;
        attributes.closeness = 40000;
        XImage* image = nullptr;
        XImage* shape = nullptr;
        std::vector<unsigned long> pixels;
        if (XpmCreateImageFromData(display, const_cast<char**>(data), &image, &shape, &attributes) != XpmSuccess)
            return pixels;
        *width = image->width;
        *height = image->height;
        // Row by row from the top, so pixel (x, y) lands at index y * width + x: in the 12 wide
        // logo, (3, 2) is entry 27.
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        // libXpm makes a shape mask only for a picture with transparent pixels; otherwise the
        // pointer stays null.
        if (shape) XDestroyImage(shape);
        XpmFreeAttributes(&attributes);
        return pixels;
    }

    int ServerPixmaps() { return vqtest::ResourceCount(display, parent->GetWindow(), "PIXMAP"); }
};

TEST_F(ImageLabelTest, EachStripPixelForPixel)
{
    for (Strip const& strip : kStrips) {
        SCOPED_TRACE(strip.name);
        int width = 0, height = 0;
        std::vector<unsigned long> const expected = Decoded(strip.data, &width, &height);
        // A failed decode leaves both sizes at 0, so the test stops here instead of comparing
        // empty pictures.
        ASSERT_EQ(width, strip.width);
        ASSERT_EQ(height, strip.height);
        SImageLabel* label = Make(strip.width, strip.height);
        label->LoadBackground(const_cast<char**>(strip.data), strip.width, strip.height);
        label->Show();
        Pump();
        EXPECT_EQ(Pixels(label->GetWindow(), 0, 0, width, height), expected);
        parent->Remove(label, true);
    }
}

TEST_F(ImageLabelTest, WithoutAPicturePaintsNothing)
{
    // The parent's background shows through the label's window, untouched.
    SImageLabel* label = Make(30, 20);
    label->Show();
    Pump();
    EXPECT_EQ(label->GetImage(), nullptr);
    for (unsigned long pixel : Pixels(label->GetWindow(), 0, 0, 30, 20))
        EXPECT_EQ(pixel, static_cast<unsigned long>(Colour(77, 81, 84)));
}

TEST_F(ImageLabelTest, ASecondPictureReplacesTheFirst)
{
    // As wide as the wider strip (13) and as tall as the taller one (121), so both fit.
    SImageLabel* label = Make(13, 121);
    label->LoadBackground(const_cast<char**>(vorn::images::text_logo), 12, 121);
    // Requests wait in Xlib's buffer; the sync has the server carry them out before its pixmaps
    // are counted. This count, with one picture loaded, is the baseline.
    XSync(display, False);
    int const pixmaps = ServerPixmaps();
    vorn::gui::context::SDrawBitmap const* first = label->GetBitmap();
    ASSERT_NE(first, nullptr);
    label->LoadBackground(const_cast<char**>(vorn::images::text_stein), 13, 119);
    // Loading the same strip again also covers a picture replaced by itself; a pixmap left by
    // either load would raise the count.
    label->LoadBackground(const_cast<char**>(vorn::images::text_stein), 13, 119);
    XSync(display, False);
    EXPECT_EQ(ServerPixmaps(), pixmaps);
    ASSERT_NE(label->GetBitmap(), nullptr);
    EXPECT_EQ(label->GetBitmap()->Width(), 13);
    label->Show();
    Pump();
    int width = 0, height = 0;
    std::vector<unsigned long> const stein = Decoded(vorn::images::text_stein, &width, &height);
    EXPECT_EQ(Pixels(label->GetWindow(), 0, 0, width, height), stein);
}

TEST_F(ImageLabelTest, PressesAreReportedLikeALabel)
{
    SImageLabel* label = Make(12, 121);
    vqtest::EventRecorder listener;
    label->AddEventListener(&listener, vorn::gui::EVENT_VALUE);
    // Five codes go in and three reports come out: left gives 1, the right double click 3, middle
    // 2, while the release and the entering give none.
    for (int code : {vorn::gui::MOUSE_DOWN_LEFT, vorn::gui::MOUSE_RELEASED, vorn::gui::MOUSE_DOUBLE_RIGHT,
                     vorn::gui::MOUSE_DOWN_MIDDLE, vorn::gui::MOUSE_ENTERED})
        label->MouseStateChanged(label->MouseState(), code);
    ASSERT_EQ(listener.seen.size(), 3u);
    EXPECT_EQ(listener.seen[0].second, 1);
    EXPECT_EQ(listener.seen[1].second, 3);
    EXPECT_EQ(listener.seen[2].second, 2);
    for (auto const& seen : listener.seen) {
        EXPECT_EQ(seen.type, 3);
        EXPECT_EQ(seen.first, 1);
        EXPECT_EQ(seen.sender, label);
    }
    // The listener lives on this function's stack and the label stays with the parent, so the
    // label must forget it first.
    label->RemoveEventListener(&listener, vorn::gui::EVENT_VALUE);
}

}  // namespace
