// What a format adapter hears from the panic core: a setting changed, or the
// whole record did. The core calls it on the thread of the call that made
// the change, the audio thread included: an implementation only sets flags
// or values (no lock, no allocation, no system call).
#pragma once

class SIPanicListener {
public:
    // Thread of SPanicCore::SetParameter. index 0 to 3; on is the new state.
    // Called once per real change (never for a value that changes nothing).
    virtual void ParameterChanged(int index, bool on) = 0;
    // Thread of SPanicCore::LoadRecord or SetName: the record was replaced or
    // renamed; every setting may differ.
    virtual void RecordChanged() {}

protected:
    ~SIPanicListener() = default;
};
