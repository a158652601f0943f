// The panic queue under several filling threads and one emptying thread:
// nothing lost, nothing doubled, each filler's items in its own order.
#include "plugin/SConcurrentFifo.h"
#include "plugin/SFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Item {
    uint32_t filler;
    uint32_t sequence;
    uint32_t check;  // a torn copy would not match
};

Item MakeItem(uint32_t filler, uint32_t sequence) { return {filler, sequence, (filler * 2654435761u) ^ sequence}; }

TEST(PanicQueue, SingleThreadBehavesLikeTheFifo)
{
    SConcurrentFifo<int, 4> queue;
    SFifo<int, 4> fifo;
    int value = 0;
    EXPECT_FALSE(queue.Pop(value));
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
    std::atomic<uint32_t> accepted[kFillers] = {};
    std::atomic<uint32_t> fillersDone{0};

    std::vector<std::thread> fillers;
    for (uint32_t filler = 0; filler < kFillers; ++filler)
        fillers.emplace_back([&, filler] {
            for (uint32_t sequence = 0; sequence < kItemsPerFiller; ++sequence)
                if (queue.Push(MakeItem(filler, sequence))) ++accepted[filler];
            ++fillersDone;
        });

    std::vector<std::vector<uint32_t>> popped(kFillers);
    bool intact = true;
    auto drain = [&] {
        Item item;
        while (queue.Pop(item)) {
            intact = intact && item.filler < kFillers && item.check == MakeItem(item.filler, item.sequence).check;
            if (item.filler < kFillers) popped[item.filler].push_back(item.sequence);
        }
    };
    while (fillersDone.load() < kFillers)
        drain();
    for (std::thread& thread : fillers)
        thread.join();
    drain();

    EXPECT_TRUE(intact) << "every item arrived whole";
    for (uint32_t filler = 0; filler < kFillers; ++filler) {
        EXPECT_EQ(popped[filler].size(), accepted[filler].load()) << "filler " << filler;
        for (size_t i = 1; i < popped[filler].size(); ++i)
            ASSERT_LT(popped[filler][i - 1], popped[filler][i]) << "filler " << filler << " out of order";
    }
}

}  // namespace
