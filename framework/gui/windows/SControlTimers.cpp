// SControl's timers: the control's own timer and further ones, each ticking on
// a thread of its own and delivering EVENT_TIMER through the control's event
// switchboard, and the idle timer with its idle function.
#include "framework/gui/windows/SControl.h"

#include "framework/gui/windows/SControlGlobals.h"

#include "framework/threading/STimer.h"
#include "framework/threading/STimerIdle.h"

namespace vorn::gui {

void SControl::CreateTimer(int interval, bool start)
{
    StopTimer(true);
    style |= STYLE_TIMED;
    timerId = globals ? globals->NextIdentifier() : 0;
    timer = new threading::STimer(this, static_cast<unsigned int>(timerId), 0);
    if (start) timer->Start(static_cast<unsigned int>(interval));
}

threading::STimer* SControl::AddTimer(int interval, bool start)
{
    EnableEventHandler(EVENT_TIMER);
    AddEventListener(this, EVENT_TIMER);
    int const identifier = globals ? globals->NextIdentifier() : 0;
    auto* const added = new threading::STimer(this, static_cast<unsigned int>(identifier), 0);
    if (start) added->Start(static_cast<unsigned int>(interval));
    return added;
}

void SControl::StartTimer(int interval)
{
    if (timer) timer->Start(static_cast<unsigned int>(interval));
}

void SControl::StopTimer(bool destroy)
{
    if (!timer) return;
    timer->Stop();
    if (!destroy) return;
    delete timer;
    timer = nullptr;
    timerId = 0;
}

void SControl::CreateIdleTimer(int interval, bool flag)
{
    if (idleTimer) return;
    int const identifier = globals ? globals->NextIdentifier() : 0;
    idleTimer = new threading::STimerIdle(this, identifier, interval, flag);
}

void SControl::CreateIdleFunction(void (**slot)(void*), void* data)
{
    if (idleTimer) idleTimer->SetFunction(slot, data);
}

void SControl::DestroyIdleFunction()
{
    if (idleTimer) idleTimer->RemoveFunction();
}

void SControl::DestroyIdleTimer()
{
    delete idleTimer;
    idleTimer = nullptr;
}

}  // namespace vorn::gui
