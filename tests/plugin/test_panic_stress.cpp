// Bursts fired and options changed on other threads while the audio thread
// runs blocks: every burst leaves whole, in the first block that starts after
// the press; host events keep their place; no event is torn.
#include "CorePlugin.h"
#include "TestSupport.h"

#include "host/Instance.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// Host events are told from burst events by their bytes.
VstMidiEvent const kHostEvent = vqtest::Midi(0x92, 0x30, 0x33, 9);

bool IsHostEvent(VstMidiEvent const& event) { return std::memcmp(&event, &kHostEvent, sizeof event) == 0; }

// Every field of a burst event but its three bytes is fixed; it leaves at
// the frame of the latest host event before it.
bool IsWholeBurstEvent(VstMidiEvent const& event, int32_t frame)
{
    VstMidiEvent expected = vqtest::Midi(0, 0, 0, frame);
    std::memcpy(expected.midiData, event.midiData, 3);
    return std::memcmp(&event, &expected, sizeof event) == 0;
}

std::map<int, std::vector<VstMidiEvent>> EventsByBlock(vqhost::Instance& instance)
{
    std::map<int, std::vector<VstMidiEvent>> blocks;
    for (auto const& received : instance.GetHost().ReceivedMidi())
        blocks[received.block].push_back(received.event);
    return blocks;
}

int HostEventsFor(int block) { return block % 3; }

// The audio thread's blocks: a few host events, then one block of audio.
void RunBlock(vqhost::Instance& instance, vqtest::StereoBuffers& buffers, int block)
{
    instance.GetHost().SetBlock(block);
    instance.ProcessEvents(std::vector<VstMidiEvent>(static_cast<size_t>(HostEventsFor(block)), kHostEvent));
    instance.ProcessReplacing(buffers.inputs, buffers.outputs, 64);
}

TEST(PanicStress, EveryBurstLeavesWholeInTheNextBlock)
{
    vqhost::Instance instance(vqtest::Plugin());
    ASSERT_TRUE(instance.Valid());
    instance.Resume();
    instance.SetParameter(1, 1.0f);  // all three options: 48 events a burst
    auto const burst = vqtest::ExpectedBurst(true, true, true);

    // The editor thread says when a press has returned (a release store) and
    // every block notes, as it starts, how many presses had (an acquire load):
    // a press noted by block b must have its burst out by block b.
    constexpr int kPresses = 3000;
    std::atomic<int> pressesReturned{0};
    std::atomic<int> blocksDone{0};
    std::thread editor([&] {
        for (int press = 0; press < kPresses; ++press) {
            int const done = blocksDone.load();
            instance.SetParameter(3, 1.0f);
            pressesReturned.store(press + 1, std::memory_order_release);
            instance.SetParameter(3, 0.0f);
            // One press a block at most keeps the queue far from full, so that
            // nothing is dropped and every burst must arrive.
            while (blocksDone.load() == done)
                std::this_thread::yield();
        }
    });
    // The blocks run freely, but never far ahead of the presses, so that a
    // slow editor thread cannot make the run long.
    std::vector<int> pressesBefore;  // by block
    vqtest::StereoBuffers buffers(64);
    for (int block = 0; pressesBefore.empty() || pressesBefore.back() < kPresses; ++block) {
        int const returned = pressesReturned.load(std::memory_order_acquire);
        if (block >= 3 * (returned + 1)) {
            --block;
            std::this_thread::yield();
            continue;
        }
        pressesBefore.push_back(returned);
        RunBlock(instance, buffers, block);
        blocksDone.store(block + 1);
    }
    editor.join();

    int bursts = 0;
    for (auto const& [number, events] : EventsByBlock(instance)) {
        SCOPED_TRACE("block " + std::to_string(number));
        size_t const hostEvents = static_cast<size_t>(HostEventsFor(number));
        ASSERT_GE(events.size(), hostEvents);
        for (size_t i = 0; i < hostEvents; ++i)
            ASSERT_TRUE(IsHostEvent(events[i])) << "host events come first";
        size_t const burstEvents = events.size() - hostEvents;
        ASSERT_EQ(burstEvents % burst.size(), 0u) << "a burst was split across blocks";
        for (size_t i = 0; i < burstEvents; ++i) {
            VstMidiEvent const& event = events[hostEvents + i];
            ASSERT_TRUE(IsWholeBurstEvent(event, hostEvents ? kHostEvent.deltaFrames : 0)) << i;
            ASSERT_EQ(vqtest::BytesOf(event), burst[i % burst.size()]) << i;
        }
        // Bursts leave in press order: the k-th is press k's, and no block
        // before this one may have started after that press returned.
        for (size_t k = 0; k < burstEvents / burst.size(); ++k, ++bursts) {
            ASSERT_LT(bursts, kPresses) << "more bursts than presses";
            int const before = number > 0 ? pressesBefore[static_cast<size_t>(number) - 1] : 0;
            ASSERT_LE(before, bursts) << "burst " << bursts << " missed a block that started after its press";
        }
    }
    EXPECT_EQ(bursts, kPresses) << "every press fired one burst";
}

TEST(PanicStress, ConcurrentBurstsAndOptionChanges)
{
    vqhost::Instance instance(vqtest::Plugin());
    ASSERT_TRUE(instance.Valid());
    instance.Resume();

    std::set<vqtest::MidiBytes> allowed;
    for (auto const& bytes : vqtest::ExpectedBurst(true, true, true))
        allowed.insert(bytes);

    // Several pressers at once may fill the panic queue, so bursts may be cut
    // here; what must hold is that only whole reset messages come out and that
    // the host's events are never pushed aside.
    constexpr unsigned kChangesPerThread = 7000;
    std::atomic<unsigned> changes{0};
    std::atomic<int> threadsDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < kChangesPerThread; ++i) {
                instance.SetParameter(3, (i % 2) ? 1.0f : 0.0f);
                instance.SetParameter(i % 3, ((i + unsigned(t)) % 2) ? 1.0f : 0.0f);
                ++changes;
            }
            ++threadsDone;
        });

    // A block for every few changes, so that the blocks overlap the changes
    // however the threads are scheduled.
    vqtest::StereoBuffers buffers(64);
    int block = 0;
    unsigned lastChanges = 0;
    while (threadsDone.load() < 3) {
        unsigned const now = changes.load();
        if (now < lastChanges + 8) {
            std::this_thread::yield();
            continue;
        }
        lastChanges = now;
        RunBlock(instance, buffers, block++);
    }
    for (std::thread& thread : threads)
        thread.join();
    RunBlock(instance, buffers, block++);

    size_t burstEvents = 0;
    for (auto const& [number, events] : EventsByBlock(instance)) {
        SCOPED_TRACE("block " + std::to_string(number));
        size_t const hostEvents = static_cast<size_t>(HostEventsFor(number));
        ASSERT_GE(events.size(), hostEvents);
        // The rest of a burst an earlier block had no room for leads at frame
        // 0, then come the host's events, all of them, then the new bursts.
        size_t firstHost = 0;
        while (firstHost < events.size() && !IsHostEvent(events[firstHost]))
            ++firstHost;
        if (hostEvents == 0) firstHost = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            bool const host = i >= firstHost && i < firstHost + hostEvents;
            ASSERT_EQ(IsHostEvent(events[i]), host) << i;
            if (host) continue;
            ++burstEvents;
            ASSERT_EQ(allowed.count(vqtest::BytesOf(events[i])), 1u) << i;
            bool const carried = i < firstHost;
            ASSERT_TRUE(IsWholeBurstEvent(events[i], hostEvents && !carried ? kHostEvent.deltaFrames : 0))
                << "a burst event was torn";
        }
    }
    EXPECT_GT(burstEvents, 0u);
}

// The processors this process may run on (a container or taskset may give
// fewer than the machine has).
int ProcessorsToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A block may take a burst while its press is still being posted: the next
// block then finds the flag up and nothing to send, and must hand the host
// no list. The window is a few instructions wide, so the test runs until it
// has met it often enough (the flag up before a block that sent nothing),
// within a bounded time; each press comes as soon as a block took the flag.
TEST(PanicStress, ABlockThatFindsNothingToSendHandsTheHostNoList)
{
    if (ProcessorsToRunOn() < 2) GTEST_SKIP() << "one processor to run on: no two threads ever run at once";
    vqtest::CorePlugin core;
    VSTPlugin& plugin = *core.plugin;
    plugin.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            // Pressed as soon as a block took the flag: into the window, often.
            while (plugin.MidiWaiting() && !stop.load(std::memory_order_relaxed)) {}
            plugin.setParameter(3, 1.0f);
            plugin.setParameter(3, 0.0f);
        }
    });
    constexpr int kWanted = 200;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    vqtest::StereoBuffers buffers(64);
    int met = 0;
    int emptyLists = 0;
    long blocks = 0;
    size_t seen = 0;
    while (met < kWanted && std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 1000; ++i, ++blocks) {
            bool const flagged = plugin.MidiWaiting();
            int const callsBefore = core.host.ProcessEventsCalls();
            plugin.processReplacing(buffers.inputs, buffers.outputs, 64);
            int const calls = core.host.ProcessEventsCalls() - callsBefore;
            size_t const events = core.host.ReceivedMidiFrom(seen).size();
            seen += events;
            if (calls > 0 && events == 0) ++emptyLists;
            if (flagged && events == 0) ++met;
        }
        // The records would grow for the whole run.
        core.host.ClearRecords();
        seen = 0;
    }
    stop = true;
    editor.join();
    EXPECT_EQ(emptyLists, 0) << "empty lists handed to the host, in " << blocks << " blocks";
    std::printf("%d blocks found the flag up and nothing to send, in %ld blocks\n", met, blocks);
    if (met < kWanted)
        std::printf("fewer than %d: the window was met too rarely on this machine to be sure\n", kWanted);
}

}  // namespace
