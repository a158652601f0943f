// The editor as a host runs it (first-child host style, the library loaded as
// hosts load it), on the X server of DISPLAY. Times where the server is
// involved are given as multiples of one XSync round trip, measured in the same
// run. A small harness, not a Google Benchmark: each figure is a median or one
// long measurement.
//   build-bench/bench/bench_editor [seconds of the idle measurement [library]]
//   (default 5 s, the library built beside this program; another build's
//   library, given here, is measured the same way)
//
// - the round trips the plug-in makes (counted, XReplyCount.h): in the
//   effEditOpen request, and from the open to the first complete paint.
// - effEditOpen: the request itself on the host's editor thread, and open to
//   the first complete paint (the frame showing the whole panel with the
//   program's options, which waits for the first idle pass): first open of the
//   first instance (fonts loaded), first open of a further instance, reopen.
// - processor time with the editor open and nothing changing, as a share of
//   one core: the plug-in's idle thread alone, and the whole process less the
//   same process with the editor closed.
// - a press on "P A N I C" (XTest) to the burst, in audio blocks of 256
//   frames at 44.1 kHz run in real time: blocks between the block in which the
//   host saw the send parameter's automation and the block the burst left in.
#include "XReplyCount.h"
#include "XRoundTrip.h"
#include "host/EditorHost.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/PluginLibrary.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vqhost::EditorHost;
using vqhost::EditorStyle;

constexpr int kFrames = 256;
constexpr double kRate = 44100.0;
constexpr int kWidth = 156;
constexpr int kHeight = 172;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<unsigned char> ReadFrame(Display* look, Window frame)
{
    XImage* image = XGetImage(look, frame, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<unsigned char> bytes;
    if (!image) return bytes;
    bytes.assign(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * kHeight);
    XDestroyImage(image);
    return bytes;
}

// One instance, started, with its editor host.
struct Session {
    explicit Session(vqhost::PluginLibrary& library) : instance(library), host(EditorStyle::Child, kWidth, kHeight)
    {
        instance.Open();
        instance.SetSampleRate(static_cast<float>(kRate));
        instance.SetBlockSize(kFrames);
        instance.Resume();
    }
    ~Session()
    {
        host.Close();
        instance.Suspend();
    }

    // The effEditOpen request's own time, then the time until the frame shows
    // reference (when given), polled from the look connection.
    void Open(Display* look, std::vector<unsigned char> const* reference, double* request, double* painted,
              long* requestTrips = nullptr, long* paintTrips = nullptr)
    {
        vqbench::ReplyCount& trips = vqbench::ReplyCount::Get();
        Clock::time_point start;
        Clock::time_point returned;
        vqhost::EditorCallbacks callbacks = vqhost::InstanceEditor(instance);
        auto const open = callbacks.open;
        callbacks.open = [&](_XDisplay* display, unsigned long frame) {
            trips.Take();
            start = Clock::now();
            bool const ok = open(display, frame);
            returned = Clock::now();
            if (requestTrips) *requestTrips = trips.counted.load();
            return ok;
        };
        host.Open(callbacks);
        *request = Seconds(start, returned);
        if (!reference) return;
        auto const limit = Clock::now() + std::chrono::seconds(5);
        while (ReadFrame(look, host.GetFrame()) != *reference && Clock::now() < limit) {}
        *painted = Seconds(start, Clock::now());
        if (paintTrips) *paintTrips = trips.Take();
    }

    vqhost::Instance instance;
    EditorHost host;
};

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor seconds of the threads with the given name, from /proc (the
// scheduler's nanosecond count, not the 10 ms ticks of stat).
double ThreadCpuSeconds(char const* wanted)
{
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0.0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string const base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != wanted) continue;
        std::ifstream schedstat(base + "/schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) total += nanoseconds * 1e-9;
    }
    closedir(tasks);
    return total;
}

// This machine's floor: a bare thread waking every 22 ms and doing nothing.
double BareWakeUpShare(double seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<double> used{0.0};
    std::thread bare([&] {
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(22));
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        used = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    bare.join();
    return used.load() / seconds;
}

void ReportOpen(Display* look, vqhost::PluginLibrary& library, double roundTrip)
{
    // The reference: what a settled editor shows.
    std::vector<unsigned char> reference;
    {
        Session probe(library);
        double request = 0;
        double painted = 0;
        probe.Open(look, nullptr, &request, &painted);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        probe.host.Flush();
        reference = ReadFrame(look, probe.host.GetFrame());
    }
    // The probe already loaded the shared fonts: the first instance's figure
    // comes from a library loaded afresh below (main measures it first).
    std::vector<double> furtherRequest, furtherPaint, reopenRequest, reopenPaint;
    std::vector<double> furtherRequestTrips, furtherPaintTrips, reopenRequestTrips, reopenPaintTrips;
    for (int i = 0; i < 5; ++i) {
        Session session(library);
        double request = 0;
        double painted = 0;
        long requestTrips = 0;
        long paintTrips = 0;
        session.Open(look, &reference, &request, &painted, &requestTrips, &paintTrips);
        furtherRequest.push_back(request);
        furtherPaint.push_back(painted);
        furtherRequestTrips.push_back(static_cast<double>(requestTrips));
        furtherPaintTrips.push_back(static_cast<double>(paintTrips));
        if (i == 0) vqbench::ReplyCount::Get().PrintTrace("further open");
        for (int k = 0; k < 5; ++k) {
            session.host.Close();
            vqbench::ReplyCount::Get().PrintTrace("close");
            session.Open(look, &reference, &request, &painted, &requestTrips, &paintTrips);
            reopenRequest.push_back(request);
            reopenPaint.push_back(painted);
            reopenRequestTrips.push_back(static_cast<double>(requestTrips));
            reopenPaintTrips.push_back(static_cast<double>(paintTrips));
            if (i == 0 && k == 0) vqbench::ReplyCount::Get().PrintTrace("reopen");
        }
    }
    std::printf("open, further instance: request %.1f, to complete paint %.1f round trips (%.2f ms)\n",
                Median(furtherRequest) / roundTrip, Median(furtherPaint) / roundTrip, Median(furtherPaint) * 1e3);
    std::printf("reopen:                 request %.1f, to complete paint %.1f round trips (%.2f ms)\n",
                Median(reopenRequest) / roundTrip, Median(reopenPaint) / roundTrip, Median(reopenPaint) * 1e3);
    std::printf("counted round trips of the plug-in, median: further instance: request %.0f, to complete paint %.0f; "
                "reopen: request %.0f, to complete paint %.0f\n",
                Median(furtherRequestTrips), Median(furtherPaintTrips), Median(reopenRequestTrips),
                Median(reopenPaintTrips));
    std::printf("(a complete paint waits for the first idle pass, which runs within 22 ms of the open)\n");
}

void ReportIdleCpu(vqhost::PluginLibrary& library, double seconds)
{
    Session session(library);
    double request = 0;
    double painted = 0;
    session.Open(nullptr, nullptr, &request, &painted);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double const idle0 = ThreadCpuSeconds("vq-idle");
    double const open0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double const idleThread = ThreadCpuSeconds("vq-idle") - idle0;
    double const openProcess = ProcessCpuSeconds() - open0;
    session.host.Close();
    double const closed0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double const closedProcess = ProcessCpuSeconds() - closed0;
    double const floor = BareWakeUpShare(seconds);
    std::printf("editor open and idle, %.0f s: idle thread %.4f%% of one core; process %.4f%%, editor closed %.4f%%, "
                "difference %.4f%%; this machine's floor, a bare thread waking every 22 ms: %.4f%%\n",
                seconds, 100.0 * idleThread / seconds, 100.0 * openProcess / seconds, 100.0 * closedProcess / seconds,
                100.0 * (openProcess - closedProcess) / seconds, 100.0 * floor);
}

void ReportPanicLatency(Display* look, vqhost::PluginLibrary& library)
{
    Session session(library);
    double request = 0;
    double painted = 0;
    session.Open(nullptr, nullptr, &request, &painted);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    vqhost::Host& host = session.instance.GetHost();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> silence(kFrames, 0.0f), left(kFrames), right(kFrames);
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {left.data(), right.data()};
        Clock::time_point const start = Clock::now();
        for (int block = 0; !stop; ++block) {
            host.SetBlock(block);
            session.instance.ProcessReplacing(in, out, kFrames);
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>((block + 1) * kFrames / kRate)));
        }
    });
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(look, session.host.GetFrame(), DefaultRootWindow(look), 80, 90, &x, &y, &child);
    std::vector<int> blocks;
    for (int press = 0; press < 20; ++press) {
        size_t const automationsBefore = host.Automations().size();
        size_t const midiBefore = host.ReceivedMidi().size();
        XTestFakeMotionEvent(look, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(look, 1, True, CurrentTime);
        XTestFakeButtonEvent(look, 1, False, CurrentTime);
        XSync(look, False);
        auto const limit = Clock::now() + std::chrono::seconds(2);
        while (host.ReceivedMidi().size() < midiBefore + 1 && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::vector<vqhost::AutomationRecord> const automations = host.AutomationsFrom(automationsBefore);
        std::vector<vqhost::ReceivedEvent> const sent = host.ReceivedMidiFrom(midiBefore);
        if (automations.size() < 2 || sent.empty()) continue;
        blocks.push_back(sent.front().block - automations[1].block);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    stop = true;
    audio.join();
    std::sort(blocks.begin(), blocks.end());
    if (blocks.empty()) {
        std::printf("panic press to burst: no burst seen\n");
        return;
    }
    std::printf("panic press to burst (%zu presses): min %d, median %d, max %d blocks after the block of the press\n",
                blocks.size(), blocks.front(), blocks[blocks.size() / 2], blocks.back());
}

}  // namespace

int main(int argc, char** argv)
{
    double const seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    Display* look = XOpenDisplay(nullptr);
    if (!look) {
        std::fprintf(stderr, "bench_editor: no X display (DISPLAY)\n");
        return 1;
    }
    std::string error;
    char const* const path = argc > 2 ? argv[2] : VQ_PLUGIN_PATH;
    std::unique_ptr<vqhost::PluginLibrary> library = vqhost::PluginLibrary::Open(path, error);
    if (!library) {
        std::fprintf(stderr, "bench_editor: %s\n", error.c_str());
        return 1;
    }
    if (void* const loaded = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
        vqbench::ReplyCount::Get().Watch(dlsym(loaded, "VSTPluginMain"), look);
        dlclose(loaded);
    }
    double const roundTrip = vqbench::RoundTripSeconds(look);
    std::printf("library: %s\n", path);
    std::printf("one XSync round trip: %.1f us\n", roundTrip * 1e6);
    {
        // The very first open of the process: the shared fonts are loaded here.
        Session first(*library);
        double request = 0;
        double painted = 0;
        long requestTrips = 0;
        first.Open(look, nullptr, &request, &painted, &requestTrips);
        std::printf("open, first instance:   request %.1f round trips (%.2f ms)\n", request / roundTrip, request * 1e3);
        // Settled: the first paints and idle passes are done by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.host.Flush();
        std::printf("counted round trips of the plug-in, first instance: request %ld, open to settled (300 ms) %ld\n",
                    requestTrips, vqbench::ReplyCount::Get().Take());
        vqbench::ReplyCount::Get().PrintTrace("first open");
    }
    ReportOpen(look, *library, roundTrip);
    ReportIdleCpu(*library, seconds);
    ReportPanicLatency(look, *library);
    library.reset();
    XCloseDisplay(look);
    return 0;
}
