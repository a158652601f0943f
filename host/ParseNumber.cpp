/*
 * Wraps strtol and strtod so that the caller's variable changes only when the conversion and its
 * checks succeed.
 */
#include "host/ParseNumber.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vqhost {

bool ParseLong(std::string const& text, long low, long high, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long const parsed = std::strtol(text.c_str(), &end, 10);
    // errno catches numbers too large for a long, which strtol clamps; *end catches leftovers,
    // such as the x in "12x".
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseDouble(std::string const& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double const parsed = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan" without an error, hence isfinite.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace vqhost
