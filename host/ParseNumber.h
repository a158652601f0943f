// Numbers in the vqhost tool's option values: the whole text must be the
// number, with nothing before or after it.
#pragma once

#include <string>

namespace vqhost {

// A decimal whole number from low to high.
bool ParseLong(std::string const& text, long low, long high, long& value);
// A finite floating-point number.
bool ParseDouble(std::string const& text, double& value);

}  // namespace vqhost
