/*
 * Events start with type -1, which ValidEventType rejects, until Fill gives them a real one.
 */
#include "framework/gui/windows/SEvent.h"

namespace vorn::gui {

SEvent::SEvent()
    : time(clock()), type(-1), first(0), second(0), fvalue(0.0f), sender(nullptr), lock(nullptr), data(nullptr)
{
}

// A refilled event keeps its earlier time unless Stamp() is called too.
void SEvent::Fill(int newType, int newFirst, int newSecond, float newValue, void* newData, SControl* newSender,
                  threading::SMutexID* newLock)
{
    type = newType;
    first = newFirst;
    second = newSecond;
    fvalue = newValue;
    data = newData;
    sender = newSender;
    lock = newLock;
}

}  // namespace vorn::gui
