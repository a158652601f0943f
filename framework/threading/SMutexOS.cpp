#include "framework/threading/SMutexOS.h"

#include <cerrno>

namespace vorn {
namespace threading {

SMutexOS::SMutexOS() : locked(false)
{
    // Error checking costs nothing measurable here and turns misuse into a result code.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SMutexOS::~SMutexOS()
{
    if (locked.load()) Unlock();
    pthread_mutex_destroy(&mutex);
}

int SMutexOS::Lock()
{
    int const result = pthread_mutex_lock(&mutex);
    if (result != EINVAL && result != EDEADLK) locked.store(true);
    return result;
}

int SMutexOS::Unlock()
{
    // The flag is cleared while the mutex is still held, so it cannot overwrite the
    // mark of the next holder; a refused unlock puts it back.
    bool const wasLocked = locked.exchange(false);
    int const result = pthread_mutex_unlock(&mutex);
    if (result == EPERM || result == EINVAL) locked.store(wasLocked);
    return result;
}

}  // namespace threading
}  // namespace vorn
