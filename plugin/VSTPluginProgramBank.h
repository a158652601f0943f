// The program record as the VST 2 chunk: the core's 128 bytes (name and the
// four parameter bytes, see SPanicRecord) together with the code that loads
// a host's block into them.
#pragma once

#include "core/SPanicCore.h"

#include <cstdint>

class VSTPluginProgramBank {
public:
    static constexpr int kRecordSize = SPanicRecord::kSize;
    static constexpr int kNameSize = SPanicRecord::kNameSize;
    static constexpr int kNotesByte = SPanicRecord::kNotesByte;
    static constexpr int kPitchByte = SPanicRecord::kPitchByte;
    static constexpr int kSendByte = SPanicRecord::kSendByte;
    static constexpr int kSoundsByte = SPanicRecord::kSoundsByte;

    // The record is core's; the bank only borrows it.
    explicit VSTPluginProgramBank(SPanicCore& core) : core(core) {}

    // Host's state thread. Return 1 when the block was loaded, 0 otherwise;
    // a longer block is loaded partly and the user is warned.
    int readBank(void const* data, int32_t byteSize);
    int readProgram(void const* data, int32_t byteSize, int index);

    // Host's state thread: the record in place, which the host reads there.
    unsigned char* Data() { return core.Record().Data(); }

private:
    int Load(void const* data, int32_t byteSize, char const* what);

    SPanicCore& core;
};
