// The toolkit's event record: what a control sends to its listeners.
#pragma once

#include <ctime>

namespace vorn::threading {
class SMutexID;
}

namespace vorn::gui {

class SControl;

// Event types with a sender in this system; the switchboard knows 0 to 12.
enum SEventType {
    EVENT_VALUE = 3,  // a label, button or image label reports a press or value change
    EVENT_TIMER = 9,  // a timer tick: first 1, second the timer's identifier
    EVENT_LIST = 10,  // results of listings and matrices (none in this plug-in)
    EVENT_SHORTCUT = 11,  // a key shortcut matched: first 4, second 0, data three ints
};

// Number of event types, 0 to EVENT_TYPE_COUNT - 1.
constexpr int EVENT_TYPE_COUNT = 13;

// True for a type the switchboard knows (tested as unsigned, so -1 fails).
inline bool ValidEventType(int type) { return static_cast<unsigned int>(type) < EVENT_TYPE_COUNT; }

class SEvent {
public:
    // time = clock(), type = -1, everything else 0 or null.
    SEvent();

    // Sets every field but time.
    void Fill(int type, int first, int second, float fvalue, void* data, SControl* sender, threading::SMutexID* lock);
    // clock() into time.
    void Stamp() { time = clock(); }

    clock_t time;
    int type;
    int first;
    int second;
    float fvalue;
    SControl* sender;
    threading::SMutexID* lock;  // held around each listener's ParseEvent when set
    void* data;  // the sender's, not owned
};

}  // namespace vorn::gui
