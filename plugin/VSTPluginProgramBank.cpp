#include "plugin/VSTPluginProgramBank.h"

#include "framework/gui/widgets/SInfo.h"
#include "plugin/SPlugin.h"

#include <cstdio>
#include <cstring>

VSTPluginProgramBank::VSTPluginProgramBank()
{
    std::memset(record, 0, sizeof record);
    SetName("(default)");
    record[kNotesByte] = 1;
    record[kPitchByte] = 1;
}

void VSTPluginProgramBank::SetName(char const* name)
{
    // Copies at most 47 characters and never writes into the caller's text.
    size_t length = strnlen(name, kNameSize - 1);
    std::memcpy(record, name, length);
    std::memset(record + length, 0, kNameSize - length);
}

int VSTPluginProgramBank::readBank(void const* data, int32_t byteSize) { return Load(data, byteSize, "bank"); }

int VSTPluginProgramBank::readProgram(void const* data, int32_t byteSize, int /*index*/)
{
    return Load(data, byteSize, "program");
}

int VSTPluginProgramBank::Load(void const* data, int32_t byteSize, char const* what)
{
    if (!data || byteSize < kRecordSize) return 0;
    std::memcpy(record, data, kRecordSize);
    // A saved name without its terminator would let every name request read
    // past the record.
    if (!std::memchr(record, 0, kNameSize)) record[kNameSize - 1] = 0;
    if (byteSize > kRecordSize) {
        // The version is printed by hand so that a host's numeric locale
        // cannot turn "1.01" into "1,01".
        char text[256];
        std::snprintf(text, sizeof text,
                      "Failed to load %s\n(Reason: Saved with newer version\nThis version = %d.%02d\n"
                      "Some settings will be lost !)",
                      what, SPlugin::kVendorVersion / 100, SPlugin::kVendorVersion % 100);
        vorn::gui::SInfo(text, SPlugin::kProductName);
    }
    return 1;
}
