#include "framework/gui/windows/SEventManager.h"

#include "framework/gui/windows/SControl.h"
#include "framework/threading/SMutexID.h"

namespace vorn::gui {

SEventManager::SEventManager()
{
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type)
        handlers[type].type = type;
}

void SEventManager::EnableHandler(int type)
{
    if (ValidEventType(type)) handlers[type].handled = true;
}

void SEventManager::DisableHandler(int type)
{
    if (ValidEventType(type)) handlers[type].handled = false;
}

bool SEventManager::EventHandled(int type) const { return ValidEventType(type) && handlers[type].handled; }

SEventHandler* SEventManager::GetEventHandler(int type) { return ValidEventType(type) ? &handlers[type] : nullptr; }

int SEventManager::EnableListener(SControl* listener, int type)
{
    if (!ValidEventType(type)) return -1;
    return handlers[type].RegisterControl(listener);
}

void SEventManager::DisableListener(SControl* listener, int type)
{
    if (ValidEventType(type)) handlers[type].UnRegisterControl(listener);
}

// Sender's thread.
int SEventManager::Deliver(SEvent* record)
{
    if (record == nullptr || !ValidEventType(record->type)) return 0;
    SEventHandler const& handler = handlers[record->type];
    std::size_t index = 0;
    for (; index < handler.Count(); ++index) {
        SControl* const listener = handler.Listener(index);
        // The same lock is released that was taken, whatever the listener does to the record.
        threading::SMutexID* const lock = record->lock;
        if (lock) lock->Lock();
        listener->ParseEvent(record);
        if (lock) lock->Unlock();
    }
    return static_cast<int>(index);
}

}  // namespace vorn::gui
