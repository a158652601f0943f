#pragma once

#include <ctime>

namespace vorn {
namespace threading {

// Sleeps the calling thread for whole milliseconds (negative counts as 0); returns
// usleep's result. A cancellation point.
int ThreadSleep(int milliseconds);

// Sleeps for a fractional number of seconds, resuming after signals so the full time
// passes. Returns 0, or -1 with errno set (EINVAL for a negative, NaN or too large time).
int PreciseSleep(double seconds);

// The request PreciseSleep hands to nanosleep; false when seconds cannot be expressed.
bool PreciseSleepRequest(double seconds, timespec& request);

}  // namespace threading
}  // namespace vorn
