#include "editor/SPluginEditor.h"

#include "editor/SGlobals.h"
#include "framework/gui/SDisplayConnection.h"
#include "plugin/SPlugin.h"

#include <cstring>

namespace {

constexpr int kHostTextSize = 128;
constexpr VstInt32 kCubase4Version = 8199;  // vendor versions above this are the fourth generation

struct HostMatch {
    char const* text;
    int code;
};

// Searched in this order; the first text found in the product string wins.
constexpr HostMatch kHostMatches[] = {
    {"Cubase", SPluginEditor::HOST_CUBASE},       {"Samplitude", SPluginEditor::HOST_SAMPLITUDE},
    {"SAVIHost", SPluginEditor::HOST_SAVIHOST},   {"Melodyne", SPluginEditor::HOST_MELODYNE},
    {"Tracktion", SPluginEditor::HOST_TRACKTION}, {"Cantabile", SPluginEditor::HOST_CANTABILE},
    {"Phrazor", SPluginEditor::HOST_PHRAZOR},     {"Usine", SPluginEditor::HOST_USINE},
    {"energyXT", SPluginEditor::HOST_ENERGYXT},
};

constexpr int kLoadStatusHostRefused = 3;

}  // namespace

SPluginEditor::SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status)
    : AEffEditor(effect), globals(globals), plugin(static_cast<SPlugin*>(effect))
{
    vorn::gui::InitThreads();
    GetHostApp(status);
}

SPluginEditor::~SPluginEditor()
{
    if (opened) close();
}

void SPluginEditor::GetHostApp(int& status)
{
    if (!plugin) return;
    char vendor[kHostTextSize] = {};
    char product[kHostTextSize] = {};
    plugin->getHostVendorString(vendor);
    plugin->getHostProductString(product);
    product[kHostTextSize - 1] = 0;  // a host that fills the buffer still leaves us a text

    hostCode = HOST_UNKNOWN;
    for (HostMatch const& match : kHostMatches) {
        if (!std::strstr(product, match.text)) continue;
        hostCode = match.code;
        if (hostCode == HOST_CUBASE && plugin->getHostVendorVersion() > kCubase4Version) hostCode = HOST_CUBASE4;
        if (hostCode == HOST_USINE) status = kLoadStatusHostRefused;
        break;
    }
}

bool SPluginEditor::open(void* parentWindow)
{
    systemWindow = parentWindow;
    hostWindow = reinterpret_cast<unsigned long>(parentWindow);
    globals->hostWindow = hostWindow;
    if (auto const* name = plugin->EffectName()) globals->name = *name;
    if (auto const* directory = plugin->Directory()) globals->directory = *directory;

    editorIdentifier = globals->NextIdentifier();
    plugin->SetEditorClosed(false);
    opened = true;
    postUpdate();
    return true;
}

void SPluginEditor::close()
{
    plugin->SetEditorClosed(true);
    opened = false;
    systemWindow = nullptr;
    hostWindow = 0;
    globals->hostWindow = 0;
    globals->cursor = nullptr;
}

void SPluginEditor::postUpdate() { updateFlag = true; }

void SPluginEditor::postUpdateIndexed(VstInt32 index)
{
    if (index < 0 || index >= 256) return;
    updateMarks[index] = 1;
    indexedUpdatePending = true;
}

bool SPluginEditor::IsMarked(VstInt32 index) const { return index >= 0 && index < 256 && updateMarks[index] == 1; }

void SPluginEditor::idle()
{
    if (!opened) return;
    if (updateFlag) {
        updateFlag = false;
        update();
    } else if (indexedUpdatePending) {
        indexedUpdatePending = false;
        updateIndexed();
    }
}

void SPluginEditor::update()
{
    if (!opened) return;
    for (auto& mark : updateMarks)
        mark.store(0, std::memory_order_relaxed);
}

void SPluginEditor::updateIndexed()
{
    if (!opened) return;
    for (auto& mark : updateMarks)
        mark.store(0, std::memory_order_relaxed);
}

void SPluginEditor::updateAtIndex(VstInt32 index)
{
    if (opened && index >= 0 && index < 256) updateMarks[index] = 0;
}

void SPluginEditor::idlestatic(void* editor)
{
    if (editor) static_cast<SPluginEditor*>(editor)->idle();
}
