#include "core/SPanicRecord.h"

#include <cstring>

SPanicRecord::SPanicRecord()
{
    std::memset(record, 0, sizeof record);
    SetName("(default)");
    record[kNotesByte] = 1;
    record[kPitchByte] = 1;
}

void SPanicRecord::SetName(char const* name)
{
    size_t const length = strnlen(name, kNameSize - 1);
    std::memmove(record, name, length);
    std::memset(record + length, 0, kNameSize - length);
}

SRecordLoadResult SPanicRecord::Load(void const* data, int32_t byteSize)
{
    if (!data || byteSize < kSize) return RECORD_TOO_SHORT;
    std::memcpy(record, data, kSize);
    // A saved name without its terminator would let every name request read
    // past the record.
    if (!std::memchr(record, 0, kNameSize)) record[kNameSize - 1] = 0;
    return byteSize > kSize ? RECORD_FROM_NEWER_VERSION : RECORD_LOADED;
}
