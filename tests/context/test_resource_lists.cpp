// Pens, brushes and fonts in their shared lists: what each applies to a GC,
// the first-match rules, what owning and plain lists delete, and look-ups
// from several threads at once.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "framework/gui/context/SBrushList.h"
#include "framework/gui/context/SBrushListOwned.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/context/SFontList.h"
#include "framework/gui/context/SFontListOwned.h"
#include "framework/gui/context/SPenList.h"
#include "framework/gui/context/SPenListOwned.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

VQ_PRIVATE_X_SERVER();

using namespace vorn::gui::context;

namespace {

// Xlib must be thread-safe before the first connection opens.
int const threadsReady [[maybe_unused]] = [] {
    // Runs while this file's constants are initialised, before any test body here can open a
    // display; the returned 0 only gives the constant a value.
    vorn::gui::InitThreads();
    return 0;
}();

// unique_ptr calls its deleter only for a non-null pointer, so a failed XOpenDisplay never reaches
// XCloseDisplay.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// GoogleTest builds a new fixture for each test, so no GC state carries over. Lists local to a
// test body are destroyed when it returns, before TearDown and before the display member closes
// the connection, so their fonts go while it is still open.
class ResourceLists : public testing::Test {
protected:
    void SetUp() override
    {
        display.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(display);
        // With an empty value mask the GC starts from the X defaults: solid lines, butt caps and
        // mitred joins. The CapNotLast and JoinRound expected later can therefore only come from a
        // pen.
        gc = XCreateGC(display.get(), DefaultRootWindow(display.get()), 0, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, hence the checks. The GC has to go
        // here because the connection closes later, with the fixture's members.
        if (display && gc) XFreeGC(display.get(), gc);
    }

    XGCValues Values()
    {
        XGCValues values{};
        // Only the fields named in the mask are filled, the rest stay zero. A test that reads
        // another attribute must add its bit here.
        XGetGCValues(display.get(), gc, GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &values);
        return values;
    }

    DisplayPtr display;
    GC gc = nullptr;
};

}  // namespace

TEST_F(ResourceLists, PensApplyLineAttributesAndColour)
{
    // Both pens go to the same GC in turn, so the second must also undo the first: width 3 back to
    // 0, and dashed back to solid.
    struct Case {
        SDrawPen pen;
        int lineStyle;
    } const cases[] = {{SDrawPen(0x123456, 3, true), LineOnOffDash}, {SDrawPen(0xabcdef, 0, false), LineSolid}};
    for (Case const& c : cases) {
        c.pen.ApplyTo(display.get(), gc);
        XGCValues const values = Values();
        EXPECT_EQ(values.line_width, c.pen.GetWidth());
        EXPECT_EQ(values.line_style, c.lineStyle);
        EXPECT_EQ(values.cap_style, CapNotLast);
        EXPECT_EQ(values.join_style, JoinRound);
        EXPECT_EQ(values.foreground, static_cast<unsigned long>(c.pen.GetColour()));
    }
}

TEST_F(ResourceLists, BrushesApplyAndMatchByTheirEffectiveColour)
{
    SBrushListOwned brushes;
    // A patterned brush's effective colour is its alternate colour, 0; it owns its bitmap.
    auto* patterned = new SDrawBrush(0x00ff00, 0, new SDrawBitmap());
    brushes.Append(patterned);
    EXPECT_EQ(patterned->GetEffectiveColour(), 0);
    patterned->ApplyTo(display.get(), gc);
    EXPECT_EQ(Values().foreground, 0u);

    // The patterned brush was built with 0x00ff00 too, but its effective colour is 0, so it is no
    // match and a solid brush is appended behind it.
    SDrawBrush* green = brushes.FindBrush(0x00ff00);
    EXPECT_NE(green, patterned);
    EXPECT_EQ(green->GetStyle(), SDrawBrush::STYLE_SOLID);
    EXPECT_EQ(green->GetBitmap(), nullptr);
    green->ApplyTo(display.get(), gc);
    EXPECT_EQ(Values().foreground, 0x00ff00u);
    // Colour 0 finds the patterned brush, so nothing is added and the count stays at two.
    EXPECT_EQ(brushes.FindBrush(0), patterned);
    EXPECT_EQ(brushes.GetCount(), 2);
}

TEST(ResourceListLookUp, FirstMatchWinsAndMissingOnesAreAppended)
{
    SPenListOwned pens;
    auto* wide = new SDrawPen(5, 3, true);
    pens.Append(wide);
    pens.Append(new SDrawPen(5, 1, false));
    // Pens are matched by colour alone: the wide dashed one is returned because it comes first,
    // although a plain pen of colour 5 follows it.
    EXPECT_EQ(pens.FindPen(5), wide);
    SDrawPen* created = pens.FindPen(6);
    // Two pens were appended by hand at 0 and 1, so the one made for the missing colour lands at
    // index 2.
    EXPECT_EQ(pens.Get(2), created);
    EXPECT_EQ(created->GetWidth(), 1);
    EXPECT_FALSE(created->IsDashed());
    EXPECT_EQ(pens.FindPen(6), created);
    EXPECT_EQ(pens.GetCount(), 3);
    EXPECT_EQ(pens.Get(3), nullptr);
    EXPECT_EQ(pens.Get(-1), nullptr);

    SBrushListOwned brushes;
    SDrawBrush* first = brushes.FindBrush(7);
    // Append takes a second brush of the same colour without complaint; the look-up still returns
    // the older one.
    brushes.Append(new SDrawBrush(7, -1, nullptr));
    EXPECT_EQ(brushes.FindBrush(7), first);
}

TEST_F(ResourceLists, FontLookUpTakesOnlyPlainFontsOfTheSize)
{
    SFontListOwned fonts(display.get());
    fonts.Append(new SDrawFont(10, true, false, false, nullptr, display.get()));
    fonts.Append(new SDrawFont(10, false, true, false, nullptr, display.get()));
    SDrawFont* plain = fonts.FindFont(10);
    // Bold and italic both have size 10, yet neither is taken: a third, plain font is appended.
    EXPECT_EQ(fonts.GetCount(), 3);
    EXPECT_FALSE(plain->IsBold());
    EXPECT_FALSE(plain->IsItalic());
    EXPECT_EQ(plain->GetDisplay(), display.get());
    EXPECT_EQ(fonts.FindFont(10), plain);
    // Two users of one list share its fonts.
    SFontList& firstUser = fonts;
    SFontList& secondUser = fonts;
    SDrawFont* eight = firstUser.FindFont(8);
    SDrawFont* fourteen = firstUser.FindFont(14);
    EXPECT_EQ(secondUser.FindFont(8), eight);
    EXPECT_EQ(secondUser.FindFont(14), fourteen);
    // Bold, italic and plain 10, plus one each of 8 and 14; the second user's look-ups added none.
    EXPECT_EQ(fonts.GetCount(), 5);
}

TEST_F(ResourceLists, OwningListsDeleteTheirElementsAndPlainListsDoNot)
{
    int const before = vqtest::ResourceCount(display.get(), "FONT");
    {
        SFontListOwned fonts(display.get());
        fonts.FindFont(8);
        fonts.FindFont(14);
        fonts.Append(nullptr);  // an empty slot is skipped
        SPenListOwned pens;
        pens.FindPen(1);
        pens.Append(nullptr);
        SBrushListOwned brushes;
        brushes.FindBrush(1);
        EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 2);
    }
    // Leaks and double deletes show in the sanitizer builds.
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before);

    // Declared outside the block so that they outlive the lists. A plain list leaves deletion to
    // its user, so each pointer can take sole ownership of what the look-up made.
    std::unique_ptr<SDrawFont> font;
    std::unique_ptr<SDrawPen> pen;
    std::unique_ptr<SDrawBrush> brush;
    {
        SFontList fonts(display.get());
        font.reset(fonts.FindFont(8));
        SPenList pens;
        pen.reset(pens.FindPen(2));
        SBrushList brushes;
        brush.reset(brushes.FindBrush(3));
    }
    // Still alive and usable after their plain lists went.
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 1);
    EXPECT_GT(font->GetAscent(), 0);
    EXPECT_EQ(pen->GetColour(), 2);
    EXPECT_EQ(brush->GetEffectiveColour(), 3);
}

TEST_F(ResourceLists, ThreadsLookingUpTogetherShareOneOfEach)
{
    int const before = vqtest::ResourceCount(display.get(), "FONT");
    SFontListOwned fonts(display.get());
    SPenListOwned pens;
    SBrushListOwned brushes;
    int const kThreads = 8;
    // A starting gate: each thread counts itself in and spins until the last has arrived, so that
    // the look-ups overlap as much as possible.
    std::atomic<int> waiting{kThreads};
    // Sized before any thread starts and never resized; each thread writes only its own entry, so
    // no lock is needed.
    std::vector<std::vector<void const*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest may be
        // references, since all threads are joined before those locals go.
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int size : {8, 14, 10})
                seen[t].push_back(fonts.FindFont(size));
            for (int colour : {1, 2, 3})
                seen[t].push_back(pens.FindPen(colour));
            for (int colour : {1, 2, 3})
                seen[t].push_back(brushes.FindBrush(colour));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every thread records nine pointers in the same order, so equal vectors mean that all were
    // given the same objects.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]) << t;
    EXPECT_EQ(fonts.GetCount(), 3);
    EXPECT_EQ(pens.GetCount(), 3);
    EXPECT_EQ(brushes.GetCount(), 3);
    // Fonts that lost a race were freed again.
    EXPECT_EQ(vqtest::ResourceCount(display.get(), "FONT"), before + 3);
}

TEST_F(ResourceLists, LookUpsDoNotWaitForAFontBeingLoaded)
{
    SFontListOwned fonts(display.get());
    // Made before the display is locked, so finding it again needs no loading.
    SDrawFont* existing = fonts.FindFont(10);
    // This thread holds the display, so a font being loaded has to wait for it.
    XLockDisplay(display.get());
    std::thread loader([&] { fonts.FindFont(12); });
    // Gives the loader time to miss size 12 and get as far as the blocked load.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Another look-up must still get through: the list's lock is not held while loading.
    auto lookUp = std::async(std::launch::async, [&] { return fonts.FindFont(10); });
    // The time limit turns a blocked look-up into a failed expectation instead of a hang.
    bool const done = lookUp.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Must come before the join: the loader needs the display to finish, so joining first would
    // deadlock.
    XUnlockDisplay(display.get());
    loader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(lookUp.get(), existing);
    EXPECT_EQ(fonts.GetCount(), 2);
}

// Last: a host display stays adopted for the rest of the process.
TEST(ResourceListDisplay, SharedFontsAreMadeOnTheLibraryConnection)
{
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    // Declared before the font made below, so that font is destroyed first and the connection
    // closes after it.
    DisplayPtr host(XOpenDisplay(nullptr));
    ASSERT_TRUE(host);
    vorn::gui::AdoptHostDisplay(host.get());
    ASSERT_EQ(vorn::gui::ActiveDisplay(), host.get());
    {
        // Built without a display, unlike the lists above. The block ends its life, and its
        // font's, before the library connection is closed.
        SFontListOwned fonts;
        EXPECT_EQ(fonts.FindFont(8)->GetDisplay(), vorn::gui::LibraryDisplay());
    }
    // A font made outside the shared lists goes to the active display.
    SDrawFont const own(8, false, false, false, nullptr);
    EXPECT_EQ(own.GetDisplay(), host.get());
    vorn::gui::CloseLibraryDisplay();
}
