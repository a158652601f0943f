/*
 * Runs a plug-in's editor on the calling thread while a second thread feeds the plug-in silence,
 * MIDI and timed parameter changes. RunGuiCommand sets up the instance, the display connection and
 * the host window, then starts AudioThread and hands over to GuiRun, which goes through the script
 * in a fixed order. The two threads share the Instance and a few atomics: the paint time starts
 * the automation clock, and the automation index tells the editor side when the changes are done.
 * The audio thread has to be joined before the instance is suspended and closed.
 */
#include "host/GuiCommand.h"

#include "host/EditorHost.h"
#include "host/GuiDisplay.h"
#include "host/Instance.h"
#include "host/PluginLibrary.h"
#include "host/Runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vqhost {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kDefaultTailMs = 500;  // after the last scripted action
constexpr int kPaintTimeoutMs = 5000;
constexpr int kPaintPollMs = 30;
constexpr int kSettleMs = 150;  // after a pointer action, before the next
constexpr int kSteadyReads = 3;  // equal frame reads in a row that count as painted

// Set by the signal handler and polled by the waiting loops, so an interrupt leaves through the
// normal shutdown path.
std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted = true; }

// Both the audio thread and the editor thread print, so a line is written and flushed under this
// lock.
std::mutex printLock;

void PrintLine(std::string const& line)
{
    std::lock_guard<std::mutex> guard(printLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The host's audio thread: blocks in real time, the MIDI of the command line,
// the automation once its time after the first paint has come, and a report of
// everything the plug-in sent.
class AudioThread {
public:
    // The sort is stable, so changes with equal times keep their command-line order. The thread
    // starts last, once the members it reads are initialised and sorted. The this-> matters: the
    // parameter of the same name has already been moved from.
    AudioThread(Instance& instance, RunOptions const& run, std::vector<GuiAutomation> automations)
        : instance(instance), run(run), automations(std::move(automations))
    {
        std::stable_sort(this->automations.begin(), this->automations.end(),
                         [](GuiAutomation const& a, GuiAutomation const& b) { return a.timeMs < b.timeMs; });
        thread = std::thread([this] { Loop(); });
    }

    // Joins on early exits too; a second Stop does nothing because the thread is no longer
    // joinable.
    ~AudioThread() { Stop(); }

    // Loop tests the flag once per block, so this can wait for the block in progress and the sleep
    // after it.
    void Stop()
    {
        stopping = true;
        if (thread.joinable()) thread.join();
    }

    // Editor thread's view: the moment automation times count from.
    void StartClock() { paintedAt.store(Clock::now().time_since_epoch().count()); }

    // Can be asked from the editor thread because the list no longer changes once the thread runs.
    // True from the start when there are no automations.
    bool AutomationDone() const { return nextAutomation.load() >= automations.size(); }

private:
    void Loop()
    {
        int const frames = run.frames;
        std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
        std::vector<std::vector<float>> outputs(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
        // Both input channels read the same zeros. The output buffers are reused from block to
        // block and their content is dropped.
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {outputs[0].data(), outputs[1].data()};
        Clock::time_point const start = Clock::now();
        for (int block = 0; !stopping; ++block) {
            Block(block, in, out);
            // Due times count from the common start, not from the previous block, so sleep errors
            // do not add up. After a slow block the due time may have passed; sleep_until then
            // returns at once and the loop catches up.
            auto const due = start +
                std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>((block + 1) * frames / run.rate));
            std::this_thread::sleep_until(due);
        }
    }

    // The block number is set first so that callbacks made during this block are recorded under
    // it. Parameter changes and MIDI go in before the audio call, and the report comes last to
    // pick up what they caused.
    void Block(int block, float** in, float** out)
    {
        Host& host = instance.GetHost();
        host.SetBlock(block);
        PlayAutomation();
        std::vector<VstMidiEvent> events;
        for (BlockMidiEvent const& e : run.midi)
            if (e.block == block) events.push_back(MakeMidiEvent(e.delta, e.message));
        if (!events.empty()) instance.ProcessEvents(events);
        instance.ProcessReplacing(in, out, run.frames);
        Report(host);
    }

    // Changes take effect at block starts: one due at 500 ms is applied by the first block that
    // begins at 500 ms or later, together with others that have become due by then.
    void PlayAutomation()
    {
        long long const painted = paintedAt.load();
        // Zero means that StartClock has not been called yet.
        if (painted == 0) return;
        auto const since =
            std::chrono::duration_cast<Milliseconds>(Clock::now().time_since_epoch() - Clock::duration(painted));
        size_t next = nextAutomation.load();
        for (; next < automations.size() && automations[next].timeMs <= since.count(); ++next) {
            GuiAutomation const& a = automations[next];
            char text[96];
            std::snprintf(text, sizeof text, "set: index %d value %.9g", static_cast<int>(a.index),
                          static_cast<double>(a.value));
            // Printed before the call, so this line comes ahead of whatever the plug-in reports in
            // response.
            PrintLine(text);
            instance.SetParameter(a.index, a.value);
        }
        // Stored after the calls have returned, so AutomationDone cannot turn true while the last
        // change is still being made.
        nextAutomation.store(next);
    }

    // The two counters are positions in the host's record lists: with 3 seen and 2 new records,
    // the next call starts at 5. Clearing the host's records during a run would leave the counters
    // too high and new records would be passed over. Automations are printed ahead of MIDI,
    // whatever their order of arrival within the block.
    void Report(Host& host)
    {
        std::vector<AutomationRecord> const automated = host.AutomationsFrom(automationsSeen);
        std::vector<ReceivedEvent> const sent = host.ReceivedMidiFrom(sentSeen);
        automationsSeen += automated.size();
        sentSeen += sent.size();
        for (AutomationRecord const& a : automated)
            PrintLine(FormatAutomation(a));
        for (ReceivedEvent const& e : sent)
            PrintLine(FormatSentEvent(e));
    }

    // The instance and the run options are borrowed and have to outlive the thread.
    Instance& instance;
    RunOptions const& run;
    std::vector<GuiAutomation> automations;
    std::atomic<size_t> nextAutomation{0};
    std::atomic<long long> paintedAt{0};
    std::atomic<bool> stopping{false};
    size_t automationsSeen = 0;
    size_t sentSeen = 0;
    std::thread thread;
};

// The scripted session on the editor thread. It owns nothing: what it refers to belongs to
// RunGuiCommand and must outlive it.
class GuiRun {
public:
    GuiRun(CommandLine const& line, Instance& instance, EditorHost& host, GuiDisplay& look, AudioThread& audio)
        : line(line), options(line.gui), instance(instance), host(host), look(look), audio(audio)
    {
    }

    // A failed screenshot or action does not stop the session; it sets the exit status, and a
    // later failure replaces an earlier one. If the editor cannot be opened or reopened, the run
    // ends at once.
    int Run()
    {
        if (!OpenEditor()) return kExitNoDisplay;
        // Started once, after the first paint wait, even if that wait timed out. Reopening does
        // not restart it.
        audio.StartClock();
        ERect rect{};
        // Asked again now that the editor is open, as the plug-in may give another size than
        // before.
        instance.GetEditorRect(rect);
        PrintLine("editor: " + std::to_string(rect.right - rect.left) + " x " + std::to_string(rect.bottom - rect.top));
        int status = kExitOk;
        if (!options.screenshot.empty() && !Screenshot()) status = kExitCannotWrite;
        for (GuiAction const& action : options.actions)
            if (!Act(action)) status = kExitUsage;
        // Lets the automation finish with the first editor still open, before the close and reopen
        // rounds begin.
        while (!audio.AutomationDone() && !interrupted)
            std::this_thread::sleep_for(Milliseconds(10));
        for (int i = 1; i <= options.closeReopen && !interrupted; ++i) {
            host.Close();
            if (!OpenEditor()) return kExitNoDisplay;
            PrintLine("reopen: " + std::to_string(i));
        }
        Wait();
        host.Close();
        return status;
    }

private:
    // Fails only when the host cannot open the editor; a paint timeout is reported but still
    // counts as open.
    bool OpenEditor()
    {
        if (!host.Open(InstanceEditor(instance))) {
            std::fprintf(stderr, "vqhost: the plug-in opened no editor\n");
            return false;
        }
        WaitForPaint();
        return true;
    }

    // Painted: the editor's window is in the frame and the frame's pixels
    // stayed the same over a few reads (the first idle pass included).
    void WaitForPaint()
    {
        auto const deadline = Clock::now() + Milliseconds(kPaintTimeoutMs);
        RgbPicture last;
        int steady = 0;
        while (Clock::now() < deadline && steady < kSteadyReads) {
            std::this_thread::sleep_for(Milliseconds(kPaintPollMs));
            host.Flush();
            RgbPicture now;
            // A round without a readable frame or a mapped child leaves the count and the last
            // picture as they were.
            if (!look.HasMappedChild(host.GetFrame()) || !look.ReadFrame(host.GetFrame(), now)) continue;
            // The first picture is compared with an empty one and gives 0, so three equal
            // comparisons take four reads, about 120 ms at the least. A change in between starts
            // the count again at 0.
            steady = now == last ? steady + 1 : 0;
            last = std::move(now);
        }
        if (steady < kSteadyReads) std::fprintf(stderr, "vqhost: the editor did not finish painting in time\n");
    }

    bool Screenshot()
    {
        RgbPicture picture;
        std::string error;
        host.Flush();
        if (!look.ReadFrame(host.GetFrame(), picture)) {
            std::fprintf(stderr, "vqhost: cannot read the editor's pixels\n");
            return false;
        }
        if (!GuiDisplay::WritePng(options.screenshot, picture, error)) {
            std::fprintf(stderr, "vqhost: %s\n", error.c_str());
            return false;
        }
        PrintLine("screenshot: " + options.screenshot);
        return true;
    }

    // Actions by name are looked up when their turn comes, so they use the window's place at that
    // moment, after earlier actions have had their effect.
    bool Act(GuiAction const& action)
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
            if (!look.FindWindow(host.GetFrame(), action.name, box)) {
                std::fprintf(stderr, "vqhost: no window named \"%s\" in the editor\n", action.name.c_str());
                return false;
            }
            // Aims at the middle of the window: x 10 and width 40 give 30.
            x = box.x + box.width / 2;
            y = box.y + box.height / 2;
            suffix = " " + box.name;
        }
        bool const click = action.kind == GuiAction::Kind::Click;
        bool const done = click ? look.Click(host.GetFrame(), x, y) : look.MoveTo(host.GetFrame(), x, y);
        if (!done) return false;
        PrintLine(std::string(click ? "click: " : "hover: ") + std::to_string(x) + "," + std::to_string(y) + suffix);
        std::this_thread::sleep_for(Milliseconds(kSettleMs));
        host.Flush();
        return true;
    }

    void Wait()
    {
        if (options.Scripted()) {
            // A duration of 0 is a real value and ends the wait at once; -1 selects the 500 ms
            // default.
            int const tail = options.durationMs >= 0 ? options.durationMs : kDefaultTailMs;
            auto const end = Clock::now() + Milliseconds(tail);
            while (Clock::now() < end && !interrupted && !host.CloseRequested())
                std::this_thread::sleep_for(Milliseconds(10));
            return;
        }
        std::fprintf(stderr, "vqhost: the editor is open; close its window (or press Ctrl+C) to end\n");
        while (!interrupted && !host.CloseRequested())
            std::this_thread::sleep_for(Milliseconds(20));
    }

    CommandLine const& line;
    GuiOptions const& options;
    Instance& instance;
    EditorHost& host;
    GuiDisplay& look;
    AudioThread& audio;
};

}  // namespace

// The checks run from the plug-in to the display, and the plug-in is opened only after they pass.
// A plug-in without an editor is therefore reported as such even where no display is available.
int RunGuiCommand(CommandLine const& line, PluginLibrary& library)
{
    Instance instance(library, line.run.host);
    if (!instance.Valid()) {
        std::fprintf(stderr, "vqhost: %s refused to create an instance\n", line.plugin.c_str());
        return kExitRefused;
    }
    ERect rect{};
    if (!instance.GetEditorRect(rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
        std::fprintf(stderr, "vqhost: %s has no editor\n", line.plugin.c_str());
        return kExitNoDisplay;
    }
    GuiDisplay look;
    if (!look.Valid()) {
        std::fprintf(stderr, "vqhost: cannot open the X display (DISPLAY is %s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "not set");
        return kExitNoDisplay;
    }
    // Callbacks made before the first audio block are recorded under -1, apart from block 0.
    instance.GetHost().SetBlock(-1);
    instance.Open();
    instance.SetSampleRate(static_cast<float>(line.run.rate));
    instance.SetBlockSize(line.run.frames);
    instance.Resume();

    int status = kExitOk;
    {
        EditorHost host(line.gui.style, rect.right - rect.left, rect.bottom - rect.top);
        if (!host.Valid()) return kExitNoDisplay;
        look.SetTitle(host.GetFrame(), "vqhost gui: " + instance.GetString(effGetEffectName));
        // From here on an interrupt sets the flag instead of ending the process, so Suspend and
        // Close still run.
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        // Audio is already running when the editor opens. Declared after the editor host, this
        // object is destroyed, and its thread joined, before the host goes away.
        AudioThread audio(instance, line.run, line.gui.automations);
        GuiRun run(line, instance, host, look, audio);
        status = run.Run();
        // No audio call may be in progress when the instance is suspended below.
        audio.Stop();
    }
    instance.Suspend();
    instance.Close();
    return status;
}

}  // namespace vqhost
