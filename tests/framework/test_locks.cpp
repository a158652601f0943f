#include "framework/threading/SMutexID.h"
#include "framework/threading/SMutexOS.h"
#include "framework/threading/SThread.h"

#include <gtest/gtest.h>

#include "WaitUntil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Two tests misuse the mutex on purpose to check the refusal codes; ThreadSanitizer
// would report exactly that misuse.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) char const* __tsan_default_suppressions()
{
    // Each entry matches part of a test's symbol name, so renaming one of these tests means
    // changing the text here as well.
    return "mutex:*UnlockByAnotherThreadIsRefused*\nmutex:*UnlockWhenFreeIsRefused*\n";
}
#endif

using vorn::threading::SMutexBase;
using vorn::threading::SMutexID;
using vorn::threading::SMutexOS;
using vorn::threading::SThread;

namespace {

template <typename Lock>
class LockTest : public ::testing::Test {
};

using LockTypes = ::testing::Types<SMutexOS, SMutexID>;
TYPED_TEST_SUITE(LockTest, LockTypes);

}  // namespace

// The holder always sees the lock marked: a leaving holder that cleared the
// mark after letting the next one in would wipe out the next one's mark.
TYPED_TEST(LockTest, KeepsConcurrentIncrementsWholeAndMarked)
{
    TypeParam lock;
    SMutexBase& base = lock;
    long counter = 0;
    long unmarked = 0;  // counted under the lock
    int const threadCount = 8;
    int const perThread = 50000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            // All start together, so that the lock is contended throughout.
            ++ready;
            while (ready.load() < threadCount)
                std::this_thread::yield();
            for (int i = 0; i < perThread; ++i) {
                base.Lock();
                ++counter;
                // Checked just before leaving, so that a late clear by the last holder shows.
                if (!lock.IsLocked()) ++unmarked;
                base.Unlock();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(long{threadCount} * perThread, counter);
    EXPECT_EQ(unmarked, 0) << "times a holder found its lock unmarked";
}

TYPED_TEST(LockTest, SecondLockerProceedsOnlyAfterUnlock)
{
    TypeParam lock;
    lock.Lock();
    EXPECT_TRUE(lock.IsLocked());
    std::atomic<bool> acquired{false};
    std::thread contender([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    // Gives the contender time to reach Lock. If it is slower than that, the next check passes
    // without proving anything, but it cannot fail wrongly.
    SThread::Sleep(30);
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    EXPECT_TRUE(WaitUntil([&] { return acquired.load(); }));
    contender.join();
    // Read only after the join, because the contender sets its flag before it unlocks.
    EXPECT_FALSE(lock.IsLocked());
}

TEST(MutexOS, LockAndUnlockReportTheResultCode)
{
    SMutexOS lock;
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(0, lock.Lock());
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(0, lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
}

TEST(MutexOS, RelockByTheHolderFailsWithoutChangingTheState)
{
    SMutexOS lock;
    ASSERT_EQ(0, lock.Lock());
    // The refused call adds no second level of locking, so the single Unlock below frees the
    // mutex.
    EXPECT_EQ(EDEADLK, lock.Lock());
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(0, lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
}

TEST(MutexOS, UnlockByAnotherThreadIsRefused)
{
    SMutexOS lock;
    ASSERT_EQ(0, lock.Lock());
    int result = 0;
    // Joining at once makes the plain int readable without further synchronisation.
    std::thread([&] { result = lock.Unlock(); }).join();
    EXPECT_EQ(EPERM, result);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(0, lock.Unlock());
}

TEST(MutexOS, UnlockWhenFreeIsRefused)
{
    SMutexOS lock;
    EXPECT_EQ(EPERM, lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(0, lock.Lock());
    EXPECT_EQ(0, lock.Unlock());
}
