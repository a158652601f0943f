// Interface of a widget that holds a value and a default value.
#pragma once

#include <atomic>

namespace vorn::gui {

template <typename T>
class SIValueHolder {
public:
    virtual ~SIValueHolder() = default;

    // Any thread. Stores v unless it equals the value; true when it changed.
    // The base ignores notify.
    virtual bool SetValue(T v, bool notify)
    {
        (void)notify;
        return value.exchange(v) != v;
    }
    virtual T GetValue() { return value.load(); }
    virtual T GetValueDef() { return valueDefault; }
    virtual bool ResetValue() { return SetValue(valueDefault, true); }
    virtual SIValueHolder& SetValueDef(T v)
    {
        valueDefault = v;
        return *this;
    }

protected:
    // Atomic: the idle thread sets values while the editor thread paints them.
    std::atomic<T> value{T()};
    T valueDefault{};
};

}  // namespace vorn::gui
