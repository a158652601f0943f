// Window creation as the server sees it: the three paths, their attributes and
// event masks, the window-manager properties and hints, the binding
// properties, and creation inside a foreign window that is gone.
#include <gtest/gtest.h>

#include "XvfbServer.h"
#include "framework/gui/windows/SAtomCache.h"
#include "framework/gui/windows/SControlRegistry.h"
#include "framework/gui/windows/SEventTrampoline.h"
#include "tests/gui/WindowTestSupport.h"

#include <X11/Xatom.h>

#include <memory>

// Creates windows of different styles, parents and sizes and compares what the server reports
// about them with what the controls themselves say. Most reads go through a second connection, so
// the library's connection is synced first; its requests might otherwise still sit in the buffer.
// Two tests depend on atoms that must not exist yet. Atoms outlive the windows that used them, so
// these tests skip themselves when an earlier one has already created what they need to be absent.
VQ_PRIVATE_X_SERVER();

namespace {

using vorn::gui::SControl;
using vorn::gui::SWindow;
using namespace vorn::gui;
using wintest::Library;
using wintest::Observer;
using wintest::ReadProperty;

// Library() is called for its effect, so that the connection is there before the constructor runs.
// Unless told otherwise the window sits at 10,20 with 120 by 80, the numbers the attribute checks
// expect.
std::unique_ptr<SWindow> Make(int style, SControl* parent = nullptr, int foreign = 0, char const* name = "vq test",
                              int width = 120, int height = 80)
{
    Library();
    return std::make_unique<SWindow>(nullptr, parent, 7, name, style, 10, 20, width, height, foreign, false);
}

// your_event_mask in the result is the selection of the connection that asks, so a check of the
// library's own mask has to pass the library's display.
XWindowAttributes AttributesOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return attributes;
}

// Runs first, on a server where nobody has interned the atoms yet.
TEST(WindowCreation, ProtocolsAndDecorationHintsOnlyWhenTheirAtomsExist)
{
    Display* observer = Observer();
    char const* hints[] = {"_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_NET_WM_WINDOW_TYPE",
                           "WM_DELETE_WINDOW"};
    // Asking with True only looks an atom up and does not create it, so the test does not spoil
    // its own starting condition.
    for (char const* name : hints)
        if (XInternAtom(observer, name, True) != None) GTEST_SKIP() << name << " exists already";

    auto bare = Make(STYLE_TOPLEVEL);
    ASSERT_NE(bare->GetWindow(), 0u);
    XSync(Library(), False);
    EXPECT_EQ(bare->GetDeleteAtom(), 0u);
    EXPECT_FALSE(ReadProperty(observer, bare->GetWindow(), "WM_PROTOCOLS").exists);
    // Creating the window must not have interned the names either: a look-up that created them
    // would make every later window believe they are supported.
    for (char const* name : hints)
        EXPECT_EQ(XInternAtom(observer, name, True), None) << name;

    // The names now come into being through the other client. The next window has to notice them,
    // so the earlier misses must not have been remembered.
    for (char const* name : hints)
        wintest::AtomOf(observer, name);
    XSync(observer, False);
    auto hinted = Make(STYLE_TOPLEVEL);
    XSync(Library(), False);
    Window const w = hinted->GetWindow();
    Atom const deleteWindow = XInternAtom(observer, "WM_DELETE_WINDOW", True);
    EXPECT_EQ(hinted->GetDeleteAtom(), deleteWindow);
    EXPECT_EQ(ReadProperty(observer, w, "WM_PROTOCOLS").items, std::vector<long>{static_cast<long>(deleteWindow)});

    auto motif = ReadProperty(observer, w, "_MOTIF_WM_HINTS");
    EXPECT_EQ(motif.type, XInternAtom(observer, "_MOTIF_WM_HINTS", True));
    EXPECT_EQ(motif.items, (std::vector<long>{2, 0, 0, 0}));
    EXPECT_EQ(ReadProperty(observer, w, "_WIN_HINTS").items, std::vector<long>{0});
    EXPECT_EQ(ReadProperty(observer, w, "KWM_WIN_DECORATION").items, std::vector<long>{2});
    auto type = ReadProperty(observer, w, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(type.type, XA_ATOM);
    // Neither window-type atom exists on this server: both are written as 0.
    EXPECT_EQ(type.items, (std::vector<long>{0, 0}));

    // A decorated window carries none of the four hints.
    auto decorated = Make(STYLE_TOPLEVEL | STYLE_DECORATED);
    XSync(Library(), False);
    for (char const* name : {"_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_NET_WM_WINDOW_TYPE"})
        EXPECT_FALSE(ReadProperty(observer, decorated->GetWindow(), name).exists) << name;
}

// One row of the table: style goes in, and the fields after it are what the server must then
// report.
struct PathCase {
    char const* what;
    int style;
    bool overrideRedirect;
    int border;
    long eventMask;  // this client's selection on the window
    bool saveUnder;
    bool managed;  // WM_NAME, protocols
    bool sizeHints;
};

class CreationPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(CreationPaths, AttributesMasksAndProperties)
{
    PathCase const& c = GetParam();
    auto control = Make(c.style);
    Window const w = control->GetWindow();
    ASSERT_NE(w, 0u);
    Display* library = Library();
    Display* observer = Observer();
    XSync(library, False);

    XWindowAttributes const mine = AttributesOf(library, w);
    EXPECT_EQ(mine.your_event_mask, c.eventMask);
    EXPECT_EQ(mine.override_redirect, c.overrideRedirect ? True : False);
    EXPECT_EQ(mine.border_width, c.border);
    EXPECT_EQ(mine.save_under, c.saveUnder ? True : False);
    // Creation alone does not map the window; Show has not been called, and the control's own
    // visible state must agree.
    EXPECT_EQ(mine.map_state, IsUnmapped);
    EXPECT_EQ(mine.x, 10);
    EXPECT_EQ(mine.y, 20);
    EXPECT_EQ(mine.width, 120);
    EXPECT_EQ(mine.height, 80);
    // Events in this mask that no client selects on the window stop there instead of passing on to
    // its ancestors.
    if (c.style & STYLE_TOPLEVEL) {
        EXPECT_EQ(mine.do_not_propagate_mask, 0x200F);
    }
    EXPECT_FALSE(control->HasState(STATE_VISIBLE));
    // Make was given neither a parent nor a foreign window, so even the "child" style ends up
    // directly under the root.
    EXPECT_EQ(wintest::ParentOf(observer, w), DefaultRootWindow(observer));

    auto title = ReadProperty(observer, w, "WM_NAME");
    EXPECT_EQ(title.exists, c.managed);
    if (c.managed) {
        EXPECT_EQ(title.type, XA_STRING);
        EXPECT_EQ(title.text, "vq test");
        EXPECT_EQ(ReadProperty(observer, w, "WM_ICON_NAME").text, "vq test");
    }
    auto normal = ReadProperty(observer, w, "WM_NORMAL_HINTS");
    ASSERT_EQ(normal.exists, c.sizeHints);
    if (c.sizeHints) {
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(observer, w, &hints, &supplied));
        EXPECT_EQ(hints.flags, 0x78);
        EXPECT_EQ(hints.width, 120);
        EXPECT_EQ(hints.height, 80);
        // Equal minimum and maximum sizes fix the window at 120 by 80. The resizable row
        // accordingly expects no WM_NORMAL_HINTS at all.
        EXPECT_EQ(hints.min_width, 120);
        EXPECT_EQ(hints.min_height, 80);
        EXPECT_EQ(hints.max_width, 120);
        EXPECT_EQ(hints.max_height, 80);
        EXPECT_EQ(hints.width_inc, 0);
        EXPECT_EQ(hints.height_inc, 0);
    }
}

constexpr long kAllEvents = 0x0163A07F;
// A subset of kAllEvents: 0x228000 is 0x200000 + 0x20000 + 0x8000, and each of these bits is set
// there too.
constexpr long kReduced = 0x00228000;

// The rows show how the flags combine: STYLE_DECORATED turns override-redirect off and brings a
// border of 3, a toplevel gets the reduced mask unless STYLE_ALL_EVENTS is set, and style 0 alone
// has no title.
INSTANTIATE_TEST_SUITE_P(
    Paths, CreationPaths,
    ::testing::Values(
        PathCase{"child", 0, true, 0, kAllEvents, false, false, false},
        PathCase{"popup", STYLE_POPUP, true, 0, kAllEvents, true, true, true},
        PathCase{"popup decorated", STYLE_POPUP | STYLE_DECORATED, false, 3, kAllEvents, true, true, true},
        PathCase{"toplevel", STYLE_TOPLEVEL, true, 0, kReduced, true, true, true},
        PathCase{"toplevel all events", STYLE_TOPLEVEL | STYLE_ALL_EVENTS, true, 0, kAllEvents, true, true, true},
        PathCase{"toplevel resizable", STYLE_TOPLEVEL | STYLE_RESIZABLE, true, 0, kReduced, true, true, false},
        PathCase{"toplevel decorated", STYLE_TOPLEVEL | STYLE_DECORATED, false, 3, kReduced, true, true, true}),
    [](auto const& info) {
        std::string name = info.param.what;
        // Test names take letters, digits and underscores, and only spaces are replaced here, so a
        // new row's name must not contain other punctuation.
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(WindowCreation, ParentsOfTheThreePaths)
{
    Display* observer = Observer();
    auto outer = Make(0);
    Window const foreign = outer->GetWindow();
    // The first four rows supply either a parent control or a foreign window, and both lead to the
    // same X window. The last two supply both and still expect the root, so the style wins over
    // either.
    struct Case {
        int style;
        bool withParent;
        int foreignParent;
        Window expected;
    } const cases[] = {
        {0, true, 0, foreign},
        {0, false, static_cast<int>(foreign), foreign},
        {STYLE_TOPLEVEL, true, 0, foreign},
        {STYLE_TOPLEVEL, false, static_cast<int>(foreign), foreign},
        {STYLE_TOPLEVEL | STYLE_ROOT_PARENT, true, static_cast<int>(foreign), DefaultRootWindow(observer)},
        {STYLE_POPUP, true, static_cast<int>(foreign), DefaultRootWindow(observer)},
    };
    for (Case const& c : cases) {
        // The control lives for one pass of the loop and is destroyed before outer, its possible
        // parent.
        auto control = Make(c.style, c.withParent ? outer.get() : nullptr, c.foreignParent);
        XSync(Library(), False);
        EXPECT_EQ(wintest::ParentOf(observer, control->GetWindow()), c.expected) << "style " << c.style;
        EXPECT_EQ(control->GetXParent(), c.expected);
    }
}

TEST(WindowCreation, BindingPropertiesNameTheControlAndTheProcedure)
{
    auto control = Make(0);
    Display* observer = Observer();
    XSync(Library(), False);
    Window const w = control->GetWindow();

    auto binding = ReadProperty(observer, w, "_VORNWND");
    EXPECT_EQ(binding.type, XInternAtom(observer, "_VORNWND", True));
    EXPECT_EQ(binding.format, 32);
    ASSERT_EQ(binding.items.size(), 1u);
    EXPECT_EQ(static_cast<unsigned long>(binding.items[0]), control->GetBindingValue());
    // A format 32 property carries 32 bits per item, too few for a 64-bit pointer, so there the
    // value is a key; with 32-bit pointers it is the control's address.
    if (sizeof(void*) > 4) {
        // A small key, not an address: it survives a host's sign extension.
        EXPECT_GT(binding.items[0], 0);
        // Bit 31 must stay clear: 0x80000000 read as a signed 32-bit number turns negative, while
        // anything below it reads the same either way.
        EXPECT_LT(binding.items[0], 0x80000000L);
    } else {
        EXPECT_EQ(static_cast<unsigned long>(binding.items[0]), reinterpret_cast<unsigned long>(control.get()));
    }
    EXPECT_EQ(SControlRegistry::Find(Library(), w), control.get());

    auto procedure = ReadProperty(observer, w, "_XEventProc");
    EXPECT_EQ(procedure.type, XInternAtom(observer, "_XEventProc", True));
    EXPECT_EQ(procedure.format, 32);
    // Only 32 bits of the address travel in the property, so on a 64-bit build this equality also
    // demands that Address() fits in a signed 32-bit number.
    EXPECT_EQ(procedure.items, std::vector<long>{static_cast<long>(SEventTrampoline::Address())});
}

TEST(WindowCreation, NameLongerThanOneBlockIsKeptWhole)
{
    // At 55 characters, a copy cut off at 32 would show up both in the label and in WM_NAME.
    char const* name = "a window name that is well beyond thirty-two characters";
    auto control = Make(STYLE_TOPLEVEL, nullptr, 0, name);
    XSync(Library(), False);
    EXPECT_STREQ(control->GetLabel()->GetText(), name);
    EXPECT_EQ(ReadProperty(Observer(), control->GetWindow(), "WM_NAME").text, name);
}

TEST(WindowCreation, EmptyAndHugeSizesKeepTheirValuesButTheWireGetsAValidSize)
{
    // X refuses a window with a zero side, so the server gets 1 by 1 while the control goes on
    // reporting the empty size it was given.
    auto empty = Make(STYLE_TOPLEVEL, nullptr, 0, "empty", 0, 0);
    auto huge = Make(0, nullptr, 0, "huge", 100000, -5);
    XSync(Library(), False);
    XWindowAttributes a = AttributesOf(Library(), empty->GetWindow());
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.height, 1);
    EXPECT_EQ(empty->GetClient(), (SControl::Rect{0, 0, 0, 0}));
    a = AttributesOf(Library(), huge->GetWindow());
    EXPECT_EQ(a.width, 32767);
    EXPECT_EQ(a.height, 1);
    // The rectangle keeps the requested numbers: 10 + 100000 gives 100010 and 20 - 5 gives 15,
    // although the server was sent 32767 by 1.
    EXPECT_EQ(huge->GetPosition(), (SControl::Rect{10, 20, 100010, 15}));

    // Only 15 can be added to 0x7FFFFFF0 before an int overflows, so a width of 100 must stop at
    // 0x7FFFFFFF and not wrap to a negative right edge.
    auto far = std::make_unique<SWindow>(nullptr, nullptr, 1, "far", 0, 0x7FFFFFF0, 0, 100, 10, 0, false);
    EXPECT_EQ(far->GetPosition().right, 0x7FFFFFFF);
}

TEST(WindowCreation, InsideAForeignWindowThatIsGone)
{
    Display* observer = Observer();
    Window gone = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(observer, gone);
    // The sync makes sure the window is gone before the library, on its own connection, tries to
    // create a child in it.
    XSync(observer, False);

    testing::internal::CaptureStderr();
    auto control = Make(0, nullptr, static_cast<int>(gone));
    // X reports errors asynchronously. The message is in the capture, and the window already 0,
    // only if the constructor waits for the server's answer before it returns.
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(control->GetWindow(), 0u);
    EXPECT_EQ(control->GetDisplay(), nullptr);
    EXPECT_NE(errors.find("XError Message: BadWindow"), std::string::npos) << errors;
    // Requests on the control do nothing rather than failing on the server.
    control->Show();
    control->Move(3, 3);
    control->SetSize(5, 5);
    control->Refresh();
    // Brings back any error the four calls may have caused while the control is still alive.
    XSync(Library(), False);
}

// Absent decoration atoms are asked once for the windows of a batch (an
// editor's open), and afresh after it: one created meanwhile is then used.
TEST(WindowCreation, AnAtomCreatedAfterABatchIsUsed)
{
    Display* observer = Observer();
    if (XInternAtom(observer, "_NET_WM_WINDOW_TYPE_NORMAL", True) != None) GTEST_SKIP() << "exists already";
    // The property's own atom has to exist, or no hint would be written and there would be nothing
    // to read; only the atom for its value is absent.
    wintest::AtomOf(observer, "_NET_WM_WINDOW_TYPE");
    XSync(observer, False);
    auto typeOf = [&](SWindow const& window) {
        XSync(Library(), False);
        return ReadProperty(observer, window.GetWindow(), "_NET_WM_WINDOW_TYPE").items;
    };
    {
        // The batch ends with this block. Both windows are declared after it and so are destroyed
        // before it.
        SAtomCache::DecorationBatch const batch;
        auto first = Make(STYLE_TOPLEVEL);
        auto second = Make(STYLE_TOPLEVEL);
        ASSERT_EQ(typeOf(*first).size(), 2u);
        // The absent atom is written as 0 in the second item, and the second window of the batch
        // must get the same pair.
        EXPECT_EQ(typeOf(*first)[1], 0);
        EXPECT_EQ(typeOf(*second), typeOf(*first));
    }
    Atom const normal = wintest::AtomOf(observer, "_NET_WM_WINDOW_TYPE_NORMAL");
    XSync(observer, False);
    auto later = Make(STYLE_TOPLEVEL);
    ASSERT_EQ(typeOf(*later).size(), 2u);
    // Had the miss been remembered beyond the batch, this item would still be 0.
    EXPECT_EQ(typeOf(*later)[1], static_cast<long>(normal));
}

}  // namespace
