// Names of the request numbers, for traces.
#pragma once

#include <cstdint>

namespace vqhost {

// "audioMasterCanDo"; "unknown" for a number the table lacks.
char const* AudioMasterOpcodeName(int32_t opcode);
// "effOpen"; "unknown" likewise.
char const* EffectOpcodeName(int32_t opcode);

}  // namespace vqhost
