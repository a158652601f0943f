/*
 * Adds the newer host requests on top of the base dispatcher and wraps the plug-in's own requests
 * to the host. An incoming opcode is matched here first, and anything unknown goes on to
 * AudioEffect::dispatcher. Requests that need a buffer answer 0 when the pointer is null, so the
 * virtual handlers behind them can rely on it. Outgoing requests pass through callHost, which
 * gives 0 without a host callback, so the wrappers then report false, 0 or null.
 */
#include "vst/AudioEffectX.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

// Derived from the record's flags at each call, so a plug-in that calls isSynth() is reported as a
// synth without overriding this.
VstPlugCategory AudioEffectX::getPlugCategory()
{
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text ? string2parameter(index, text) : 0;
    case effGetProgramNameIndexed:
        // The category travels in value and the program in index, so the two change places in the
        // call.
        return text ? getProgramNameIndexed(static_cast<VstInt32>(value), index, text) : 0;
    case effGetInputProperties:
        return ptr ? getInputProperties(index, ptr) : 0;
    case effGetOutputProperties:
        return ptr ? getOutputProperties(index, ptr) : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return text ? getEffectName(text) : 0;
    case effGetVendorString:
        return text ? getVendorString(text) : 0;
    case effGetProductString:
        return text ? getProductString(text) : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        // Passed on unfiltered: ptr may be null here, and the override has to check it.
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    default:
        // For effClose the base deletes this object, so no member may be touched after this call.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Only an answer of exactly 1 counts as accepted, unlike the wrappers below that take any
    // nonzero value.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::wantEvents(VstInt32 filter) { return callHost(audioMasterWantMidi, 0, filter) != 0; }

// The host returns the address as an integer. The text is not copied, and the result is null
// without a host callback.
char* AudioEffectX::getDirectory() { return reinterpret_cast<char*>(callHost(audioMasterGetDirectory)); }

bool AudioEffectX::getHostVendorString(char* text) { return callHost(audioMasterGetVendorString, 0, 0, text) != 0; }

bool AudioEffectX::getHostProductString(char* text) { return callHost(audioMasterGetProductString, 0, 0, text) != 0; }

VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }

VstInt32 AudioEffectX::canHostDo(char const* text)
{
    // The callback takes a plain void*, hence the const_cast; the text is meant to be read only.
    return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // Width goes in the index argument and height in value, the two integer slots of the callback.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
