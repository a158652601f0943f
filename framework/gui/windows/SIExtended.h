// The interface base of every control: nothing but a virtual destructor.
#pragma once

namespace vorn::gui {

class SIExtended {
public:
    virtual ~SIExtended() = default;
};

}  // namespace vorn::gui
