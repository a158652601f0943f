#include "plugin/SPlugin.h"

#include "core/SPanicCore.h"

#include "editor/SGlobals.h"
#include "editor/SPluginEditor.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <cstring>

namespace {

char const* const kCanDoTexts[] = {
    "sendVstMidiEvent", "sendVstEvents", "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
};

// Indexed by the editor's host code, so the order of the entries matters.
char const* const kHostNames[] = {
    "(unknown)", "Sonar",         "Energy XT",       "Project 5",  "FL Studio", "Cantabile", "SaviHost",
    "Melodyne",  "Cubase/Nuendo", "Cubase4/Nuendo4", "Samplitude", "Tracktion", "Phrazor",   "Usine",
};

constexpr size_t kEffectNameBufferSize = 128;
constexpr size_t kDirectoryBufferSize = 512;

// Everything up to and including the last '/' or '\\', cut to fit the buffer.
void CopyDirectoryPart(char const* path, char* out, size_t outSize)
{
    // For "/a/b.so" the scan stops at 3 and "/a/" is copied. No terminator is written: the caller
    // passes a zeroed buffer, and the cut to outSize - 1 keeps its last zero.
    size_t length = std::strlen(path);
    size_t end = length;
    while (end > 0 && path[end - 1] != '/' && path[end - 1] != '\\')
        --end;
    if (end == 0) end = length;  // no separator at all: keep the text as it is
    if (end > outSize - 1) end = outSize - 1;
    std::memcpy(out, path, end);
}

}  // namespace

SPlugin::SPlugin(audioMasterCallback audioMaster, int& status)
    : AudioEffectX(audioMaster, 1, SPanicCore::kParameterCount)
{
    globals = new SGlobals();
    pluginEditor = new SPluginEditor(this, globals, status);
    setEditor(pluginEditor);

    isSynth(true);
    setUniqueID(kUniqueId);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    programsAreChunks(true);
    canMono(true);
}

SPlugin::~SPlugin()
{
    // The editor goes before the globals it was given. Clearing the base class's pointer keeps its
    // destructor, which runs later, from finding a deleted editor.
    delete pluginEditor;
    editor = nullptr;
    delete effectName;
    delete directory;
    delete globals;
}

VstIntPtr SPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effEditGetRect:
        if (!ptr) return 0;
        *static_cast<ERect**>(ptr) = &editorRect;
        return 1;
    case effEditOpen:
        if (!ptr) return 0;
        // Loaded without a server, the library sets X up now, or has no editor.
        if (!vorn::gui::PrepareXSide(value)) return 0;
        vorn::gui::AdoptHostDisplayValue(value);
        pluginEditor->open(ptr);
        return 1;
    case effEditClose:
        pluginEditor->close();
        return 1;
    case effClose:
        // The editor's idle pass calls into this object on its own thread: it
        // stops before any of the object is taken down, also when the host
        // leaves the editor open.
        pluginEditor->close();
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    case effEditIdle:
        // The editor refreshes on its own idle thread; this only reads the
        // events of our own connection when the host gave no display.
        pluginEditor->HostIdle();
        return 0;
    default:
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
}

void SPlugin::SetEditorSize(int width, int height)
{
    editorRect.top = 0;
    editorRect.left = 0;
    // The record holds 16-bit values, so sizes above 32767 do not fit.
    editorRect.bottom = static_cast<VstInt16>(height);
    editorRect.right = static_cast<VstInt16>(width);
}

void SPlugin::suspend() { suspended.store(true, std::memory_order_release); }

void SPlugin::resume()
{
    // Built once and kept, so later resumes allocate nothing here.
    if (!effectName) MakeEffectName();
    if (!directory) MakeDirectory();
    wantEvents(1);
    // Cleared last: a thread that reads false through IsSuspended also sees the finished strings.
    suspended.store(false, std::memory_order_release);
}

void SPlugin::MakeEffectName()
{
    effectName = new vorn::data::datastring<32, char>();
    char buffer[kEffectNameBufferSize] = {};
    getEffectName(buffer);
    effectName->Append(buffer);
}

void SPlugin::MakeDirectory()
{
    directory = new vorn::data::datastring<32, char>();
    char const* path = getDirectory();
    // The empty string stays in place, so the next resume does not ask again.
    if (!path) return;
    char buffer[kDirectoryBufferSize] = {};
    CopyDirectoryPart(path, buffer, sizeof buffer);
    directory->Append(buffer);
}

bool SPlugin::getEffectName(char* name)
{
    std::strcpy(name, kProductName);
    return true;
}

bool SPlugin::getVendorString(char* text)
{
    std::strcpy(text, kVendorText);
    return true;
}

bool SPlugin::getProductString(char* text)
{
    std::strcpy(text, kProductName);
    return true;
}

VstInt32 SPlugin::getVendorVersion() { return kVendorVersion; }

VstInt32 SPlugin::canDo(char* text)
{
    for (char const* known : kCanDoTexts)
        if (std::strcmp(text, known) == 0) return 1;
    // In VST 2, -1 is a definite no, while 0 would mean "don't know".
    return -1;
}

char const* SPlugin::PluginHostName() const
{
    if (!pluginEditor) return "";
    int code = pluginEditor->HostCodeValue();
    // The table has 14 entries, so codes 0 to 13 are valid.
    if (code < 0 || code >= static_cast<int>(sizeof kHostNames / sizeof kHostNames[0])) return "(unknown)";
    return kHostNames[code];
}

// Editor thread.
void SPlugin::SetEditorClosed(bool closed)
{
    // Writers serialise on the editor lock; readers need no lock (below).
    editorLock.Lock();
    editorClosed.store(closed, std::memory_order_release);
    editorLock.Unlock();
}

// Any thread, the audio thread included: hosts play automation there, so
// the flag is read without a lock.
bool SPlugin::IsEditorClosed() const { return editorClosed.load(std::memory_order_acquire); }
