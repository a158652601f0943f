// The exported entry: checks the host and the computer, then builds one instance.
#include "framework/gui/widgets/SInfo.h"
#include "plugin/LoadRefusal.h"
#include "plugin/LoadTimeSetup.h"
#include "plugin/VSTPlugin.h"

namespace {

VstIntPtr AskHostVersion(audioMasterCallback audioMaster)
{
    return audioMaster ? audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) : 0;
}

}  // namespace

// Host's thread; may be called again for further instances.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (AskHostVersion(audioMaster) == 0) return nullptr;
    // Without an X display the instance works all the same; a refusal then
    // is its stderr line alone (SInfo).
    int status = LOAD_READY;
    VSTPlugin* plugin = nullptr;
    if (!sd.Qualifies(false, false)) {
        status = LOAD_SYSTEM_NOT_SUPPORTED;
    } else {
        plugin = new VSTPlugin(audioMaster, status);
        if (status == LOAD_READY) return plugin->getAeffect();
    }
    if (status != LOAD_SILENT_REFUSAL)
        vorn::gui::SInfo(LoadRefusalText(status, plugin ? plugin->PluginHostName() : "").c_str(),
                         SPlugin::kProductName);
    delete plugin;
    return nullptr;
}

// The historic name of the same entry. C++ cannot declare a function called
// main with this signature, so the symbol gets its name from an asm label.
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect*
VSTPluginMainHistoric(audioMasterCallback audioMaster) __asm__("main");
