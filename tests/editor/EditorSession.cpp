/*
 * Runs one plug-in instance inside an editor host and lets a test drive it with real pointer
 * input, then check the pixels, MIDI and automation that result. The constructor loads the shared
 * library, sets up the instance and places an empty frame; Open() must succeed before pixels or
 * clicks mean anything. Input and pixel reads go through the session's own X connection while the
 * editor runs on the host's thread, so the helpers settle or poll instead of checking once. The
 * library, the X error count and the expected gone window are shared by all sessions in the
 * process.
 */
#include "EditorSession.h"

#include "tests/framework/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace edtest {
namespace {

// Both the block size announced to the plug-in and the length of the session's buffers; the two
// must stay equal, or ProcessReplacing runs past the vectors.
constexpr int kFrames = 256;
// A host's editor thread that stops answering fails the test here, with its
// reason, rather than at CTest's time-out.
constexpr int kWatchdogMs = 15000;

// Atomic because Xlib calls the handler on whichever thread is reading the failing connection,
// while tests read the count on their own.
std::atomic<int> xErrors{0};
XErrorHandler previousHandler = nullptr;
// Holds one window id at a time; 0 means that no error is expected.
std::atomic<unsigned long> expectedGone{0};

// Counts every error that reaches the process's handler (a real host would
// have ended there) and reports it, then lets the test go on.
int CountError(Display* display, XErrorEvent* error)
{
    // The test for 0 matters: expectedGone starts at 0, so without it an error that names no
    // resource would be swallowed.
    if (error->resourceid != 0 && error->resourceid == expectedGone.load()) return 0;
    ++xErrors;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << "X error reached the host: " << text << " (request " << static_cast<int>(error->request_code)
                  << ", resource 0x" << std::hex << error->resourceid << ")";
    return 0;
}

void InstallErrorCounter()
{
    // The handler belongs to the whole process, so the static's initialiser installs it once,
    // however many sessions are built.
    static bool const installed = [] {
        previousHandler = XSetErrorHandler(CountError);
        return true;
    }();
    (void)installed;
}

}  // namespace

char const* StyleName(vqhost::EditorStyle style)
{
    switch (style) {
    case vqhost::EditorStyle::Reparent:
        return "Reparent";
    case vqhost::EditorStyle::Child:
        return "Child";
    case vqhost::EditorStyle::NoDisplay:
        return "NoDisplay";
    case vqhost::EditorStyle::Counting:
        return "Counting";
    case vqhost::EditorStyle::Subtree:
        return "Subtree";
    }
    return "?";
}

// An empty pointer means not loaded, which is how Library() knows to load again after
// UnloadLibrary().
std::unique_ptr<vqhost::PluginLibrary>& LoadedLibrary()
{
    static std::unique_ptr<vqhost::PluginLibrary> library;
    return library;
}

// Unloads the library after the last test, while the private X server still
// runs (the server goes with the executable's static objects).
class UnloadAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { LoadedLibrary().reset(); }
};

vqhost::PluginLibrary& Library()
{
    std::unique_ptr<vqhost::PluginLibrary>& library = LoadedLibrary();
    if (!library) {
        std::string error;
        library = vqhost::PluginLibrary::Open(VQ_PLUGIN_PATH, error);
        if (!library) {
            std::fprintf(stderr, "cannot load %s: %s\n", VQ_PLUGIN_PATH, error.c_str());
            std::abort();
        }
        // A reload passes here again; the static keeps it from registering a second environment.
        // googletest owns and deletes the one it is given.
        static bool const registered = [] {
            ::testing::AddGlobalTestEnvironment(new UnloadAtTheEnd);
            return true;
        }();
        (void)registered;
    }
    return *library;
}

// References that Library() returned earlier dangle after this, so end the sessions first.
void UnloadLibrary() { LoadedLibrary().reset(); }

int XErrorsSeen() { return xErrors.load(); }

void ExpectGoneWindow(unsigned long window) { expectedGone = window; }

void ExpectNoXErrors(int before) { EXPECT_EQ(XErrorsSeen(), before) << "X errors would have ended the host"; }

// A refused plug-in or a missing frame does not throw here; Open() reports it. The display must be
// open before the input object and PlaceFrame() use it.
EditorSession::EditorSession(vqhost::EditorStyle style, vqhost::HostOptions options)
    : style(style), silence(kFrames, 0.0f), left(kFrames, 0.0f), right(kFrames, 0.0f)
{
    Library();
    InstallErrorCounter();
    instance = std::make_unique<vqhost::Instance>(Library(), options);
    if (instance->Valid()) {
        Recorder().SetBlock(-1);
        instance->Open();
        instance->SetSampleRate(44100.0f);
        instance->SetBlockSize(kFrames);
        instance->Resume();
    }
    look = XOpenDisplay(nullptr);
    input = std::make_unique<vqtest::XTestInput>(look);
    host = std::make_unique<vqhost::EditorHost>(style, kWidth, kHeight);
    host->SetWatchdog(kWatchdogMs);
    PlaceFrame();
}

// Away from the screen's edges, so that tooltips have room on every side
// (there is no window manager to place it).
void EditorSession::PlaceFrame()
{
    if (!host->Valid()) return;
    XMoveWindow(look, host->GetFrame(), 300, 300);
    // Waits until the server has carried out the move, since requests on the host's connection are
    // not ordered with ours.
    XSync(look, False);
}

// The order matters: the host and its editor go while the instance still exists, and the input
// object goes before the connection it was given.
EditorSession::~EditorSession()
{
    host.reset();
    if (instance) {
        instance->Suspend();
        instance.reset();
    }
    input.reset();
    if (look) XCloseDisplay(look);
}

::testing::AssertionResult EditorSession::Open()
{
    if (!instance->Valid()) return ::testing::AssertionFailure() << "the plug-in refused";
    if (!host->Valid()) return ::testing::AssertionFailure() << "no editor host";
    if (!host->Open(vqhost::InstanceEditor(*instance))) return ::testing::AssertionFailure() << "effEditOpen failed";
    // Until the first idle pass the option buttons may show anything (released,
    // or what they showed before a close): it brings them in line with the
    // parameters.
    ButtonPlace const* const options[] = {&kNotes, &kSounds, &kPitch};
    bool const painted = WaitUntil([&] {
        Settle();
        if (PanelWindow() == 0) return false;
        for (int i = 0; i < 3; ++i) {
            // Parameter i belongs to options[i]: with parameter 0 at 1.0 the first button must
            // show 0x00FFFF, at 0.0 it must show black.
            unsigned long const wanted = instance->GetParameter(i) >= 0.5f ? options[i]->pressed : kReleased;
            if (ButtonColour(*options[i]) != wanted) return false;
        }
        return true;
    });
    if (!painted) return ::testing::AssertionFailure() << "the panel never showed the parameters";
    return ::testing::AssertionSuccess();
}

void EditorSession::Close() { host->Close(); }

// The instance and its recorded events survive. The watchdog and the position belong to the old
// host, so both are set again; the editor stays closed until Open().
void EditorSession::ReplaceHost()
{
    host.reset();
    host = std::make_unique<vqhost::EditorHost>(style, kWidth, kHeight);
    host->SetWatchdog(kWatchdogMs);
    PlaceFrame();
}

std::vector<VstMidiEvent> EditorSession::RunBlock()
{
    Recorder().SetBlock(block);
    // The recorder keeps the MIDI of all blocks, so its size before the call marks where this
    // block's events begin.
    size_t const before = Recorder().ReceivedMidi().size();
    float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {left.data(), right.data()};
    instance->ProcessReplacing(in, out, kFrames);
    std::vector<VstMidiEvent> sent;
    for (vqhost::ReceivedEvent const& e : Recorder().ReceivedMidiFrom(before))
        sent.push_back(e.event);
    ++block;
    return sent;
}

vqtest::RgbImage EditorSession::FramePixels()
{
    XSync(look, False);
    return vqtest::ReadDrawable(look, host->GetFrame(), 0, 0, kWidth, kHeight);
}

unsigned long EditorSession::PixelAt(int x, int y)
{
    XSync(look, False);
    vqtest::RgbImage const one = vqtest::ReadDrawable(look, host->GetFrame(), x, y, 1, 1);
    // A failed read gives a value no 24-bit colour can equal; 0 would pass for a released button.
    return one.width == 1 ? one.At(0, 0) : 0xFFFFFFFFul;
}

bool EditorSession::WaitForPixel(int x, int y, unsigned long rgb)
{
    return WaitUntil([&] {
        if (PixelAt(x, y) == rgb) return true;
        Settle();
        return false;
    });
}

void EditorSession::Settle()
{
    if (style == vqhost::EditorStyle::NoDisplay && host->IsOpen()) {
        // Our events wait on the plug-in's own connection for effEditIdle
        // (which the host only calls while the editor is open).
        long const idles = host->IdleCalls();
        // Two calls, because the first to be counted may have begun before our events arrived.
        // From a count of 7 it waits for 9, so at least one whole call lies in between.
        WaitUntil([&] { return host->IdleCalls() >= idles + 2; });
    } else {
        host->Flush();
    }
}

void EditorSession::ClickAt(int x, int y)
{
    input->MoveTo(host->GetFrame(), x, y);
    input->Click(1);
    Settle();
}

void EditorSession::HoverAt(int x, int y)
{
    input->MoveTo(host->GetFrame(), x, y);
    Settle();
}

Window EditorSession::PanelWindow()
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(look, False);
    if (!XQueryTree(look, host->GetFrame(), &root, &parent, &children, &count)) return 0;
    // XQueryTree lists children from the bottom of the stack up, so this is the lowest one.
    Window const first = count > 0 ? children[0] : 0;
    if (children) XFree(children);
    return first;
}

// Searches the panel's direct children for an exact name and returns the first match, or 0 if
// there is no panel or no match.
Window EditorSession::FindControl(std::string const& name)
{
    Window const panel = PanelWindow();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!panel || !XQueryTree(look, panel, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* text = nullptr;
        if (XFetchName(look, children[i], &text) && text) {
            if (name == text) found = children[i];
            XFree(text);
        }
    }
    if (children) XFree(children);
    return found;
}

std::vector<float> EditorSession::AutomatedValues(int32_t index)
{
    std::vector<float> values;
    for (vqhost::AutomationRecord const& record : Recorder().Automations())
        if (record.index == index) values.push_back(record.value);
    return values;
}

// The count is a total since the instance was made, not since this call or the last Open(). Forty
// presses in turn on three buttons give index 0 fourteen. More than count also passes, so an exact
// number needs its own check.
bool EditorSession::WaitForAutomations(int32_t index, size_t count)
{
    return WaitUntil([&] { return AutomatedValues(index).size() >= count; });
}

}  // namespace edtest
