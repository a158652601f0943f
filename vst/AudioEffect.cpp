#include "vst/AudioEffect.h"

#include "vst/AEffEditor.h"

#include <climits>

extern "C" {
// Entry points stored in the effect record. A host that hands back a record
// it does not own (or one already closed) gets nothing done rather than a crash.
static VstIntPtr DispatchProc(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* plugin = AudioEffect::FromRecord(effect);
    return plugin ? plugin->dispatcher(opcode, index, value, ptr, opt) : 0;
}

static void ProcessProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* plugin = AudioEffect::FromRecord(effect)) plugin->process(inputs, outputs, sampleFrames);
}

static void ProcessReplacingProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* plugin = AudioEffect::FromRecord(effect)) plugin->processReplacing(inputs, outputs, sampleFrames);
}

static void SetParameterProc(AEffect* effect, VstInt32 index, float value)
{
    if (AudioEffect* plugin = AudioEffect::FromRecord(effect)) plugin->setParameter(index, value);
}

static float GetParameterProc(AEffect* effect, VstInt32 index)
{
    AudioEffect* plugin = AudioEffect::FromRecord(effect);
    return plugin ? plugin->getParameter(index) : 0.0f;
}
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : numPrograms(numPrograms), numParams(numParams), audioMaster(audioMaster)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = DispatchProc;
    cEffect.process = ProcessProc;
    cEffect.setParameter = SetParameterProc;
    cEffect.getParameter = GetParameterProc;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = ProcessReplacingProc;
}

AudioEffect::~AudioEffect()
{
    // Clear the back pointer so that a stale record can no longer reach us.
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* e)
{
    editor = e;
    setFlag(effFlagsHasEditor, e != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // From the record's construction on, every call carries its address, also
    // inside the entry before the host holds it (its user field is not set
    // then). Only the entry's version query, made before any record exists,
    // passes a null effect, and the entry makes that call itself.
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::dispatchEditor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!editor) return 0;
    switch (opcode) {
    case effEditGetRect:
        return ptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
        return editor->open(ptr);
    case effEditClose:
        editor->close();
        return 0;
    case effEditIdle:
        editor->idle();
        return 0;
    case effEditKeyDown:
        return editor->onKeyDown(index, value, opt);
    case effEditKeyUp:
        return editor->onKeyUp(index, value, opt);
    case effSetEditKnobMode:
        return editor->setKnobMode(static_cast<VstInt32>(value));
    default:
        return 0;
    }
}

// Chunk sizes arrive pointer-sized; anything negative is no data at all.
static VstInt32 ChunkSize(VstIntPtr value)
{
    if (value < 0) return -1;
    return value > INT32_MAX ? INT32_MAX : static_cast<VstInt32>(value);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        delete this;  // the host never touches the record again
        return 1;
    case effSetProgram:
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effGetChunk:
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: {
        VstInt32 size = ChunkSize(value);
        return (ptr && size >= 0) ? setChunk(ptr, size, index != 0) : 0;
    }
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
        return dispatchEditor(opcode, index, value, ptr, opt);
    default:
        return 0;
    }
}
