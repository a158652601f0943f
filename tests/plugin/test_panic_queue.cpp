// The panic queue under several filling threads and one emptying thread:
// nothing lost, nothing doubled, each filler's items in its own order, and a
// group pushed together seen by the emptier all at once or not at all; and
// the core's flag for a waiting burst never down while one waits.
#include "core/SConcurrentFifo.h"
#include "core/SPanicCore.h"
#include "plugin/SFifo.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs SConcurrentFifo first on one thread, against the plain SFifo and with exact group counts,
// then with four filling threads while the test's own thread is the only emptier. The threaded
// tests tag each item with its filler and a running sequence, note how many items Push or
// PushGroup accepted, and compare that with what Pop gave back. The emptier drains while the
// fillers run, joins them, and drains once more before anything is compared. A full queue may
// refuse items, so results are held against the accepted counts and not against the number
// offered.
struct Item {
    uint32_t filler;
    uint32_t sequence;
    uint32_t check;  // a torn copy would not match
};

// The check is derived from both other fields, so a copy that mixes the filler of one item with
// the sequence of another does not match. The unsigned product simply wraps; for filler 0 it is
// zero and the check equals the sequence.
Item MakeItem(uint32_t filler, uint32_t sequence) { return {filler, sequence, (filler * 2654435761u) ^ sequence}; }

TEST(PanicQueue, SingleThreadBehavesLikeTheFifo)
{
    SConcurrentFifo<int, 4> queue;
    SFifo<int, 4> fifo;
    int value = 0;
    EXPECT_FALSE(queue.Pop(value));
    // Six pushes meet four slots: 0 to 3 go in, 4 and 5 are refused, so the pops below find 0 to 3
    // and then nothing.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(queue.Push(i), fifo.Push(i)) << "a full queue drops new items";
    for (int expected = 0; expected < 4; ++expected) {
        ASSERT_TRUE(queue.Pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.Pop(value));
    // Wrapping around many times keeps the order.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(queue.Push(i));
        ASSERT_TRUE(queue.Pop(value));
        ASSERT_EQ(value, i);
    }
}

TEST(PanicQueue, SeveralFillersOneEmptier)
{
    constexpr uint32_t kFillers = 4;
    constexpr uint32_t kItemsPerFiller = 50000;
    SConcurrentFifo<Item, 256> queue;
    // Each filler adds only to its own counter. The counts are needed because refusals depend on
    // how the threads happen to be scheduled.
    std::atomic<uint32_t> accepted[kFillers] = {};
    std::atomic<uint32_t> fillersDone{0};

    std::vector<std::thread> fillers;
    for (uint32_t filler = 0; filler < kFillers; ++filler)
        fillers.emplace_back([&, filler] {
            for (uint32_t sequence = 0; sequence < kItemsPerFiller; ++sequence)
                if (queue.Push(MakeItem(filler, sequence))) ++accepted[filler];
            // Raised after the filler's last push, so once the emptier reads four, nothing more
            // can go in.
            ++fillersDone;
        });

    std::vector<std::vector<uint32_t>> popped(kFillers);
    bool intact = true;
    // Runs on the test's thread alone, so the flag and the vectors it changes need no lock. Damage
    // is gathered in the flag and reported once at the end.
    auto drain = [&] {
        Item item;
        while (queue.Pop(item)) {
            intact = intact && item.filler < kFillers && item.check == MakeItem(item.filler, item.sequence).check;
            // A damaged filler number would index outside the vector, so such an item only clears
            // the flag above.
            if (item.filler < kFillers) popped[item.filler].push_back(item.sequence);
        }
    };
    while (fillersDone.load() < kFillers)
        drain();
    for (std::thread& thread : fillers)
        thread.join();
    // A filler can push after a drain has found the queue empty and finish before the loop reads
    // the counter again. This last pass takes those items; without it the counts could differ.
    drain();

    EXPECT_TRUE(intact) << "every item arrived whole";
    for (uint32_t filler = 0; filler < kFillers; ++filler) {
        EXPECT_EQ(popped[filler].size(), accepted[filler].load()) << "filler " << filler;
        // Strictly rising, not consecutive: 7 then 9 is fine because 8 may have been refused,
        // while 9 then 9 would be an item delivered twice.
        for (size_t i = 1; i < popped[filler].size(); ++i)
            ASSERT_LT(popped[filler][i - 1], popped[filler][i]) << "filler " << filler << " out of order";
    }
}

// The processors this process may run on (a container or taskset may give
// fewer than the machine has).
int ProcessorsToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Fillers that lose the race for a slot must try the next one, not take the
// queue for full: while all of them together stay below capacity, every push
// goes in. Rounds start all fillers at once, so that they collide often. A
// filler loses a race for a slot only to a push made while its own runs (the
// slot taken and published between its look and its claim), so every push is
// stamped from one clock as it starts and ends, and the rounds go on until
// enough pushes had another one whole inside them (a loaded machine may run
// the fillers one after another for a long time), within a bounded time.
TEST(PanicQueue, ContendedPushesBelowCapacityAllGoIn)
{
    if (ProcessorsToRunOn() < 2) GTEST_SKIP() << "one processor to run on: no two threads ever run at once";
    constexpr uint32_t kFillers = 4;
    constexpr uint32_t kMinRounds = 200;
    constexpr long kWantedOvertaken = 2000;
    constexpr int kCapacity = 64;
    constexpr uint32_t kSinglesPerRound = 6;  // then one group of three: 9 items, 36 of 64 slots
    constexpr uint32_t kPushesPerRound = kSinglesPerRound + 1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    SConcurrentFifo<Item, kCapacity> queue;
    std::atomic<uint32_t> round{0};
    std::atomic<bool> last{false};
    std::atomic<uint32_t> finished{0};
    std::atomic<uint32_t> refused[kFillers] = {};
    std::atomic<uint32_t> clock{0};
    // The round's stamps, [filler][push]: start and end.
    uint32_t stamps[kFillers][kPushesPerRound][2] = {};

    std::vector<std::thread> fillers;
    for (uint32_t filler = 0; filler < kFillers; ++filler)
        fillers.emplace_back([&, filler] {
            for (uint32_t r = 1;; ++r) {
                while (round.load(std::memory_order_acquire) < r)
                    std::this_thread::yield();
                if (last.load(std::memory_order_acquire)) return;
                uint32_t sequence = 0;
                for (uint32_t push = 0; push < kSinglesPerRound; ++push, ++sequence) {
                    stamps[filler][push][0] = clock.fetch_add(1);
                    if (!queue.Push(MakeItem(filler, sequence))) ++refused[filler];
                    stamps[filler][push][1] = clock.fetch_add(1);
                }
                Item const group[] = {MakeItem(filler, sequence), MakeItem(filler, sequence + 1),
                                      MakeItem(filler, sequence + 2)};
                stamps[filler][kSinglesPerRound][0] = clock.fetch_add(1);
                refused[filler] += static_cast<uint32_t>(3 - queue.PushGroup(group, 3));
                stamps[filler][kSinglesPerRound][1] = clock.fetch_add(1);
                finished.fetch_add(1, std::memory_order_release);
            }
        });

    size_t popped = 0;
    long overtaken = 0;  // pushes with another filler's whole push inside them
    uint32_t rounds = 0;
    while ((rounds < kMinRounds || overtaken < kWantedOvertaken) && std::chrono::steady_clock::now() < deadline) {
        ++rounds;
        round.store(rounds, std::memory_order_release);
        while (finished.load(std::memory_order_acquire) < rounds * kFillers)
            std::this_thread::yield();
        // Emptied between rounds only, so the fillers alone contend for slots.
        for (Item item; queue.Pop(item);)
            ++popped;
        for (uint32_t a = 0; a < kFillers; ++a)
            for (auto const& outer : stamps[a]) {
                bool inside = false;
                for (uint32_t b = 0; b < kFillers && !inside; ++b)
                    for (auto const& inner : stamps[b])
                        inside = inside || (b != a && inner[0] > outer[0] && inner[1] < outer[1]);
                overtaken += inside;
            }
    }
    last.store(true, std::memory_order_release);
    round.store(rounds + 1, std::memory_order_release);
    for (std::thread& thread : fillers)
        thread.join();

    for (uint32_t filler = 0; filler < kFillers; ++filler)
        EXPECT_EQ(refused[filler].load(), 0u) << "filler " << filler << " was turned away from a queue with room";
    EXPECT_EQ(popped, size_t{rounds} * kFillers * (kSinglesPerRound + 3));
    std::printf("%ld pushes had another inside them, in %u rounds\n", overtaken, rounds);
    if (overtaken < kWantedOvertaken)
        std::printf("fewer than %ld: the fillers met too rarely on this machine to be sure\n", kWantedOvertaken);
}

TEST(PanicQueue, GroupKeepsTheLeadingItemsThatFit)
{
    SConcurrentFifo<int, 8> queue;
    int const items[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(queue.PushGroup(items, 0), 0);
    EXPECT_EQ(queue.PushGroup(items, 6), 6);
    // Six of the eight slots are taken, so only the items 1 and 2 go in and the other four are
    // dropped, not kept for later. The next call finds no slot and returns 0.
    EXPECT_EQ(queue.PushGroup(items, 6), 2) << "two slots were left";
    EXPECT_EQ(queue.PushGroup(items, 6), 0);
    std::vector<int> popped;
    for (int value = 0; queue.Pop(value);)
        popped.push_back(value);
    EXPECT_EQ(popped, (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
    // Groups wrap around the end of the storage like single items.
    for (int round = 0; round < 50; ++round) {
        // The queue is empty at the start of each round, so all five must fit. In a ring of eight
        // slots, steps of five keep moving the start of the group, so some groups run across the
        // end.
        ASSERT_EQ(queue.PushGroup(items, 5), 5);
        for (int expected : {1, 2, 3, 4, 5}) {
            int value = 0;
            ASSERT_TRUE(queue.Pop(value));
            ASSERT_EQ(value, expected);
        }
    }
}

TEST(PanicQueue, GroupsAreSeenWholeAmongSeveralFillers)
{
    constexpr uint32_t kFillers = 4;
    constexpr uint32_t kGroups = 20000;
    // 256 slots hold ten groups of 24 with 16 slots over, so a group can also go in partly. That
    // is why accepted stores a count and not a yes or no.
    constexpr int kGroupSize = 24;
    SConcurrentFifo<Item, 256> queue;
    // accepted[filler][group]: how many of the group's items went in.
    std::vector<std::vector<int>> accepted(kFillers, std::vector<int>(kGroups, 0));
    std::atomic<uint32_t> fillersDone{0};

    std::vector<std::thread> fillers;
    for (uint32_t filler = 0; filler < kFillers; ++filler)
        fillers.emplace_back([&, filler] {
            Item group[kGroupSize];
            for (uint32_t g = 0; g < kGroups; ++g) {
                for (int i = 0; i < kGroupSize; ++i)
                    group[i] = MakeItem(filler, g * kGroupSize + static_cast<uint32_t>(i));
                // Each filler writes only its own row, and the rows are read after the join, so
                // plain ints are enough.
                accepted[filler][g] = queue.PushGroup(group, kGroupSize);
            }
            ++fillersDone;
        });

    // Where each group's items turned up: (drain pass, count). A group the
    // emptier met half-published would span two passes.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> seen;
    bool intact = true;
    int pass = 0;
    auto drain = [&] {
        ++pass;
        Item item;
        while (queue.Pop(item)) {
            intact = intact && item.filler < kFillers && item.check == MakeItem(item.filler, item.sequence).check;
            // Sequences run on across groups, so dividing by 24 gives the group and the remainder
            // the place in it: 50 is place 2 of group 2. A first visit creates the entry as {0,
            // 0}, and a map needs no range check on the filler.
            auto& where = seen[{item.filler, item.sequence / kGroupSize}];
            if (where.second == 0) where.first = pass;
            // Within one drain, and from the group's first item on, in order.
            intact = intact && where.first == pass && static_cast<int>(item.sequence % kGroupSize) == where.second;
            // The count so far is also the place expected next, so a skipped, doubled or swapped
            // item clears the flag.
            ++where.second;
        }
    };
    while (fillersDone.load() < kFillers)
        drain();
    for (std::thread& thread : fillers)
        thread.join();
    drain();

    EXPECT_TRUE(intact) << "every item arrived whole, and every group within one drain";
    for (uint32_t filler = 0; filler < kFillers; ++filler)
        for (uint32_t g = 0; g < kGroups; ++g) {
            auto found = seen.find({filler, g});
            // A group with no entry had no item popped, which is right only if PushGroup returned
            // 0 for it.
            int const count = found == seen.end() ? 0 : found->second.second;
            ASSERT_EQ(count, accepted[filler][g]) << "filler " << filler << " group " << g;
        }
}

// Adapters skip the core in a block without input events unless it says a
// burst waits. Presses on another thread while the audio thread runs only
// such blocks: each block notes, as it starts, how many presses had returned
// (an acquire load), and once the flag is down every one of those bursts must
// be out (a burst hidden behind a lowered flag would wait for the next press).
TEST(PanicQueue, TheCoreNeverHidesAWaitingBurst)
{
    SPanicCore core;
    core.Resume();
    constexpr int kPresses = 20000;
    constexpr int kBurstEvents = 32;  // the default options: notes and pitch bend
    std::atomic<int> pressesReturned{0};
    std::atomic<long> eventsTaken{0};
    std::thread editor([&] {
        for (int press = 0; press < kPresses; ++press) {
            // A few bursts in flight at most: the queue never fills, so none is dropped.
            while ((press - eventsTaken.load() / kBurstEvents) > 4)
                std::this_thread::yield();
            core.SetParameter(SPanicCore::kSendParameter, 1.0f);
            core.SetParameter(SPanicCore::kSendParameter, 0.0f);
            pressesReturned.store(press + 1, std::memory_order_release);
        }
    });
    std::vector<SMidiEvent> output(SPanicCore::kMaxBlockEvents);
    long taken = 0;
    int hidden = 0;
    for (int returned = 0; returned < kPresses || core.BurstWaiting();) {
        returned = pressesReturned.load(std::memory_order_acquire);
        if (core.BurstWaiting())
            taken +=
                core.ProcessBlock(nullptr, 0, output.data(), static_cast<int>(output.size()), 64, BURST_AFTER_INPUT);
        else if (taken < static_cast<long>(returned) * kBurstEvents)
            ++hidden;
        eventsTaken.store(taken);
    }
    editor.join();
    EXPECT_EQ(hidden, 0) << "blocks that found the flag down while a returned press's burst waited";
    EXPECT_EQ(taken, static_cast<long>(kPresses) * kBurstEvents) << "every press's burst, whole";
}

}  // namespace
