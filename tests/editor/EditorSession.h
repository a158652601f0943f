// The plug-in as a host runs it, for the editor tests: the library loaded the
// way a host loads it, one instance with its audio blocks on the test's
// thread, its editor in a frame of the shared editor host (one style per
// session), and a connection of the test's own to look at the pixels and to
// press through XTest.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "GoldenImage.h"
#include "XTestInput.h"
#include "host/EditorHost.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/PluginLibrary.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace edtest {

// The panel's layout and colours as the user sees them (frame pixels, RGB).
struct ButtonPlace {
    char const* name;
    int x, y, width, height;
    unsigned long pressed;  // the button's colour while its value is 1
};
ButtonPlace const kNotes{"(VQNC) Button: All Notes Off", 36, 20, 28, 16, 0x00FFFF};
ButtonPlace const kSounds{"(VQNC) Button: All Sounds Off", 66, 20, 28, 16, 0xFF8000};
ButtonPlace const kPitch{"(VQNC) Button: Pitchbend Reset", 96, 20, 28, 16, 0x80FF00};
ButtonPlace const kSend{"(VQNC) Button: Send", 30, 40, 100, 100, 0xFFFF00};
unsigned long const kReleased = 0x000000;
unsigned long const kSwitchOff = 0x0000FF;
unsigned long const kSwitchOn = 0xFF0000;
int const kWidth = 156;
int const kHeight = 172;

char const* StyleName(vqhost::EditorStyle style);

// Loaded once for the test executable (the library's own connection then
// lives on the executable's private server).
vqhost::PluginLibrary& Library();
// Unloads it now (the next Library() loads it again).
void UnloadLibrary();

// Errors that reached the process's X error handler: with Xlib's default one
// they would have ended the host. Installed by the first session.
int XErrorsSeen();
void ExpectNoXErrors(int before);
// A window the host itself will still name after destroying it (its own error).
void ExpectGoneWindow(unsigned long window);

class EditorSession {
public:
    explicit EditorSession(vqhost::EditorStyle style, vqhost::HostOptions options = vqhost::HostOptions());
    ~EditorSession();
    EditorSession(EditorSession const&) = delete;
    EditorSession& operator=(EditorSession const&) = delete;

    vqhost::Instance& Plugin() { return *instance; }
    vqhost::Host& Recorder() { return instance->GetHost(); }
    vqhost::EditorHost& Frame() { return *host; }
    vqhost::EditorStyle Style() const { return style; }
    Display* Look() const { return look; }
    vqtest::XTestInput& Input() { return *input; }

    // effEditOpen on the host's editor thread, then waits until the panel is in
    // the frame and has taken the parameters (the first idle pass).
    ::testing::AssertionResult Open();
    void Close();
    // A new editor host (and so a new frame, and a new connection of the host),
    // the old one closed and gone first.
    void ReplaceHost();

    // One audio block on this thread; the MIDI the plug-in sent in it.
    std::vector<VstMidiEvent> RunBlock();

    // The frame's pixels (RGB) and one of them.
    vqtest::RgbImage FramePixels();
    unsigned long PixelAt(int x, int y);
    // Waits until the pixel shows rgb; false after a few seconds.
    bool WaitForPixel(int x, int y, unsigned long rgb);
    // What a button shows in its body now.
    unsigned long ButtonColour(ButtonPlace const& button) { return PixelAt(button.x + 4, button.y + 8); }
    bool WaitForButton(ButtonPlace const& button, unsigned long rgb)
    {
        return WaitForPixel(button.x + 4, button.y + 8, rgb);
    }

    // A real left click at frame pixel (x, y), then waits until the host's
    // editor thread dispatched what the click caused.
    void ClickAt(int x, int y);
    void Click(ButtonPlace const& button) { ClickAt(button.x + button.width / 2, button.y + button.height / 2); }
    void HoverAt(int x, int y);
    // Lets the editor thread (or, without a display, the next few effEditIdle
    // calls) dispatch what is pending.
    void Settle();

    // The window of one of the plug-in's controls in the frame, by its name.
    Window FindControl(std::string const& name);
    // The frame's first child (the panel), 0 when none.
    Window PanelWindow();

    // audioMasterAutomate calls so far for one parameter.
    std::vector<float> AutomatedValues(int32_t index);
    // Waits until at least count such calls for index arrived.
    bool WaitForAutomations(int32_t index, size_t count);

private:
    void PlaceFrame();

    vqhost::EditorStyle style;
    std::unique_ptr<vqhost::Instance> instance;
    std::unique_ptr<vqhost::EditorHost> host;
    Display* look = nullptr;
    std::unique_ptr<vqtest::XTestInput> input;
    int block = 0;
    std::vector<float> silence;
    std::vector<float> left;
    std::vector<float> right;
};

// One session per host style.
class EachHostStyle : public ::testing::TestWithParam<vqhost::EditorStyle> {};

}  // namespace edtest
