// The state of the one program, which is also the saved block of every
// format: 128 bytes holding the name and the eight setting bytes.
//
// | offset | size | field                                        |
// | 0      | 48   | name, zero-terminated, at most 47 characters |
// | 48     | 1    | All Notes Off (parameter 0)                  |
// | 49     | 1    | Pitchbend Reset (parameter 2)                |
// | 50     | 1    | Send Data (parameter 3)                      |
// | 51     | 1    | All Sounds Off (parameter 1)                 |
// | 52     | 1    | Pedals Off (parameter 4)                     |
// | 53     | 1    | Note-Offs (parameter 5)                      |
// | 54     | 1    | Controllers (parameter 6)                    |
// | 55     | 1    | Expand Panics (parameter 7)                  |
// | 56     | 72   | reserved, zero                               |
//
// A record saved before bytes 52 to 55 were used holds zeros there: those
// options load off, as a fresh record has them.
//
// The block has no version field: a longer block comes from a newer version.
#pragma once

#include <cstddef>
#include <cstdint>

enum SRecordLoadResult {
    RECORD_TOO_SHORT = 0,  // refused, nothing changed
    RECORD_LOADED = 1,  // exactly one record
    RECORD_FROM_NEWER_VERSION = 2,  // longer: the first 128 bytes loaded, the rest ignored; warn the user
};

class SPanicRecord {
public:
    static constexpr int kSize = 128;
    static constexpr int kNameSize = 48;  // 47 characters and the terminator
    static constexpr int kNotesByte = 48;
    static constexpr int kPitchByte = 49;
    static constexpr int kSendByte = 50;
    static constexpr int kSoundsByte = 51;
    static constexpr int kPedalsByte = 52;
    static constexpr int kNoteOffsByte = 53;
    static constexpr int kControllersByte = 54;
    static constexpr int kExpandByte = 55;

    // A fresh record: "(default)", notes and pitch bend on, the rest zero.
    SPanicRecord();

    // Any thread; real-time safe. Setting bytes may be read and written from
    // several threads at once.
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

    // State thread. The name always ends within its 48 bytes.
    char const* Name() const { return reinterpret_cast<char const*>(record); }
    // State thread. Copies at most 47 characters; never writes into name.
    void SetName(char const* name);

    // State thread. The 128 bytes in place (a host may read them there).
    unsigned char const* Data() const { return record; }
    unsigned char* Data() { return record; }

    // State thread. Loads a saved block (see SRecordLoadResult). A loaded name
    // without a terminator gets one at offset 47. Setting bytes are taken as
    // they come (non-zero is on); no burst is fired by a load.
    SRecordLoadResult Load(void const* data, int32_t byteSize);

private:
    unsigned char record[kSize];
};
