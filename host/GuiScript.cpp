/*
 * Drives one plug-in editor through a whole gui run on the calling thread: open, wait until the
 * picture settles, then screenshot, pointer actions, automation, reopening and a final wait. Run
 * chains Start and Play, and Play relies on Start having opened the editor and started the
 * automation clock. Every wait is a loop around the editor's Pump, so the editor stays alive while
 * the script waits. A signal sets one shared flag that the later loops poll, so an interrupted run
 * still reaches the closing steps.
 */
#include "host/GuiScript.h"

#include "host/CommandLine.h"
#include "host/GuiDisplay.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace vqhost {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kDefaultTailMs = 500;  // after the last scripted action
constexpr int kPaintTimeoutMs = 5000;
constexpr int kPaintPollMs = 30;
constexpr int kSettleMs = 150;  // after a pointer action, before the next
// Counts matches, not reads: a first picture that differs from the empty one leaves the count at
// 0, so four identical reads are needed, about 120 ms at the poll interval.
constexpr int kSteadyReads = 3;  // equal frame reads in a row that count as painted

// Written by the signal handler and never reset, so one interrupt ends every later loop that tests
// it.
std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted = true; }

// Needed because the audio thread prints its "set:" lines while the editor thread prints its own.
std::mutex printLock;

}  // namespace

void PrintLine(std::string const& line)
{
    std::lock_guard<std::mutex> guard(printLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void CatchInterrupts()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool LookOpened(GuiDisplay const& look)
{
    if (look.Valid()) return true;
    std::fprintf(stderr, "vqhost: cannot open the X display (DISPLAY is %s)\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "not set");
    return false;
}

GuiAutomationSchedule::GuiAutomationSchedule(std::vector<GuiAutomation> list) : automations(std::move(list))
{
    // PlayDue stops at the first entry that is not due yet, so the list must be in time order; the
    // stable sort keeps entries with equal times in the order given.
    std::stable_sort(automations.begin(), automations.end(),
                     [](GuiAutomation const& a, GuiAutomation const& b) { return a.timeMs < b.timeMs; });
}

// PlayDue takes 0 as "not started" and plays nothing until this store.
void GuiAutomationSchedule::Start() { startedAt.store(Clock::now().time_since_epoch().count()); }

void GuiAutomationSchedule::Announce(GuiAutomation const& a)
{
    char text[96];
    // Nine significant digits are enough to tell any two floats apart.
    std::snprintf(text, sizeof text, "set: index %d value %.9g", static_cast<int>(a.index),
                  static_cast<double>(a.value));
    PrintLine(text);
}

void GuiEditor::ReportScreenshotError(std::string const&, std::string const& error)
{
    if (error.empty())
        std::fprintf(stderr, "vqhost: cannot read the %s's pixels\n", noun.c_str());
    else
        std::fprintf(stderr, "vqhost: %s\n", error.c_str());
}

GuiScript::GuiScript(GuiOptions const& options, GuiEditor& editor, GuiDisplay& look, GuiAutomationSchedule& automation)
    : options(options), editor(editor), look(look), automation(automation)
{
}

int GuiScript::Run() { return Start() ? Play() : kExitNoDisplay; }

bool GuiScript::Start()
{
    if (!OpenAndWaitForPaint()) return false;
    // Started only after the paint wait, so slow opening does not eat into the automation times.
    automation.Start();
    int width = 0;
    int height = 0;
    editor.Size(width, height);
    PrintLine("editor: " + std::to_string(width) + " x " + std::to_string(height));
    return true;
}

int GuiScript::Play()
{
    // Keeps the last failure: a failed screenshot followed by a failed action ends as kExitUsage.
    // Neither stops the script.
    int status = kExitOk;
    if (!options.screenshot.empty() && !Screenshot()) status = kExitCannotWrite;
    for (GuiAction const& action : options.actions)
        if (!Act(action)) status = kExitUsage;
    while (!automation.Done() && !interrupted)
        editor.Pump(10);
    for (int i = 1; i <= options.closeReopen && !interrupted; ++i) {
        editor.Close();
        if (!OpenAndWaitForPaint()) {
            // Returns without Wait or Close; the other branch goes on to both, so such an editor's
            // Close must cope with a failed Open.
            if (editor.endWhenReopenFails) return kExitNoDisplay;
            status = kExitNoDisplay;
            break;
        }
        PrintLine("reopen: " + std::to_string(i));
    }
    Wait();
    editor.Close();
    return status;
}

// Painted: the editor's window is in the frame and the frame's pixels stayed
// the same over a few reads (the first idle pass included).
bool GuiScript::OpenAndWaitForPaint()
{
    if (!editor.Open()) return false;
    auto const deadline = Clock::now() + Milliseconds(kPaintTimeoutMs);
    RgbPicture last;
    int steady = 0;
    while (Clock::now() < deadline && steady < kSteadyReads) {
        editor.Pump(kPaintPollMs);
        editor.Sync();
        RgbPicture now;
        // A failed read leaves both the count and the last picture as they were.
        if (!look.HasMappedChild(editor.Frame()) || !look.ReadFrame(editor.Frame(), now)) continue;
        steady = now == last ? steady + 1 : 0;
        last = std::move(now);
    }
    // Running out of time is only reported; the script goes on with the editor as it is.
    if (steady < kSteadyReads)
        std::fprintf(stderr, "vqhost: the %s did not finish painting in time\n", editor.noun.c_str());
    return true;
}

bool GuiScript::Screenshot()
{
    RgbPicture picture;
    std::string error;
    editor.Sync();
    // When ReadFrame fails, WritePng is not called and error stays empty, which is how
    // ReportScreenshotError tells the two failures apart.
    if (!look.ReadFrame(editor.Frame(), picture) || !GuiDisplay::WritePng(options.screenshot, picture, error)) {
        editor.ReportScreenshotError(options.screenshot, error);
        return false;
    }
    PrintLine("screenshot: " + options.screenshot);
    return true;
}

bool GuiScript::Act(GuiAction const& action)
{
    if (!look.HasXTest()) {
        std::fprintf(stderr, "vqhost: the X server has no XTest extension: no pointer actions\n");
        return false;
    }
    int x = action.x;
    int y = action.y;
    std::string suffix;
    if (action.byName) {
        FrameBox box;
        if (!look.FindWindow(editor.Frame(), action.name, box)) {
            std::fprintf(stderr, "vqhost: no window named \"%s\" in the %s\n", action.name.c_str(),
                         editor.noun.c_str());
            return false;
        }
        // Aims at the middle of the window: x 40 and width 100 give 90.
        x = box.x + box.width / 2;
        y = box.y + box.height / 2;
        suffix = " " + box.name;
    }
    bool const click = action.kind == GuiAction::Kind::Click;
    bool const done = click ? look.Click(editor.Frame(), x, y) : look.MoveTo(editor.Frame(), x, y);
    if (!done) return false;
    PrintLine(std::string(click ? "click: " : "hover: ") + std::to_string(x) + "," + std::to_string(y) + suffix);
    editor.Pump(kSettleMs);
    editor.Sync();
    return true;
}

void GuiScript::Wait()
{
    if (options.Scripted()) {
        // A duration of 0 counts as given and closes at once; only a negative one falls back to
        // 500 ms.
        int const tail = options.durationMs >= 0 ? options.durationMs : kDefaultTailMs;
        auto const end = Clock::now() + Milliseconds(tail);
        while (Clock::now() < end && !interrupted && !editor.CloseRequested())
            editor.Pump(10);
        return;
    }
    std::fprintf(stderr, "vqhost: the %s is open; close its window (or press Ctrl+C) to end\n", editor.noun.c_str());
    while (!interrupted && !editor.CloseRequested())
        editor.Pump(20);
}

}  // namespace vqhost
