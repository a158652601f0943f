// Processor time of the idle thread while its one idle function finds nothing
// to do, as a share of one core. A small harness, not a Google Benchmark: the
// figure is one long measurement. Beside it, in the same run, the floor of this
// machine: a bare thread that only sleeps 22 ms at a time (on virtual machines a
// timed wake-up alone can cost tens of microseconds).
//   build-bench/bench/bench_idle_cpu [seconds]   (default 10)
#include "framework/threading/STimerIdle.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

struct Probe {
    std::atomic<double> cpuSeconds{-1.0};
    std::atomic<long> calls{0};
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Idle thread: nothing to do but note the thread's processor time so far.
void NothingToDo(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    probe->cpuSeconds = ThreadCpuSeconds();
    ++probe->calls;
}

// A bare 22 ms sleep loop, for the floor; returns its processor time.
double BareSleepLoop(std::atomic<bool> const& stop)
{
    double const start = ThreadCpuSeconds();
    while (!stop.load())
        usleep(22000);
    return ThreadCpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    double const seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Probe probe;
    vorn::threading::SIdleFunction slot = &NothingToDo;
    vorn::threading::STimerIdle timer(nullptr, 1, 22, false);
    timer.SetFunction(&slot, &probe);
    while (probe.calls.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> stopBare{false};
    double bareCpu = 0;
    std::thread bare([&] { bareCpu = BareSleepLoop(stopBare); });

    double const cpuStart = probe.cpuSeconds.load();
    long const callsStart = probe.calls.load();
    auto const wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double const cpuEnd = probe.cpuSeconds.load();
    long const callsEnd = probe.calls.load();
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    timer.RemoveFunction();
    stopBare = true;
    bare.join();

    double const share = (cpuEnd - cpuStart) / wall;
    std::printf("idle thread, 22 ms pause, one idle function with nothing to do, over %.1f s:\n", wall);
    std::printf("  passes            %ld (%.1f per second)\n", callsEnd - callsStart,
                static_cast<double>(callsEnd - callsStart) / wall);
    std::printf("  processor time    %.3f ms\n", (cpuEnd - cpuStart) * 1e3);
    std::printf("  share of one core %.4f %%   (goal: under 0.1 %%)\n", share * 100.0);
    std::printf("  floor: a bare 22 ms sleep loop in the same run: %.4f %%\n", bareCpu / wall * 100.0);
    return 0;
}
