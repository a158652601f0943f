// What the test host records of a plug-in's callbacks.
#pragma once

#include <cstdint>
#include <string>

#include "vst/VstTypes.h"

namespace vqhost {

// One call of the host callback. text: the string of a canDo request, or
// the text the host answered to a string request (vendor, product, directory).
struct CallbackRecord {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
    std::string text;
};

// A type-1 event the plug-in sent through audioMasterProcessEvents, copied
// whole, with the block number the host had set when it arrived.
struct ReceivedEvent {
    int block = 0;
    VstMidiEvent event{};
};

// One audioMasterAutomate call, with the block number the host had set.
struct AutomationRecord {
    int32_t index = 0;
    float value = 0.0f;
    int block = 0;
};

}  // namespace vqhost
