// The URIs and port indices the bundle's description declares, shared by the
// DSP and the UI library (velvetquench.ttl holds the same values).
#pragma once

#include <cstdint>

namespace vqlv2 {

constexpr char const* kPluginUri = "https://velvetquench.io/plugins/velvetquench";
constexpr char const* kUiUri = "https://velvetquench.io/plugins/velvetquench#ui";
// The object type of a press of the panel's panic button.
constexpr char const* kPressUri = "https://velvetquench.io/plugins/velvetquench#Press";
// The saved state's one property: the 128-byte program record.
constexpr char const* kRecordUri = "https://velvetquench.io/plugins/velvetquench#record";

enum Port : uint32_t {
    PORT_IN_L = 0,
    PORT_IN_R = 1,
    PORT_OUT_L = 2,
    PORT_OUT_R = 3,
    PORT_MIDI_IN = 4,
    PORT_MIDI_OUT = 5,
    // The eight settings in the core's parameter order (the last four came
    // later, after every earlier port, so that those keep their indices).
    PORT_NOTES = 6,
    PORT_SOUNDS = 7,
    PORT_PITCH = 8,
    PORT_SEND = 9,
    PORT_PEDALS = 10,
    PORT_NOTE_OFFS = 11,
    PORT_CONTROLLERS = 12,
    PORT_EXPAND = 13,
    PORT_COUNT = 14,
};

constexpr uint32_t kFirstControlPort = PORT_NOTES;
constexpr int kControlCount = 8;

}  // namespace vqlv2
