/*
 * Forwards a control's timer to the STimerObject it owns, which runs the ticks.
 */
#include "framework/threading/STimer.h"

#include "framework/threading/STimerObject.h"

namespace vorn::threading {

STimer::STimer(gui::SControl* newOwner, unsigned int newIdentifier, unsigned int newStartValue)
    : owner(newOwner), interval(0), startValue(newStartValue), identifier(newIdentifier), running(false),
      worker(new STimerObject)
{
}

STimer::~STimer()
{
    if (running) worker->Stop();
    running = false;
    delete worker;
}

void STimer::Start(unsigned int newInterval)
{
    interval = newInterval;
    // The identifier is passed again at a start because the worker's Stop zeroes its own copy;
    // this one survives.
    worker->Start(owner, static_cast<int>(identifier), interval);
    running = true;
}

void STimer::Stop()
{
    worker->Stop();
    running = false;
}

}  // namespace vorn::threading
