/*
 * Finds the name of a request number by scanning one of two fixed tables, one for requests from
 * plug-in to host and one for requests from host to plug-in. The tables stay separate because the
 * two number ranges overlap: audioMasterAutomate and effOpen are both 0. Results point to string
 * literals, so they stay valid for the whole program and must not be freed. Nothing here changes
 * after start-up, so lookups need no lock.
 */
#include "host/OpcodeNames.h"

#include <iterator>

#include "vst/VstTypes.h"

namespace vqhost {
namespace {

struct OpcodeName {
    int32_t opcode;
    char const* name;
};

// Uses one token twice, as the value and, through #x, as the text, so a name cannot drift from its
// constant: VQ_NAME(effOpen) gives {effOpen, "effOpen"}. A misspelt entry fails to compile.
#define VQ_NAME(x)                                                                                                     \
    {                                                                                                                  \
        x, #x                                                                                                          \
    }
// Order does not matter to Lookup, so a new opcode can be added anywhere; until it is listed, it
// shows as "unknown".
OpcodeName const kAudioMasterNames[] = {
    VQ_NAME(audioMasterAutomate),
    VQ_NAME(audioMasterVersion),
    VQ_NAME(audioMasterCurrentId),
    VQ_NAME(audioMasterIdle),
    VQ_NAME(audioMasterWantMidi),
    VQ_NAME(audioMasterGetTime),
    VQ_NAME(audioMasterProcessEvents),
    VQ_NAME(audioMasterIOChanged),
    VQ_NAME(audioMasterSizeWindow),
    VQ_NAME(audioMasterGetSampleRate),
    VQ_NAME(audioMasterGetBlockSize),
    VQ_NAME(audioMasterGetVendorString),
    VQ_NAME(audioMasterGetProductString),
    VQ_NAME(audioMasterGetVendorVersion),
    VQ_NAME(audioMasterCanDo),
    VQ_NAME(audioMasterGetDirectory),
    VQ_NAME(audioMasterUpdateDisplay),
    VQ_NAME(audioMasterBeginEdit),
    VQ_NAME(audioMasterEndEdit),
};

OpcodeName const kEffectNames[] = {
    VQ_NAME(effOpen),
    VQ_NAME(effClose),
    VQ_NAME(effSetProgram),
    VQ_NAME(effGetProgram),
    VQ_NAME(effSetProgramName),
    VQ_NAME(effGetProgramName),
    VQ_NAME(effGetParamLabel),
    VQ_NAME(effGetParamDisplay),
    VQ_NAME(effGetParamName),
    VQ_NAME(effSetSampleRate),
    VQ_NAME(effSetBlockSize),
    VQ_NAME(effMainsChanged),
    VQ_NAME(effEditGetRect),
    VQ_NAME(effEditOpen),
    VQ_NAME(effEditClose),
    VQ_NAME(effEditIdle),
    VQ_NAME(effGetChunk),
    VQ_NAME(effSetChunk),
    VQ_NAME(effProcessEvents),
    VQ_NAME(effCanBeAutomated),
    VQ_NAME(effString2Parameter),
    VQ_NAME(effGetProgramNameIndexed),
    VQ_NAME(effGetInputProperties),
    VQ_NAME(effGetOutputProperties),
    VQ_NAME(effGetPlugCategory),
    VQ_NAME(effSetBypass),
    VQ_NAME(effGetEffectName),
    VQ_NAME(effGetVendorString),
    VQ_NAME(effGetProductString),
    VQ_NAME(effGetVendorVersion),
    VQ_NAME(effVendorSpecific),
    VQ_NAME(effCanDo),
    VQ_NAME(effGetTailSize),
    VQ_NAME(effGetParameterProperties),
    VQ_NAME(effGetVstVersion),
    VQ_NAME(effEditKeyDown),
    VQ_NAME(effEditKeyUp),
    VQ_NAME(effSetEditKnobMode),
    VQ_NAME(effBeginSetProgram),
    VQ_NAME(effEndSetProgram),
    VQ_NAME(effStartProcess),
    VQ_NAME(effStopProcess),
    VQ_NAME(effSetProcessPrecision),
};
#undef VQ_NAME

// Taking the table as a reference to an array keeps its length in the type, so the loop covers
// tables of different sizes without a count or an end marker. The first matching entry wins.
template <typename Table>
char const* Lookup(Table const& table, int32_t opcode)
{
    for (OpcodeName const& entry : table) {
        if (entry.opcode == opcode) {
            return entry.name;
        }
    }
    // A string and not null, so a trace can print the result without checking it.
    return "unknown";
}

}  // namespace

char const* AudioMasterOpcodeName(int32_t opcode) { return Lookup(kAudioMasterNames, opcode); }

char const* EffectOpcodeName(int32_t opcode) { return Lookup(kEffectNames, opcode); }

}  // namespace vqhost
