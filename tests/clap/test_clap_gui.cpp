// The CLAP editor embedded in a host's window on a private X server, driven
// by real pointer input: clicks reach the host as gestures and the audio side
// as exactly one burst per press; host automation reaches the panel at the
// next timer tick; the gui comes and goes without leaving anything behind.
#include "ClapSession.h"
#include "ServerResources.h"
#include "XTestInput.h"
#include "XvfbServer.h"
#include "host/clap/ClapGui.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <deque>
#include <mutex>

VQ_PRIVATE_X_SERVER();
VQ_CLAP_LIBRARY_UNLOADED_FIRST();

namespace vqtest {
namespace {

using vqhost::clap::ClapFrame;
using vqhost::clap::ParamGesture;
using vqhost::clap::ParamValueEvent;

// Panel pixels of the buttons (the table of the panel).
struct Box {
    // Relative to the host's window, so one box serves both for aiming a click and for cutting out
    // pixels.
    int x, y, w, h;
};
constexpr Box kNotesButton{36, 20, 28, 16};
constexpr Box kSoundsButton{66, 20, 28, 16};
constexpr Box kPitchButton{96, 20, 28, 16};
constexpr Box kSendButton{30, 40, 100, 100};

// A host's audio thread that stays in processing and runs one block when asked.
class AudioSide {
public:
    explicit AudioSide(ClapInstance& instance) : instance(instance)
    {
        // Started in the body, when the lock, the queue and both flags already exist, since Loop
        // uses them at once.
        thread = std::thread([this] { Loop(); });
        // An empty task as a handshake: Loop takes tasks only after StartProcessing has returned,
        // so once this comes back the instance is processing.
        Run([] {});
    }
    ~AudioSide()
    {
        {
            // Set under the lock, so that the loop cannot miss it between testing its condition
            // and going to sleep. The loop then calls StopProcessing on its own thread before the
            // join returns. Tests declare the AudioSide after the GuiSession, so processing ends
            // before the gui closes and the instance goes.
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
    std::vector<ClapEvent> Block(InputList const& events = InputList())
    {
        std::vector<ClapEvent> out;
        // The lambda may write to locals by reference because Run returns only after the task has
        // finished. Assertions inside it run on the audio thread.
        Run([&] {
            // Qualified, because inside this class the plain name Block means the method.
            vqtest::Block block(128);
            EXPECT_EQ(block.Run(instance, events), CLAP_PROCESS_CONTINUE);
            out = block.output.Events();
        });
        return out;
    }

private:
    void Run(std::function<void()> work)
    {
        std::unique_lock<std::mutex> guard(lock);
        tasks.push_back(std::move(work));
        changed.notify_all();
        // Both halves are needed: the loop takes a task off the queue before running it, so an
        // empty queue alone would let the caller go on while the work is still under way.
        changed.wait(guard, [this] { return tasks.empty() && !busy; });
    }
    void Loop()
    {
        EXPECT_TRUE(instance.StartProcessing());
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return stopping || !tasks.empty(); });
            // Reached with an empty queue only when stopping is set, so tasks queued before the
            // stop are still run.
            if (tasks.empty()) break;
            std::function<void()> work = std::move(tasks.front());
            tasks.pop_front();
            // Set in the same locked stretch as the pop; a waiting Run therefore never sees an
            // empty queue and an idle loop before the work is done.
            busy = true;
            // The work runs without the lock, so a long block does not hold up a caller that wants
            // to queue a task or set the stop flag.
            guard.unlock();
            work();
            guard.lock();
            busy = false;
            // One condition variable serves both directions, the loop waiting for tasks and the
            // callers waiting for completion, so everyone is woken and tests their own condition.
            changed.notify_all();
        }
        guard.unlock();
        instance.StopProcessing();
    }
    ClapInstance& instance;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

// An activated instance with its editor open in a host window, plus a second X connection that
// looks at the pixels and drives the pointer. The instance is declared first and so destroyed
// last, after the frame; its destructor then checks for violations of the whole session.
// Construction returns when the panel has stopped changing, so a test can capture pixels straight
// away.
struct GuiSession {
    GuiSession() : frame(156, 172), look(XOpenDisplay(nullptr)), input(look)
    {
        EXPECT_TRUE(frame.Valid());
        EXPECT_TRUE(input.Available());
        EXPECT_TRUE(vqhost::clap::OpenGui(a.instance, frame));
        WaitPainted();
    }
    ~GuiSession()
    {
        // Closed here in the body, while the frame that holds the panel still exists; the members
        // go only afterwards.
        vqhost::clap::CloseGui(a.instance);
        EXPECT_EQ(a.instance.TimerCount(), 0) << "the editor's timer goes with it";
        XCloseDisplay(look);
    }
    void Pump(int ms) { vqhost::clap::Pump(a.instance, &frame, ms); }
    std::vector<uint8_t> Pixels(Box const& box)
    {
        XSync(look, False);
        // The image of the host's window takes in its child windows, which is how the plug-in's
        // panel gets into it.
        XImage* image = XGetImage(look, frame.Window(), box.x, box.y, static_cast<unsigned>(box.w),
                                  static_cast<unsigned>(box.h), AllPlanes, ZPixmap);
        std::vector<uint8_t> pixels;
        // A failed capture gives an empty vector, otherwise there are three bytes for each pixel,
        // row by row.
        if (!image) return pixels;
        for (int y = 0; y < box.h; ++y)
            for (int x = 0; x < box.w; ++x) {
                // The top byte is dropped: 0xFF102030 is stored as 0x10, 0x20, 0x30, so padding or
                // alpha bits cannot make two captures differ.
                unsigned long const p = XGetPixel(image, x, y);
                pixels.insert(pixels.end(),
                              {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
            }
        XDestroyImage(image);
        return pixels;
    }
    // Painted: the same pixels over a few ticks.
    void WaitPainted()
    {
        std::vector<uint8_t> last;
        // The first capture is compared with an empty vector and leaves steady at 0, so four equal
        // captures in a row are needed, about 120 ms of pumping. One differing capture starts the
        // count again. After 100 rounds, about 3 seconds, it returns in any case.
        for (int steady = 0, i = 0; steady < 3 && i < 100; ++i) {
            Pump(30);
            std::vector<uint8_t> now = Pixels({0, 0, 156, 172});
            steady = now == last ? steady + 1 : 0;
            last = std::move(now);
        }
    }
    void Click(Box const& box, int settleMs = 80)
    {
        // Aims at the middle of the box: the notes button at 36, 20 with 28 by 16 pixels is hit at
        // 50, 28. The pointer stays there afterwards, which matters to a later capture if the
        // control reacts to hovering.
        input.MoveTo(frame.Window(), box.x + box.w / 2, box.y + box.h / 2);
        input.Click(1);
        Pump(settleMs);
    }

    Active a;
    ClapFrame frame;
    Display* look;
    XTestInput input;
};

std::vector<ParamGesture::Kind> Kinds(std::vector<ParamGesture> const& gestures)
{
    // Drops ids and values, so that a test can compare the order of a gesture in one step and
    // check its values by index afterwards.
    std::vector<ParamGesture::Kind> kinds;
    for (ParamGesture const& g : gestures)
        kinds.push_back(g.kind);
    return kinds;
}

using K = ParamGesture::Kind;
// A press of the send button as the host sees it. The entry at index 2 switches the parameter on
// and the one at index 3 switches it off again, so the setting never stays on after a click.
std::vector<K> const kPanicGesture = {K::Begin, K::Value, K::Value, K::Value, K::End};

TEST(ClapGui, APanicClickIsAGestureAndExactlyOneBurstInTheNextBlock)
{
    GuiSession s;
    AudioSide audio(s.a.instance);
    // Shows that nothing was pending, so the burst found below can come only from the click.
    EXPECT_TRUE(MidiOf(audio.Block()).empty());
    s.Click(kSendButton);
    std::vector<ClapEvent> const out = audio.Block();
    // An untouched instance has notes and pitch on and sounds off: 16 messages B0 to BF with 7B
    // 00, then 16 messages E0 to EF with 00 40, 32 in all.
    EXPECT_EQ(MidiOf(out), ExpectedBurst(true, false, true));
    std::vector<ParamGesture> const gestures = s.a.instance.TakeGestures();
    EXPECT_EQ(Kinds(gestures), kPanicGesture);
    for (ParamGesture const& g : gestures)
        EXPECT_EQ(g.id, 3u);
    EXPECT_EQ(gestures[2].value, 1.0);
    EXPECT_EQ(gestures[3].value, 0.0) << "the send setting is left off";
    // The burst has been used up by the block before; a press must not repeat in later blocks.
    EXPECT_TRUE(MidiOf(audio.Block()).empty());
    EXPECT_EQ(s.a.instance.DirtyMarks(), 0) << "a press changes no saved state";
}

TEST(ClapGui, FastPressesEachGiveOneBurstInTheNextBlock)
{
    GuiSession s;
    AudioSide audio(s.a.instance);
    constexpr int kPresses = 4;
    // No block runs between the clicks, so the presses have to be counted, not merely remembered
    // as one flag. The single block afterwards must carry 4 times 32, that is 128 messages, burst
    // after burst.
    for (int i = 0; i < kPresses; ++i)
        s.Click(kSendButton, 30);
    s.Pump(60);
    std::vector<Bytes> expected;
    for (int i = 0; i < kPresses; ++i)
        for (Bytes const& b : ExpectedBurst(true, false, true))
            expected.push_back(b);
    EXPECT_EQ(MidiOf(audio.Block()), expected);
    // 4 presses of 5 entries each make 20, so no press is merged with its neighbour on the way to
    // the host either.
    EXPECT_EQ(s.a.instance.TakeGestures().size(), kPresses * kPanicGesture.size());
    EXPECT_TRUE(MidiOf(audio.Block()).empty());
}

TEST(ClapGui, AnOptionClickChangesTheSettingAndTheNextBurst)
{
    GuiSession s;
    AudioSide audio(s.a.instance);
    s.Click(kSoundsButton);
    // Gives the plug-in an output list to put the gesture in; in CLAP, parameter changes leave
    // through process or flush. The MIDI of this block is of no interest here.
    audio.Block();
    std::vector<ParamGesture> const gestures = s.a.instance.TakeGestures();
    ASSERT_EQ(Kinds(gestures), (std::vector<K>{K::Begin, K::Value, K::End}));
    EXPECT_EQ(gestures[1].id, 1u);
    EXPECT_EQ(gestures[1].value, 1.0);
    s.Click(kSendButton);
    // With sounds now on, the burst grows to 48 messages, and the sounds group stands between
    // notes and pitch.
    EXPECT_EQ(MidiOf(audio.Block()), ExpectedBurst(true, true, true));
}

TEST(ClapGui, WhileNotProcessingAClickIsFlushedAndItsBurstWaitsForTheFirstBlock)
{
    GuiSession s;
    // There is no AudioSide yet: the instance is activated but not processing, so no block can
    // carry the gesture out and the plug-in has to ask the host for a flush.
    s.Click(kSendButton);
    s.Pump(50);
    EXPECT_GE(s.a.instance.FlushRequests(), 1);
    EXPECT_EQ(Kinds(s.a.instance.TakeGestures()), kPanicGesture) << "gestures through the host's flush";
    // Processing starts only here. Neither the flush before it nor the start itself may lose the
    // waiting burst.
    AudioSide audio(s.a.instance);
    EXPECT_EQ(MidiOf(audio.Block()), ExpectedBurst(true, false, true));
}

// Each option's automation lights or darkens its own button.
TEST(ClapGui, HostAutomationReachesEachButtonAtTheNextTick)
{
    GuiSession s;
    AudioSide audio(s.a.instance);
    struct Option {
        clap_id id;
        Box button;
    };
    for (Option const& o : {Option{0, kNotesButton}, Option{1, kSoundsButton}, Option{2, kPitchButton}}) {
        SCOPED_TRACE(o.id);
        double initial = 0;
        // The flip is taken from the current value, since the options do not all start alike: one
        // that is on goes from 1 to 0, one that is off from 0 to 1.
        ASSERT_TRUE(s.a.instance.GetValue(o.id, initial));
        std::vector<uint8_t> const before = s.Pixels(o.button);
        InputList flip;
        flip.Add(ParamValueEvent(10, o.id, 1.0 - initial));
        audio.Block(flip);
        s.Pump(80);
        EXPECT_NE(s.Pixels(o.button), before);
        InputList back;
        back.Add(ParamValueEvent(0, o.id, initial));
        audio.Block(back);
        s.Pump(80);
        // Going back must restore the very same pixels, which shows that the button follows the
        // value and does not merely change on every event.
        EXPECT_EQ(s.Pixels(o.button), before);
    }
    EXPECT_TRUE(s.a.instance.TakeGestures().empty()) << "the host's own changes are not sent back";
}

// The popup of the further options: a right press opens it over the panel,
// a toggle is a gesture of its parameter, the host's automation shows in it,
// Escape closes it and the panel looks as before.
TEST(ClapGui, ThePopupsTogglesAreGesturesAndShowHostAutomation)
{
    GuiSession s;
    AudioSide audio(s.a.instance);
    // Rows are 16 pixels high, 19 apart and inset by 4, so the height is 4 + 3 * 19 + 16 + 4 = 81.
    // The two rows used here start at y = 60 + 4 + 19 = 83 and y = 60 + 4 + 57 = 121.
    constexpr Box kPopup{40, 60, 112, 81};
    constexpr Box kNoteOffs{kPopup.x + 4, kPopup.y + 4 + 19, 104, 16};
    constexpr Box kExpand{kPopup.x + 4, kPopup.y + 4 + 3 * 19, 104, 16};
    // The pointer is parked at this same point before both captures that are compared at the end,
    // so that hovering cannot make them differ.
    s.input.MoveTo(1200, 1000);
    s.Pump(60);
    std::vector<uint8_t> const closed = s.Pixels(kPopup);
    // The point 40, 60 lies inside the panic button and is also the corner at which the popup is
    // expected to open, so the boxes above depend on it.
    s.input.MoveTo(s.frame.Window(), kPopup.x, kPopup.y);
    s.input.Click(3);
    s.Pump(80);
    std::vector<uint8_t> const open = s.Pixels(kPopup);
    EXPECT_NE(open, closed) << "the popup shows";
    EXPECT_TRUE(s.a.instance.TakeGestures().empty()) << "a right press on the panic button changes nothing";

    s.Click(kNoteOffs);
    audio.Block();
    std::vector<ParamGesture> const gestures = s.a.instance.TakeGestures();
    ASSERT_EQ(Kinds(gestures), (std::vector<K>{K::Begin, K::Value, K::End}));
    EXPECT_EQ(gestures[1].id, 5u);
    EXPECT_EQ(gestures[1].value, 1.0);

    // Taken with the pointer resting on the other row, where it stays until the second capture;
    // only the host's event can change this row.
    std::vector<uint8_t> const off = s.Pixels(kExpand);
    InputList on;
    on.Add(ParamValueEvent(0, 7, 1.0));
    audio.Block(on);
    s.Pump(80);
    EXPECT_NE(s.Pixels(kExpand), off);
    EXPECT_TRUE(s.a.instance.TakeGestures().empty()) << "the host's own change is not sent back";

    s.input.MoveTo(1200, 1000);
    ASSERT_TRUE(s.input.TypeKey(XK_Escape));
    s.Pump(80);
    EXPECT_EQ(s.Pixels(kPopup), closed) << "closed, the panel looks as before";
}

TEST(ClapGui, StateLoadedWhileOpenShowsOnThePanel)
{
    GuiSession s;
    std::vector<uint8_t> const off = s.Pixels(kSoundsButton);
    std::vector<uint8_t> state;
    ASSERT_TRUE(s.a.instance.SaveState(state));
    // Patches the saved state in place, so its length and everything else stay as the plug-in
    // wrote them. The check below relies on this byte being the one behind the sounds button.
    state[51] = 1;
    ASSERT_TRUE(s.a.instance.LoadState(state));
    // No block is run in between: the panel has to pick up the loaded state from the timer ticks
    // alone.
    s.Pump(80);
    EXPECT_NE(s.Pixels(kSoundsButton), off);
}

Window FirstChild(Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window first = 0;
    // Children come in stacking order, so this is the bottom one. A window without children and a
    // failed query both give 0.
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) first = children[0];
    if (children) XFree(children);
    return first;
}

TEST(ClapGui, CreatedAndDestroyedAgainAndAgainLeavesNothingOnTheServer)
{
    GuiSession s;
    std::map<std::string, int> first;
    for (int i = 0; i < 8; ++i) {
        vqhost::clap::CloseGui(s.a.instance);
        EXPECT_EQ(FirstChild(s.look, s.frame.Window()), 0u) << "the panel left the host's window";
        ASSERT_TRUE(vqhost::clap::OpenGui(s.a.instance, s.frame));
        s.Pump(40);
        Window const panel = FirstChild(s.look, s.frame.Window());
        ASSERT_NE(panel, 0u);
        std::map<std::string, int> const now = ResourcesOf(s.look, panel);
        // Round 0 is left out, so that anything set up once by an early opening does not count as
        // a leak. Round 1 is the measure, and rounds 2 to 7 must match it exactly; a single
        // resource left behind per round would already show in round 2.
        if (i == 1) first = now;
        if (i > 1) {
            EXPECT_EQ(now, first) << "round " << i;
        }
    }
    // Hidden and shown again in the same window.
    clap_plugin_gui_t const* gui = s.a.instance.Gui();
    EXPECT_TRUE(gui->hide(s.a.instance.Plugin()));
    EXPECT_TRUE(gui->show(s.a.instance.Plugin()));
    s.Pump(40);
    EXPECT_TRUE(s.a.instance.Violations().empty());
}

TEST(ClapGui, AHostThatDestroysItsWindowFirstDoesNotLoseThePlugin)
{
    Active a;
    {
        // Lives only in this inner scope, so the window is destroyed while the gui is still open
        // in it. The instance is declared outside and outlasts both frames.
        ClapFrame frame(156, 172);
        ASSERT_TRUE(vqhost::clap::OpenGui(a.instance, frame));
        vqhost::clap::Pump(a.instance, &frame, 60);
    }
    // The frame and its connection are gone; the panel went with the frame.
    vqhost::clap::Pump(a.instance, nullptr, 60);
    // Closing has to work although the panel's window is already gone, and it must leave the
    // plug-in able to open in a new frame.
    vqhost::clap::CloseGui(a.instance);
    ClapFrame again(156, 172);
    EXPECT_TRUE(vqhost::clap::OpenGui(a.instance, again));
    vqhost::clap::Pump(a.instance, &again, 60);
    EXPECT_NE(FirstChild(again.Display(), again.Window()), 0u);
    vqhost::clap::CloseGui(a.instance);
}

// The tooltip windows on the root, mapped, by their name.
int OpenTooltips(Display* display)
{
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int open = 0;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        // Windows without a name are passed over. The name is copied before XFree, because the
        // server's string is gone after that.
        if (!XFetchName(display, children[i], &name) || !name) continue;
        std::string const text(name);
        XFree(name);
        XWindowAttributes a{};
        // The suffix is 10 characters long, so a name needs at least one more in front of it. The
        // size test comes first because size() - 10 would wrap around for shorter names.
        // IsViewable leaves out tooltip windows that exist but are not mapped.
        if (text.size() > 10 && text.compare(text.size() - 10, 10, " (Tooltip)") == 0 &&
            XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
            ++open;
    }
    if (children) XFree(children);
    return open;
}

// gui.hide closes an open tooltip in the same call, before any timer tick.
TEST(ClapGui, HideClosesAnOpenTooltipAtOnce)
{
    GuiSession s;
    s.Click({0, 0, 11, 11});  // the switch square: tooltips on
    // Away from the buttons first, so that the next move is a real entry into the sounds button.
    s.input.MoveTo(s.frame.Window(), 150, 160);
    s.Pump(60);
    s.input.MoveTo(s.frame.Window(), kSoundsButton.x + 10, kSoundsButton.y + 8);
    bool shown = false;
    // Waits up to about 3 seconds and stops as soon as exactly one tooltip is open, rather than
    // assuming a fixed delay.
    for (int i = 0; i < 100 && !shown; ++i) {
        s.Pump(30);
        shown = OpenTooltips(s.look) == 1;
    }
    ASSERT_TRUE(shown) << "a tooltip opens over the button";
    EXPECT_TRUE(s.a.instance.Gui()->hide(s.a.instance.Plugin()));
    // Nothing is pumped between hide and this count, so a tooltip that waited for a timer to close
    // it would still be found.
    EXPECT_EQ(OpenTooltips(s.look), 0) << "closed by hide itself";
    EXPECT_TRUE(s.a.instance.Gui()->show(s.a.instance.Plugin()));
    s.Pump(40);
}

// The window of one of the panel's controls, by the end of its name.
Window FindNamed(Display* display, Window window, std::string const& name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Searches depth first: each child's own name is tested before its descendants, and the first
    // match ends the search at every level. Comparing just the end lets names carry any prefix. A
    // failed query counts as not found.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* text = nullptr;
        if (XFetchName(display, children[i], &text) && text) {
            std::string const n(text);
            XFree(text);
            if (n.size() >= name.size() && n.compare(n.size() - name.size(), name.size(), name) == 0)
                found = children[i];
        }
        if (!found) found = FindNamed(display, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

// The editor's events per tick at most (clap/ClapEditor.h).
constexpr int ClapEditorLimit() { return 512; }

// A flood on the plug-in's connection keeps no timer tick for long: one tick
// takes at most its share of the events, the rest wait for the next ones.
TEST(ClapGui, OneTickDispatchesABoundedShareOfAFlood)
{
    GuiSession s;
    Window const button = FindNamed(s.look, s.frame.Window(), "Button: All Sounds Off");
    ASSERT_NE(button, 0u);
    // The mark count serves as the signal that the click was handled: the sounds option belongs to
    // the saved state, so switching it marks the state dirty, which a panic press does not.
    int const marks = s.a.instance.DirtyMarks();
    // Events sent with no mask go to the client that made the window: ours.
    Atom const flood = XInternAtom(s.look, "VQ_TEST_FLOOD", False);
    constexpr int kFlood = 4000;
    for (int i = 0; i < kFlood; ++i) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = button;
        event.xclient.message_type = flood;
        event.xclient.format = 32;
        XSendEvent(s.look, button, False, 0, &event);
    }
    // Then a real click on the button, behind the flood.
    s.input.MoveTo(s.frame.Window(), kSoundsButton.x + 10, kSoundsButton.y + 8);
    // The input was built on the same connection that sent the flood, so the server takes the
    // click after all of those events.
    s.input.Click(1);
    XSync(s.look, False);
    // Sleeps instead of calling Pump, because the ticks are counted by hand below and none may run
    // before that.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A tick takes at most a share of the queue: fewer ticks than the flood
    // has shares leave the click undone, however much time passes.
    int const shares = kFlood / ClapEditorLimit();
    // 4000 / 512 gives 7 shares, so 6 ticks run here. They dispatch at most 6 * 512 = 3072 events,
    // which leaves at least 928 ahead of the click.
    for (int tick = 0; tick < shares - 1; ++tick) {
        s.a.instance.RunTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(s.a.instance.DirtyMarks(), marks) << "the click waits behind the rest of the flood";
    // The bound of 100 ticks only keeps a click that never arrives from hanging the test; the loop
    // ends at the first new mark.
    for (int tick = 0; tick < 100 && s.a.instance.DirtyMarks() == marks; ++tick) {
        s.a.instance.RunTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(s.a.instance.DirtyMarks(), marks + 1) << "and comes a few ticks later";
}

TEST(ClapGui, OnlyEmbeddedX11IsOffered)
{
    Active a;
    clap_plugin_gui_t const* gui = a.instance.Gui();
    clap_plugin_t const* plugin = a.instance.Plugin();
    EXPECT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    // The size must be known before set_parent, since a host needs it to make its frame.
    EXPECT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(width, 156u);
    EXPECT_EQ(height, 172u);
    EXPECT_FALSE(gui->can_resize(plugin));
    // The size is fixed: asking for the current one succeeds, any other is refused as can_resize
    // announces.
    EXPECT_TRUE(gui->set_size(plugin, 156, 172));
    EXPECT_FALSE(gui->set_size(plugin, 300, 300));
    EXPECT_FALSE(gui->set_scale(plugin, 2.0));
    clap_window_t wrong{};
    wrong.api = CLAP_WINDOW_API_WIN32;
    EXPECT_FALSE(gui->set_parent(plugin, &wrong));
    EXPECT_FALSE(gui->set_parent(plugin, nullptr));
    // The timer comes with create and not with set_parent: both attempts above were refused, yet
    // it is there, and destroy must take it away.
    EXPECT_EQ(a.instance.TimerCount(), 1);
    gui->destroy(plugin);
    EXPECT_EQ(a.instance.TimerCount(), 0);
}

}  // namespace
}  // namespace vqtest
