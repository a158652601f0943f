// Binary types of the VST 2 host interface, written from the interface's
// published layout. Every field uses fixed-width or pointer-sized integers so
// that the same declarations hold on i386 and x86_64.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead because the function types below take a pointer to the record, while the record
// itself holds those function types.
struct AEffect;

// Host callback and the record's entry points all use the C convention.
extern "C" {
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt);
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);
}

// AudioEffect::FromRecord accepts a record only with this value, and the destructor zeroes it, so
// both must use the same constant.
constexpr VstInt32 kEffectMagic = 0x56737450;  // 'VstP'

// Four characters packed big-endian first, the way unique IDs are written.
constexpr VstInt32 FourCharCode(char a, char b, char c, char d)
{
    // Each char passes through unsigned char first, since a signed 0xE9 would widen to 0xFFFFFFE9
    // and overwrite the higher bytes. Shifting as uint32_t also keeps a first byte of 0x80 or more
    // from overflowing a signed int. 'V', 's', 't', 'P' gives 0x56737450.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// Host and plug-in access this memory directly, so field order and widths are a binary contract.
// Natural alignment adds padding: on 64-bit, magic takes 4 bytes plus 4 of padding, putting
// dispatcher at 8, and four pointers later numPrograms is at 40. On 32-bit the same fields sit at
// 4 and 20.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    // Pointer-sized, so the fields after it shift between architectures: initialDelay is at 80 on
    // 64-bit and at 48 on 32-bit.
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // AudioEffect stores its own address here, and the entry points use it to get back to the
    // object; its destructor sets it to null.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // AudioEffect leaves this null, so effFlagsCanDoubleReplacing needs a plug-in that fills it
    // in.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to its full size: 136 + 56 = 192 bytes on 64-bit, 88 + 56 = 144 on 32-bit.
    char future[56];
};

// Single bits combined in AEffect::flags. The skipped positions must stay skipped, because the
// host tests the bits by value.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests from the host to the plug-in.
enum AEffectOpcodes : VstInt32 {
    // The numbers are the interface itself, so gaps such as 9 or 16 to 18 must not be closed by
    // renumbering.
    effOpen = 0,
    // AudioEffect deletes itself on this request, and the record goes with it because it is a
    // member.
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A nonzero value calls resume(), zero calls suspend().
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // ptr is the place where the plug-in stores the address of its data, and the result is the
    // size in bytes. A nonzero index asks for a single preset. effSetChunk uses index the same
    // way, with the data in ptr and its size in value.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    // The dispatchers of AudioEffect and AudioEffectX have no case for this opcode or those after
    // it, so they answer 0 unless a derived class handles them.
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Requests from the plug-in to the host.
enum AudioMasterOpcodes : VstInt32 {
    // The parameter number goes in index and its new value in opt, as setParameterAutomated sends
    // them.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Tells which record a VstEvent pointer really refers to; check type before casting to one of the
// structs below.
enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of every event record; 32 bytes on both architectures.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;  // bytes after type and byteSize
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// Repeats the first four fields of VstEvent, so a pointer can be cast once type is known. The
// 16-byte head and two 4-byte integers put midiData at 24, and the rest fills the 32 bytes.
struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Plain char may be signed: a note-on status of 0x90 then reads as -112, so convert to
    // unsigned char before comparing or masking.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Shares only the head with VstEvent and is larger on 64-bit: 20 bytes of integers, 4 of padding
// and three 8-byte fields make 48. Events are therefore reached through the pointers in VstEvents,
// not by stepping through an array of VstEvent.
struct VstMidiSysexEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // Points to data outside the record, dumpBytes long, so copying the struct does not copy the
    // message.
    char* sysexDump;
    VstIntPtr resvd2;
};

// A list of events; hosts and plug-ins allocate it with room for more than
// the two pointers declared here.
struct VstEvents {
    // Gives the real length of events, which may exceed 2. Allocate offsetof(VstEvents, events)
    // plus one pointer per event: five events need 16 + 5 * 8 = 56 bytes on 64-bit.
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// The order is top, left, bottom, right, so a brace initializer for a 400 by 300 editor is {0, 0,
// 300, 400}. The editor's getRect hands out a pointer to this struct, so its storage must outlive
// the call.
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Layout checks for the two architectures the library is built for.
static_assert(sizeof(VstEvent) == 32, "VstEvent must be 32 bytes");
// Equal size with VstEvent lets a MIDI event occupy the generic record's place.
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent must be 32 bytes");
static_assert(sizeof(ERect) == 8, "ERect must be 8 bytes");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "midiData offset");
#if defined(__x86_64__) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
// These offsets catch a field that was added, reordered or given another width, which would
// otherwise compile and make the host read the wrong memory.
static_assert(sizeof(AEffect) == 192, "AEffect is 192 bytes on 64-bit");
static_assert(offsetof(AEffect, dispatcher) == 8, "dispatcher offset");
static_assert(offsetof(AEffect, numPrograms) == 40, "numPrograms offset");
static_assert(offsetof(AEffect, flags) == 56, "flags offset");
static_assert(offsetof(AEffect, initialDelay) == 80, "initialDelay offset");
static_assert(offsetof(AEffect, object) == 96, "object offset");
static_assert(offsetof(AEffect, uniqueID) == 112, "uniqueID offset");
static_assert(offsetof(AEffect, processReplacing) == 120, "processReplacing offset");
static_assert(offsetof(AEffect, future) == 136, "future offset");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents pointer array offset");
static_assert(sizeof(VstMidiSysexEvent) == 48, "sysex record size");
#else
// Every target not recognized as 64-bit lands in this branch, so the pointer size is checked
// before the 32-bit numbers are applied.
static_assert(sizeof(void*) == 4, "only 32- and 64-bit builds are supported");
static_assert(sizeof(AEffect) == 144, "AEffect is 144 bytes on 32-bit");
static_assert(offsetof(AEffect, dispatcher) == 4, "dispatcher offset");
static_assert(offsetof(AEffect, numPrograms) == 20, "numPrograms offset");
static_assert(offsetof(AEffect, flags) == 36, "flags offset");
static_assert(offsetof(AEffect, initialDelay) == 48, "initialDelay offset");
static_assert(offsetof(AEffect, object) == 64, "object offset");
static_assert(offsetof(AEffect, uniqueID) == 72, "uniqueID offset");
static_assert(offsetof(AEffect, processReplacing) == 80, "processReplacing offset");
static_assert(offsetof(AEffect, future) == 88, "future offset");
static_assert(offsetof(VstEvents, events) == 8, "VstEvents pointer array offset");
// Three 4-byte fields follow the 20 bytes of integers without padding, so the record is 32 bytes
// here instead of 48.
static_assert(sizeof(VstMidiSysexEvent) == 32, "sysex record size");
#endif
