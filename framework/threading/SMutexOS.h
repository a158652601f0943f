#pragma once

#include "framework/threading/SMutexBase.h"

#include <atomic>
#include <pthread.h>

namespace vorn {
namespace threading {

// A POSIX mutex, not recursive. Lock and Unlock hand back the POSIX result code;
// a second Lock by the holder and an Unlock by another thread fail with
// EDEADLK and EPERM instead of hanging or silently releasing someone else's lock.
// Any thread.
class SMutexOS : public SMutexBase {
public:
    SMutexOS();
    // Releases a lock still held through this object before the mutex goes.
    ~SMutexOS() override;

    int Lock() override;
    int Unlock() override;

    bool IsLocked() const { return locked.load(); }

private:
    pthread_mutex_t mutex;
    std::atomic<bool> locked;
};

}  // namespace threading
}  // namespace vorn
