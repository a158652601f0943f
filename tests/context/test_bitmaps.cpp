// Drawing targets, bitmaps, XPM loading and client images on real X servers:
// sizes, what the pixmaps hold when read back, copies between devices, and
// that every server-side resource goes away with its object.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "editor/Images.h"
#include "editor/SGlobals.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SDrawBitmapMask.h"
#include "framework/gui/context/SDrawBrush.h"
#include "framework/gui/context/SDrawDevice.h"
#include "framework/gui/context/SDrawFont.h"
#include "framework/gui/context/SDrawImage.h"
#include "framework/gui/context/SDrawMemoryDevice.h"
#include "framework/gui/context/SDrawPen.h"
#include "framework/gui/context/SDrawingAGG.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

VQ_PRIVATE_X_SERVER();

using vorn::gui::context::SDrawBitmap;
using vorn::gui::context::SDrawBitmapMask;
using vorn::gui::context::SDrawBrush;
using vorn::gui::context::SDrawDevice;
using vorn::gui::context::SDrawFont;
using vorn::gui::context::SDrawImage;
using vorn::gui::context::SDrawMemoryDevice;
using vorn::gui::context::SDrawPen;

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// Every X error is a failure here: the classes must never send a request
// that the server refuses.
int errorsSeen = 0;
int CountError(Display*, XErrorEvent* event)
{
    ++errorsSeen;
    char text[128];
    XGetErrorText(event->display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "unexpected X error: %s (request %d)\n", text, event->request_code);
    return 0;
}

struct Embedded {
    char const* name;
    char const* const* data;
    int width, height;
};

Embedded const kEmbedded[] = {
    {"text_logo", vorn::images::text_logo, 12, 121},
    {"text_copy", vorn::images::text_copy, 130, 20},
    {"text_stein", vorn::images::text_stein, 13, 119},
    {"cursor_arrow_AND", vorn::images::cursor_arrow_AND, 24, 24},
    {"cursor_arrow_XOR", vorn::images::cursor_arrow_XOR, 24, 24},
};

// The pixels an XPM image stands for, as 0xRRGGBB, read from its text.
std::vector<unsigned long> XpmPixels(char const* const* xpm)
{
    int width = 0, height = 0, colours = 0, chars = 0;
    std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &chars);
    std::map<std::string, unsigned long> palette;
    for (int i = 1; i <= colours; ++i) {
        char const* hash = std::strrchr(xpm[i], '#');
        palette[std::string(xpm[i], static_cast<size_t>(chars))] = std::strtoul(hash + 1, nullptr, 16);
    }
    std::vector<unsigned long> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(palette.at(std::string(xpm[1 + colours + y] + x * chars, static_cast<size_t>(chars))));
    return pixels;
}

std::vector<unsigned long> ReadBack(Display* display, Drawable drawable, int width, int height)
{
    ImagePtr image(XGetImage(display, drawable, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             AllPlanes, ZPixmap));
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(XGetPixel(image.get(), x, y) & 0xffffff);
    return pixels;
}

// Bytes of client memory in use. The leak sanitizer is told to overlook
// whatever Xlib allocates (its caches are never freed), which would hide a
// client image that is never destroyed: this count does not overlook it.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

unsigned long Foreground(Display* display, GC gc)
{
    XGCValues values;
    XGetGCValues(display, gc, GCForeground, &values);
    return values.foreground;
}

class Bitmaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XSetErrorHandler(CountError);
        ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    }
    static void TearDownTestSuite() { vorn::gui::CloseLibraryDisplay(); }

    void SetUp() override { errorsSeen = 0; }
    void TearDown() override
    {
        XSync(display, False);
        EXPECT_EQ(errorsSeen, 0);
    }

    Display* display = vorn::gui::LibraryDisplay();
    int screen = DefaultScreen(display);
};

TEST_F(Bitmaps, EmptyPixmapsHaveTheDefaultDepthAndNoneForAnEmptySize)
{
    struct Case {
        int width, height;
        bool made;
    } const cases[] = {{20, 10, true}, {1, 1, true}, {0, 5, false}, {5, 0, false}, {0, 0, false}, {-3, 4, false}};
    for (Case const& c : cases) {
        SDrawBitmap bitmap(nullptr, c.width, c.height, false);
        EXPECT_EQ(bitmap.GetPixmap() != 0, c.made) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap.Width(), c.made ? c.width : 0);
        EXPECT_EQ(bitmap.Height(), c.made ? c.height : 0);
        EXPECT_EQ(bitmap.GetDisplay(), display);
        if (!c.made) continue;
        Window root;
        int x, y;
        unsigned width, height, border, depth;
        XGetGeometry(display, bitmap.GetPixmap(), &root, &x, &y, &width, &height, &border, &depth);
        EXPECT_EQ(static_cast<int>(width), c.width);
        EXPECT_EQ(static_cast<int>(height), c.height);
        EXPECT_EQ(static_cast<int>(depth), DefaultDepth(display, screen));
    }
}

TEST_F(Bitmaps, CreateKeepsAnExistingPixmap)
{
    SDrawBitmap bitmap(nullptr, 20, 10, true);
    Pixmap first = bitmap.GetPixmap();
    bitmap.Create(vorn::images::text_logo, 12, 121, false);
    bitmap.Create(nullptr, 40, 40, false);
    EXPECT_EQ(bitmap.GetPixmap(), first);
    EXPECT_EQ(bitmap.Width(), 20);
    EXPECT_EQ(bitmap.Height(), 10);
    EXPECT_TRUE(bitmap.GetFlag());
}

TEST_F(Bitmaps, ConstructorsWithoutImageDataStayEmpty)
{
    vorn::data::datastring<32, char> path;
    path.Append("/tmp/picture.xpm");
    SDrawBitmap fromInts(10, 10, 24, 0, nullptr), fromInt(3), fromPath(path, true, 1);
    SDrawBitmapMask maskFromInts(10, 10, 24, 0, nullptr), maskFromInt(3), maskFromPath(path, true, 1), mask;
    SDrawBitmap* const all[] = {&fromInts, &fromInt, &fromPath, &maskFromInts, &maskFromInt, &maskFromPath, &mask};
    for (SDrawBitmap* bitmap : all) {
        bitmap->Create(10, 10, 24, 0, nullptr);
        bitmap->Create(3);
        bitmap->Create(path, true, 1);
        EXPECT_EQ(bitmap->GetPixmap(), 0u);
        EXPECT_EQ(bitmap->Width(), 0);
        EXPECT_FALSE(bitmap->Use());
    }
}

TEST_F(Bitmaps, MaskValueIsKeptAndUseStaysOff)
{
    SDrawBitmapMask mask(reinterpret_cast<unsigned char const*>(vorn::images::cursor_arrow_AND), 1, 1);
    EXPECT_NE(mask.GetPixmap(), 0u);
    EXPECT_EQ(mask.Width(), 24);
    SDrawBitmap source(nullptr, 4, 4, false);
    for (int value : {7, 0, -1}) {
        mask.SetMask(&source, value);
        EXPECT_EQ(mask.GetMask(), value);
        EXPECT_FALSE(mask.Use());
    }
    mask.SetMask(nullptr, 3);
    EXPECT_EQ(mask.GetMask(), 3);
    EXPECT_FALSE(mask.Use());
}

// The image's own size wins over the sizes passed, and the pixmap holds
// exactly the colours the text names (a 24-bit true-colour screen keeps
// every 8-bit channel).
TEST_F(Bitmaps, EveryEmbeddedImageLoadsAtItsOwnSizeWithItsPixels)
{
    for (Embedded const& image : kEmbedded) {
        SCOPED_TRACE(image.name);
        SDrawBitmap bitmap(image.data, 1, 1, false);
        ASSERT_NE(bitmap.GetPixmap(), 0u);
        EXPECT_EQ(bitmap.Width(), image.width);
        EXPECT_EQ(bitmap.Height(), image.height);
        EXPECT_EQ(ReadBack(display, bitmap.GetPixmap(), image.width, image.height), XpmPixels(image.data));
    }
}

TEST_F(Bitmaps, BrokenXpmDataLeavesNoPixmap)
{
    char const* const notXpm[] = {"hello world"};
    char const* const noColours[] = {"2 2 0 1", "..", ".."};
    char const* const unknownColourName[] = {"2 2 1 1", ". c no-such-colour-anywhere", "..", ".."};
    char const* const undefinedPixel[] = {"2 2 1 1", ". c #FF0000", ".x", ".."};
    char const* const shortRow[] = {"4 2 1 1", ". c #FF0000", "..", "...."};
    char const* const zeroSize[] = {"0 0 1 1", ". c #FF0000"};
    char const* const* const cases[] = {notXpm, noColours, unknownColourName, undefinedPixel, shortRow, zeroSize};
    int index = 0;
    for (char const* const* data : cases) {
        SCOPED_TRACE(index++);
        SDrawBitmap bitmap(data, 8, 8, false);
        EXPECT_EQ(bitmap.GetPixmap(), 0u);
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(bitmap.Height(), 0);
        // A failed conversion leaves no pixmap, so good data can still come.
        bitmap.Create(vorn::images::cursor_arrow_AND, 1, 1, false);
        EXPECT_EQ(bitmap.Width(), 24);
    }
}

TEST_F(Bitmaps, DeviceOnNoDrawableHasNoGraphicsContext)
{
    SDrawDevice none;
    SDrawDevice zero(Drawable(0));
    SDrawDevice noControl(static_cast<vorn::gui::SControl*>(nullptr));
    for (SDrawDevice* device : {&none, &zero, &noControl}) {
        EXPECT_EQ(device->Get(), nullptr);
        EXPECT_EQ(device->GetDrawable(), 0u);
        EXPECT_EQ(device->GetDisplay(), display);
        SDrawPen pen(5, 2, false);
        device->SetPen(&pen);  // nothing to apply it to, and no request
    }
}

TEST_F(Bitmaps, DeviceForAControlDrawsIntoItsWindowOnItsConnection)
{
    vorn::gui::SWindow window(nullptr, nullptr, 1, "device test", 0, 0, 0, 20, 10, 0, false);
    ASSERT_NE(window.GetWindow(), 0u);
    SDrawDevice device(&window);
    EXPECT_EQ(device.GetDrawable(), window.GetWindow());
    EXPECT_EQ(device.GetDisplay(), window.GetDisplay());
    ASSERT_NE(device.Get(), nullptr);
    XFillRectangle(device.GetDisplay(), device.GetDrawable(), device.Get(), 0, 0, 20, 10);
}

TEST_F(Bitmaps, DeviceAppliesResourcesAndIgnoresNull)
{
    SDrawBitmap target(nullptr, 8, 8, false);
    SDrawDevice device(target.GetPixmap());
    ASSERT_NE(device.Get(), nullptr);
    EXPECT_EQ(device.GetDrawable(), target.GetPixmap());

    SDrawPen pen(0x123456, 3, true);
    device.SetPen(&pen);
    XGCValues values;
    XGetGCValues(display, device.Get(), GCForeground | GCLineWidth | GCLineStyle, &values);
    EXPECT_EQ(values.foreground, 0x123456u);
    EXPECT_EQ(values.line_width, 3);
    EXPECT_EQ(values.line_style, LineOnOffDash);

    SDrawBrush brush(0x00ff00, -1, nullptr);
    device.SetBrush(&brush);
    EXPECT_EQ(Foreground(display, device.Get()), 0x00ff00u);
    device.SetPen(nullptr);
    device.SetBrush(nullptr);
    device.SetFont(nullptr);
    EXPECT_EQ(Foreground(display, device.Get()), 0x00ff00u);

    SDrawFont font(8, false, false, false, nullptr, display);
    device.SetFont(&font);
    XGetGCValues(display, device.Get(), GCFont, &values);
    EXPECT_EQ(values.font, font.GetFontId());

    // The brush paints: fill and read back.
    XFillRectangle(display, target.GetPixmap(), device.Get(), 0, 0, 8, 8);
    EXPECT_EQ(ReadBack(display, target.GetPixmap(), 8, 8), std::vector<unsigned long>(64, 0x00ff00));
}

// A memory device is a copy source: the copy lands exactly, and its
// graphics context sends no NoExpose event per copy.
TEST_F(Bitmaps, MemoryDeviceCopiesExactlyWithoutExposureEvents)
{
    SDrawBitmap picture(vorn::images::cursor_arrow_XOR, 24, 24, false);
    SDrawBitmap target(nullptr, 24, 24, false);
    SDrawDevice targetDevice(target.GetPixmap());
    SDrawMemoryDevice source(&targetDevice, &picture);
    ASSERT_NE(source.Get(), nullptr);
    EXPECT_EQ(source.GetDrawable(), picture.GetPixmap());
    EXPECT_EQ(source.GetParent(), &targetDevice);
    EXPECT_EQ(source.GetBitmap(), &picture);

    XEvent event;
    while (XCheckTypedEvent(display, NoExpose, &event)) {}
    XCopyArea(display, source.GetDrawable(), targetDevice.GetDrawable(), source.Get(), 0, 0, 24, 24, 0, 0);
    EXPECT_EQ(ReadBack(display, target.GetPixmap(), 24, 24), XpmPixels(vorn::images::cursor_arrow_XOR));
    XSync(display, False);
    EXPECT_FALSE(XCheckTypedEvent(display, NoExpose, &event));

    // The same copy through a default graphics context does send one: the
    // check above would have seen it.
    XCopyArea(display, source.GetDrawable(), targetDevice.GetDrawable(), targetDevice.Get(), 0, 0, 24, 24, 0, 0);
    XSync(display, False);
    EXPECT_TRUE(XCheckTypedEvent(display, NoExpose, &event));
}

TEST_F(Bitmaps, MemoryDeviceSelection)
{
    SDrawMemoryDevice device(nullptr, nullptr);
    EXPECT_EQ(device.Get(), nullptr);
    EXPECT_EQ(device.GetDrawable(), 0u);
    EXPECT_EQ(device.GetDisplay(), display);

    SDrawBitmap first(nullptr, 4, 4, false), second(nullptr, 6, 6, false), failed(nullptr, 0, 0, false);
    device.Select(&first);
    GC firstContext = device.Get();
    ASSERT_NE(firstContext, nullptr);
    EXPECT_EQ(device.GetDrawable(), first.GetPixmap());

    device.Select(nullptr);
    EXPECT_EQ(device.Get(), firstContext);
    EXPECT_EQ(device.GetBitmap(), &first);

    device.Select(&second);
    EXPECT_EQ(device.GetDrawable(), second.GetPixmap());
    ASSERT_NE(device.Get(), nullptr);
    // The new context draws into the new pixmap.
    XSetForeground(display, device.Get(), 0xabcdef);
    XFillRectangle(display, device.GetDrawable(), device.Get(), 0, 0, 6, 6);
    EXPECT_EQ(ReadBack(display, second.GetPixmap(), 6, 6), std::vector<unsigned long>(36, 0xabcdef));

    // A bitmap without a pixmap gives nothing to draw with (and no failed request).
    device.Select(&failed);
    EXPECT_EQ(device.Get(), nullptr);
    EXPECT_EQ(device.GetDrawable(), 0u);
}

// A device keeps the connection it was made on, whatever the active display
// is later: the host may hand over another connection to another server.
TEST_F(Bitmaps, DevicesAndBitmapsStayOnTheirOwnConnection)
{
    vqtest::XvfbServer other;
    ASSERT_TRUE(other.Running());
    DisplayPtr elsewhere(XOpenDisplay(other.Name().c_str()));
    ASSERT_TRUE(elsewhere);

    SDrawBitmap bitmap(vorn::images::text_stein, 1, 1, false, elsewhere.get());
    ASSERT_NE(bitmap.GetPixmap(), 0u);
    EXPECT_EQ(bitmap.GetDisplay(), elsewhere.get());
    SDrawMemoryDevice memory(nullptr, &bitmap);
    EXPECT_EQ(memory.GetDisplay(), elsewhere.get());
    SDrawBitmap target(nullptr, 13, 119, false, elsewhere.get());
    SDrawDevice device(target.GetPixmap(), elsewhere.get());
    EXPECT_EQ(device.GetDisplay(), elsewhere.get());
    XCopyArea(elsewhere.get(), memory.GetDrawable(), device.GetDrawable(), memory.Get(), 0, 0, 13, 119, 0, 0);
    EXPECT_EQ(ReadBack(elsewhere.get(), target.GetPixmap(), 13, 119), XpmPixels(vorn::images::text_stein));
}

struct ImageCase {
    int width, height, bytesPerLine, pad;
    bool made;
    size_t cleared;  // bytes from the start of the buffer that become 0
};

// The buffer is larger than any case needs; bytes past what the image
// covers keep their fill, so an over-long clear shows.
TEST_F(Bitmaps, ClientImagesClearExactlyTheirLines)
{
    ASSERT_EQ(DefaultDepth(display, screen), 24);  // 32 bits per pixel in a ZPixmap
    ImageCase const cases[] = {
        {5, 3, 0, 32, true, 5 * 4 * 3},  // lines as short as the pad allows
        {5, 3, 24, 32, true, 24 * 3},  // the caller's longer lines
        {1, 1, 0, 8, true, 4},  // bits per pixel come from the depth, not the pad
        {0, 5, 0, 32, false, 0},  // no pixels: no image, the buffer untouched
        {5, 0, 0, 32, false, 0},        {-2, 5, 0, 32, false, 0}, {5, 3, 0, 7, false, 0},  // a pad Xlib refuses
        {5, 3, 4, 32, false, 0},  // lines too short for the width
    };
    size_t const size = 256;
    for (ImageCase const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " bpl " << c.bytesPerLine << " pad " << c.pad);
        unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size));
        std::memset(buffer, 0xab, size);
        SDrawImage image(buffer, c.width, c.height, c.bytesPerLine, c.pad);
        EXPECT_EQ(image.GetImage() != nullptr, c.made);
        EXPECT_EQ(image.Width(), c.width > 0 ? c.width : 1);
        EXPECT_EQ(image.Height(), c.height > 0 ? c.height : 1);
        size_t zeros = 0;
        while (zeros < size && buffer[zeros] == 0)
            ++zeros;
        EXPECT_EQ(zeros, c.cleared);
        for (size_t i = c.cleared; i < size; ++i)
            ASSERT_EQ(buffer[i], 0xab) << "byte " << i;
    }
}

TEST_F(Bitmaps, ClientImagePutsItsPixels)
{
    int const width = 3, height = 2;
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width * height * 4)));
    SDrawImage image(buffer, width, height, 0, 32);
    ASSERT_NE(image.GetImage(), nullptr);
    XPutPixel(image.GetImage(), 1, 0, 0xff8000);
    XPutPixel(image.GetImage(), 2, 1, 0x4d5154);
    SDrawBitmap target(nullptr, width, height, false);
    SDrawDevice device(target.GetPixmap());
    XPutImage(display, target.GetPixmap(), device.Get(), image.GetImage(), 0, 0, 0, 0, width, height);
    EXPECT_EQ(ReadBack(display, target.GetPixmap(), width, height),
              (std::vector<unsigned long>{0, 0xff8000, 0, 0, 0, 0x4d5154}));
}

// Each object returns what it took from the server: the client's pixmaps
// and graphics contexts come back to their count (and, under the leak
// sanitizer, the client memory does too).
TEST_F(Bitmaps, RepeatedCreateAndDestroyLeavesNothingBehind)
{
    auto oneRound = [](int round) {
        auto* picture = new SDrawBitmap(kEmbedded[round % 5].data, 1, 1, false);
        auto* empty = new SDrawBitmap(nullptr, 16, 16, false);
        auto* broken = new SDrawBitmap(std::vector<char const*>{"1 1 1 1", ". c nothing", "."}.data(), 1, 1, false);
        auto* device = new SDrawDevice(empty->GetPixmap());
        auto* memory = new SDrawMemoryDevice(device, picture);
        memory->Select(empty);
        memory->Select(picture);
        auto* image = new SDrawImage(std::malloc(64), 4, 4, 0, 32);
        auto* unused = new SDrawImage(std::malloc(8), 0, 4, 0, 32);
        delete unused;
        delete image;
        delete memory;
        delete device;
        delete broken;
        delete empty;
        delete picture;
    };
    // The first use of each image fills caches of Xlib's own.
    for (int round = 0; round < 5; ++round)
        oneRound(round);
    XSync(display, False);
    int const pixmaps = vqtest::ResourceCount(display, "PIXMAP");
    int const contexts = vqtest::ResourceCount(display, "GC");
    ASSERT_GE(pixmaps, 0);
    size_t const heap = HeapInUse();
    for (int round = 1; round <= 40; ++round)
        oneRound(round);
    XSync(display, False);
    // One leaked image per round would be 40 times its 64 bytes and its XImage
    // record, about 8 KiB; the process's other threads (the idle thread, Xlib's
    // buffers) move the heap by about a kilobyte now and then.
    EXPECT_LT(HeapInUse(), heap + 4096);
    EXPECT_EQ(vqtest::ResourceCount(display, "PIXMAP"), pixmaps);
    EXPECT_EQ(vqtest::ResourceCount(display, "GC"), contexts);
}

// The reserved subclass is an unbound context, whatever it is given.
TEST_F(Bitmaps, ReservedDrawingContextIsUnbound)
{
    SGlobals globals;
    vorn::gui::context::SDrawing other;
    vorn::gui::context::SDrawing* context = new vorn::gui::context::SDrawingAGG(7, &globals, &other);
    EXPECT_EQ(context->GetDevice(), nullptr);
    EXPECT_EQ(context->GetControl(), nullptr);
    EXPECT_EQ(context->GetGlobals(), nullptr);
    EXPECT_EQ(context->GetFont(), nullptr);
    EXPECT_EQ(context->GetBrush(), nullptr);
    EXPECT_EQ(context->GetLogic(), 15);
    auto* reserved = static_cast<vorn::gui::context::SDrawingAGG*>(context);
    EXPECT_EQ(reserved->GetReserved(0), nullptr);
    EXPECT_EQ(reserved->GetReserved(1), nullptr);
    delete context;
}

// On an 8-bit palette screen whose colormap is already full, libXpm has to
// take near colours (within the closeness asked for): still a picture.
TEST(BitmapsOnPaletteScreen, ApproximatedColoursStillGiveThePicture)
{
    vqtest::XvfbServer palette({"-screen", "0", "320x240x8"});
    ASSERT_TRUE(palette.Running());
    DisplayPtr display(XOpenDisplay(palette.Name().c_str()));
    ASSERT_TRUE(display);
    ASSERT_EQ(DefaultVisual(display.get(), 0)->c_class, PseudoColor);
    XSetErrorHandler(CountError);
    errorsSeen = 0;

    // Fill every free cell with a shared colour, from another client.
    DisplayPtr filler(XOpenDisplay(palette.Name().c_str()));
    Colormap map = DefaultColormap(filler.get(), 0);
    for (int i = 0; i < 4096; ++i) {
        XColor colour{};
        colour.red = static_cast<unsigned short>((i % 16) * 4369);
        colour.green = static_cast<unsigned short>((i / 16 % 16) * 4369);
        colour.blue = static_cast<unsigned short>((i / 256) * 4369);
        colour.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(filler.get(), map, &colour);
    }
    XSync(filler.get(), False);

    for (Embedded const& image : kEmbedded) {
        SCOPED_TRACE(image.name);
        SDrawBitmap bitmap(image.data, 1, 1, false, display.get());
        ASSERT_NE(bitmap.GetPixmap(), 0u);
        EXPECT_EQ(bitmap.Width(), image.width);
        EXPECT_EQ(bitmap.Height(), image.height);
        // Every pixel is a cell whose colour lies within the closeness of
        // the colour the text asks for.
        std::vector<unsigned long> wanted = XpmPixels(image.data);
        ImagePtr got(XGetImage(display.get(), bitmap.GetPixmap(), 0, 0, static_cast<unsigned>(image.width),
                               static_cast<unsigned>(image.height), AllPlanes, ZPixmap));
        ASSERT_TRUE(got);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                XColor cell{};
                cell.pixel = XGetPixel(got.get(), x, y);
                XQueryColor(display.get(), map, &cell);
                unsigned long const rgb = wanted[static_cast<size_t>(y * image.width + x)];
                long const red = static_cast<long>((rgb >> 16) << 8), green = static_cast<long>((rgb >> 8 & 0xff) << 8),
                           blue = static_cast<long>((rgb & 0xff) << 8);
                ASSERT_LE(std::labs(cell.red - red), 40000) << x << "," << y;
                ASSERT_LE(std::labs(cell.green - green), 40000) << x << "," << y;
                ASSERT_LE(std::labs(cell.blue - blue), 40000) << x << "," << y;
            }
        }
    }
    XSync(display.get(), False);
    EXPECT_EQ(errorsSeen, 0);
}

}  // namespace
