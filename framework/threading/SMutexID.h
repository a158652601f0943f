#pragma once

#include "framework/threading/SMutexBase.h"

#include <atomic>
#include <cstdint>

namespace vorn {
namespace threading {

// A counting spin lock: one atomic add when free, a zero-length sleep to yield when
// contended. Not re-entrant, not fair. Any thread.
class SMutexID : public SMutexBase {
public:
    SMutexID();
    // Releases a lock still held through this object.
    ~SMutexID() override;

    // Both results carry no information.
    int Lock() override;
    // Does not check that the caller holds the lock.
    int Unlock() override;

    bool IsLocked() const { return locked.load(); }

private:
    std::atomic<std::int32_t> count;  // threads holding or trying to take the lock
    std::atomic<bool> locked;
};

}  // namespace threading
}  // namespace vorn
