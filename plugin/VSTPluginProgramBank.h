// The program record, which is also the saved chunk: 128 bytes holding the
// program name and the four parameter bytes.
#pragma once

#include <cstdint>

class VSTPluginProgramBank {
public:
    static constexpr int kRecordSize = 128;
    static constexpr int kNameSize = 48;  // 47 characters and the terminator
    static constexpr int kNotesByte = 48;
    static constexpr int kPitchByte = 49;
    static constexpr int kSendByte = 50;
    static constexpr int kSoundsByte = 51;

    VSTPluginProgramBank();

    // Host's state thread. Return 1 when the block was loaded, 0 otherwise.
    int readBank(void const* data, int32_t byteSize);
    int readProgram(void const* data, int32_t byteSize, int index);

    // Parameter bytes may be read and written from several threads at once.
    unsigned char Byte(int offset) const { return __atomic_load_n(&record[offset], __ATOMIC_RELAXED); }
    void SetByte(int offset, unsigned char value) { __atomic_store_n(&record[offset], value, __ATOMIC_RELAXED); }
    // Stores 1 or 0 when the byte's state (any non-zero byte is on) differs
    // from on, and says whether it did; one caller wins a race for a change.
    bool ChangeState(int offset, bool on)
    {
        unsigned char stored = Byte(offset);
        unsigned char const wanted = on ? 1 : 0;
        while ((stored != 0) != on)
            if (__atomic_compare_exchange_n(&record[offset], &stored, wanted, false, __ATOMIC_RELAXED,
                                            __ATOMIC_RELAXED))
                return true;
        return false;
    }

    char const* Name() const { return reinterpret_cast<char const*>(record); }
    void SetName(char const* name);
    unsigned char* Data() { return record; }

private:
    int Load(void const* data, int32_t byteSize, char const* what);

    unsigned char record[kRecordSize];
};
