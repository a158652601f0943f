// The part of a `gui` command that is the same for every plug-in format: the
// wait for the editor's first paint, the screenshot, the pointer actions
// through XTest, the wait for the automation, closing and reopening, then the
// tail (or the wait for a person to close the window), each reported on
// stdout; and the audio thread's timing and automation schedule. How a format
// opens, closes and keeps its editor alive on this thread comes in a GuiEditor.
#pragma once

#include "host/GuiOptions.h"
#include "host/Runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vqhost {

class GuiDisplay;

// One line on stdout, whole and flushed at once, from any thread.
void PrintLine(std::string const& line);

// From here on Ctrl+C and SIGTERM end the run instead of the process.
void CatchInterrupts();

// The looking connection's state: false, with the reason on stderr, when it
// could not be opened.
bool LookOpened(GuiDisplay const& look);

// The command line's automation: sorted by time, handed out on the audio
// thread once its time after the editor's first paint has come.
class GuiAutomationSchedule {
public:
    explicit GuiAutomationSchedule(std::vector<GuiAutomation> automations);

    // Editor thread: the first paint; the times count from now.
    void Start();
    bool Done() const { return next.load() >= automations.size(); }

    // Audio thread: play(automation) for each one due, after its "set:" line.
    template <typename Play>
    void PlayDue(Play&& play)
    {
        long long const started = startedAt.load();
        if (started == 0) return;
        auto const since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch() -
                                                                                 Clock::duration(started));
        size_t due = next.load();
        for (; due < automations.size() && automations[due].timeMs <= since.count(); ++due) {
            Announce(automations[due]);
            play(automations[due]);
        }
        next.store(due);
    }

private:
    using Clock = std::chrono::steady_clock;

    static void Announce(GuiAutomation const& automation);

    std::vector<GuiAutomation> automations;
    std::atomic<size_t> next{0};
    std::atomic<long long> startedAt{0};
};

// The host's audio thread of a gui run. Declared after everything its body
// uses, so that it is joined before they go.
class RealTimeThread {
public:
    RealTimeThread() = default;
    ~RealTimeThread() { Stop(); }
    RealTimeThread(RealTimeThread const&) = delete;
    RealTimeThread& operator=(RealTimeThread const&) = delete;

    void Start(std::function<void()> body) { thread = std::thread(std::move(body)); }
    void Stop()
    {
        stopping = true;
        if (thread.joinable()) thread.join();
    }

    // On the thread: block(0), block(1)... each at its time in the real time
    // of run.frames frames at run.rate, until Stop.
    template <typename Block>
    void EveryBlock(RunOptions const& run, Block&& block)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point const start = Clock::now();
        for (int n = 0; !stopping; ++n) {
            block(n);
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>((n + 1) * run.frames / run.rate)));
        }
    }

private:
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// A format's editor as the script drives it, all on the calling thread.
class GuiEditor {
public:
    virtual ~GuiEditor() = default;

    // Opens the editor into Frame(); false after a message on stderr.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Keeps the editor alive for about ms milliseconds (its idle, the frame's events).
    virtual void Pump(int ms) = 0;
    // Lets what the X server has done so far reach the editor before the
    // frame is looked at; nothing where Pump already does that.
    virtual void Sync() {}
    virtual unsigned long Frame() const = 0;
    virtual bool CloseRequested() const = 0;
    // The "editor:" line's size.
    virtual void Size(int& width, int& height) = 0;
    // The screenshot could not be taken: error is empty when the frame's
    // pixels could not be read, else why the file could not be written.
    virtual void ReportScreenshotError(std::string const& path, std::string const& error);

    // How the messages name what is open ("editor", "UI").
    std::string noun = "editor";
    // Whether a failed reopen ends the run at once, or only sets the status.
    bool endWhenReopenFails = true;
};

class GuiScript {
public:
    GuiScript(GuiOptions const& options, GuiEditor& editor, GuiDisplay& look, GuiAutomationSchedule& automation);

    // Start, then Play; kExitNoDisplay when the editor did not open.
    int Run();
    // Opens the editor, waits for its first paint, starts the automation's
    // clock and prints the "editor:" line. False when the editor did not open.
    bool Start();
    // The rest of the script, the editor closed at the end. Returns the exit status.
    int Play();

private:
    bool OpenAndWaitForPaint();
    bool Screenshot();
    bool Act(GuiAction const& action);
    void Wait();

    GuiOptions const& options;
    GuiEditor& editor;
    GuiDisplay& look;
    GuiAutomationSchedule& automation;
};

}  // namespace vqhost
