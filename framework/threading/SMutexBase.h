#pragma once

namespace vorn {
namespace threading {

// Abstract lock behind the framework's two lock classes.
class SMutexBase {
public:
    SMutexBase() = default;
    SMutexBase(SMutexBase const&) = delete;
    SMutexBase& operator=(SMutexBase const&) = delete;
    virtual ~SMutexBase() = default;

    virtual int Lock() = 0;
    virtual int Unlock() = 0;
};

}  // namespace threading
}  // namespace vorn
