#include "framework/threading/SMutexID.h"

#include <ctime>

namespace vorn {
namespace threading {

SMutexID::SMutexID() : count(0), locked(false) {}

SMutexID::~SMutexID()
{
    if (locked.exchange(false)) count.fetch_sub(1);
}

int SMutexID::Lock()
{
    if (count.fetch_add(1) + 1 > 1) {
        timespec const yield = {0, 0};
        do {
            count.fetch_sub(1);
            nanosleep(&yield, nullptr);
        } while (count.fetch_add(1) + 1 > 1);
    }
    locked.store(true);
    return 0;
}

int SMutexID::Unlock()
{
    // Clear the mark before letting the next holder in, so it cannot wipe out theirs.
    locked.store(false);
    count.fetch_sub(1);
    return 0;
}

}  // namespace threading
}  // namespace vorn
