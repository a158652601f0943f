#include "framework/threading/Sleep.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

namespace vorn {
namespace threading {

int ThreadSleep(int milliseconds)
{
    if (milliseconds <= 0) return usleep(0);
    // usleep counts microseconds in 32 bits; long pauses go in steps of 1000 s.
    int const step = 1000000;
    int result = 0;
    while (milliseconds > 0 && result == 0) {
        int const now = milliseconds < step ? milliseconds : step;
        result = usleep(static_cast<useconds_t>(now) * 1000u);
        milliseconds -= now;
    }
    return result;
}

bool PreciseSleepRequest(double seconds, timespec& request)
{
    double const limit = static_cast<double>(std::numeric_limits<time_t>::max());
    if (!(seconds >= 0.0) || !(seconds < limit)) return false;
    time_t const whole = static_cast<time_t>(seconds);
    long nanoseconds = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    if (nanoseconds > 999999999L) nanoseconds = 999999999L;
    request.tv_sec = whole;
    request.tv_nsec = nanoseconds;
    return true;
}

int PreciseSleep(double seconds)
{
    timespec request;
    if (!PreciseSleepRequest(seconds, request)) {
        errno = EINVAL;
        return -1;
    }
    int result;
    // An interrupted call leaves the time still to sleep in the same record.
    while ((result = nanosleep(&request, &request)) != 0 && errno == EINTR) {}
    return result;
}

}  // namespace threading
}  // namespace vorn
