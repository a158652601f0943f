// Processor time of the idle thread while its one idle function finds nothing
// to do, as a share of one core, in the two ways a function can be
// registered: periodic (called at every 22 ms pass, the idle thread's own
// pace) and on demand (called only after a wake: the editor's way once the host sends
// effEditIdle), each over the same time in the same run. Beside them the
// floor of this machine: a bare thread that only sleeps 22 ms at a time (on
// virtual machines a timed wake-up alone can cost tens of microseconds).
// A small harness, not a Google Benchmark: each figure is one long measurement.
//   build-bench/bench/bench_idle_cpu [seconds per mode]   (default 10)
#include "framework/threading/STimerIdle.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

struct Probe {
    std::atomic<clockid_t> clock{0};
    std::atomic<bool> known{false};
    std::atomic<long> calls{0};
};

double CpuSecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Idle thread: nothing to do but make its processor clock known.
void NothingToDo(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    if (!probe->known) {
        clockid_t clock;
        pthread_getcpuclockid(pthread_self(), &clock);
        probe->clock = clock;
        probe->known = true;
    }
    ++probe->calls;
}

// A bare 22 ms sleep loop, for the floor; returns its processor time.
double BareSleepLoop(std::atomic<bool> const& stop)
{
    double const start = CpuSecondsOf(CLOCK_THREAD_CPUTIME_ID);
    while (!stop.load())
        usleep(22000);
    return CpuSecondsOf(CLOCK_THREAD_CPUTIME_ID) - start;
}

struct Figure {
    double share;
    long calls;
    std::size_t passes;
};

// The idle thread's processor time over seconds, read through its clock from
// this thread (so that reading it wakes nothing).
Figure Measure(Probe const& probe, double seconds)
{
    clockid_t const clock = probe.clock.load();
    double const cpuStart = CpuSecondsOf(clock);
    long const callsStart = probe.calls.load();
    std::size_t const passesStart = vorn::threading::STimerIdle::PassCount();
    auto const wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return {(CpuSecondsOf(clock) - cpuStart) / wall, probe.calls.load() - callsStart,
            vorn::threading::STimerIdle::PassCount() - passesStart};
}

}  // namespace

int main(int argc, char** argv)
{
    double const seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Probe probe;
    vorn::threading::SIdleFunction slot = &NothingToDo;
    vorn::threading::STimerIdle timer(nullptr, 1, 22, false);
    timer.SetFunction(&slot, &probe);
    while (!probe.known.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> stopBare{false};
    double bareCpu = 0;
    auto const bareStart = std::chrono::steady_clock::now();
    std::thread bare([&] { bareCpu = BareSleepLoop(stopBare); });

    Figure const periodic = Measure(probe, seconds);
    vorn::threading::STimerIdle::SetOnDemand(&slot, &probe, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pass in progress ends
    Figure const onDemand = Measure(probe, seconds);

    stopBare = true;
    bare.join();
    double const bareWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();
    timer.RemoveFunction();

    std::printf("idle thread, one idle function with nothing to do, %.1f s per mode (goal: under 0.05 %%)\n", seconds);
    std::printf("  %-44s %8s %8s %12s\n", "", "passes", "calls", "core share");
    std::printf("  %-44s %8zu %8ld %10.4f %%\n", "periodic, a pass every 22 ms", periodic.passes, periodic.calls,
                periodic.share * 100.0);
    std::printf("  %-44s %8zu %8ld %10.4f %%\n", "on demand, nothing changing (the editor's)", onDemand.passes,
                onDemand.calls, onDemand.share * 100.0);
    std::printf("  %-44s %8s %8s %10.4f %%\n", "floor: a bare 22 ms sleep loop, same run", "", "",
                bareCpu / bareWall * 100.0);
    return 0;
}
