/*
 * Loads a host's block into the core's one record, whether it arrives as a bank or as a program;
 * the two differ only in the word that the warning uses.
 */
#include "plugin/VSTPluginProgramBank.h"

#include "framework/gui/widgets/SInfo.h"
#include "plugin/SPlugin.h"

int VSTPluginProgramBank::readBank(void const* data, int32_t byteSize) { return Load(data, byteSize, "bank"); }

int VSTPluginProgramBank::readProgram(void const* data, int32_t byteSize, int /*index*/)
{
    return Load(data, byteSize, "program");
}

int VSTPluginProgramBank::Load(void const* data, int32_t byteSize, char const* what)
{
    SRecordLoadResult const result = core.LoadRecord(data, byteSize);
    // Just this result gives 0; a newer record still returns 1.
    if (result == RECORD_TOO_SHORT) return 0;
    if (result == RECORD_FROM_NEWER_VERSION) {
        char text[256];
        SPanicCore::NewerVersionWarning(text, sizeof text, what);
        vorn::gui::SInfo(text, SPlugin::kProductName);
    }
    return 1;
}
