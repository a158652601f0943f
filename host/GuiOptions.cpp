#include "host/GuiOptions.h"

#include "host/ParseNumber.h"

#include <cmath>
#include <limits>

namespace vqhost {
namespace {

constexpr long kMaxCoordinate = 32767;
// 86,400,000 ms, which fits an int, so the later narrowing of the time loses nothing.
constexpr long kMaxTimeMs = 24L * 3600 * 1000;

}  // namespace

bool ParseGuiStyle(std::string const& text, EditorStyle& style, std::string& error)
{
    if (text == "reparent") {
        style = EditorStyle::Reparent;
    } else if (text == "child") {
        style = EditorStyle::Child;
    } else if (text == "no-display") {
        style = EditorStyle::NoDisplay;
    } else if (text == "counting") {
        style = EditorStyle::Counting;
    } else if (text == "subtree") {
        style = EditorStyle::Subtree;
    } else {
        error = "--host-style needs reparent, child, no-display, counting or subtree, not \"" + text + "\"";
        return false;
    }
    return true;
}

// Coordinates are tried first, split at the first comma: "120,45" gives x 120 and y 45. The action
// is reset before parsing, so no old values survive a failure.
bool ParseGuiAction(std::string const& option, std::string const& text, GuiAction::Kind kind, GuiAction& action,
                    std::string& error)
{
    action = GuiAction();
    action.kind = kind;
    if (text.empty()) {
        error = option + " needs X,Y or the name of a control";
        return false;
    }
    size_t const comma = text.find(',');
    long x = 0;
    long y = 0;
    if (comma != std::string::npos && ParseLong(text.substr(0, comma), 0, kMaxCoordinate, x) &&
        ParseLong(text.substr(comma + 1), 0, kMaxCoordinate, y)) {
        action.x = static_cast<int>(x);
        action.y = static_cast<int>(y);
        return true;
    }
    // Text made up of digits, commas, minus signs and spaces is taken as mistyped coordinates:
    // "40000,10" and "42" are errors. "Gain, dB" has letters and becomes a name despite its comma.
    bool const looksNumeric = text.find_first_not_of("0123456789,- ") == std::string::npos;
    if (looksNumeric) {
        error = option + " needs X,Y with whole numbers from 0 to 32767, not \"" + text + "\"";
        return false;
    }
    action.byName = true;
    action.name = text;
    return true;
}

bool ParseGuiAutomation(std::string const& text, GuiAutomation& automation, std::string& error)
{
    size_t const colon = text.find(':');
    // Without a colon, equals becomes npos as well, so the one test below covers both missing
    // separators. In "500:1=0.9" the colon is at 3 and the equals sign at 5, leaving "1" as the
    // index.
    size_t const equals = colon == std::string::npos ? colon : text.find('=', colon + 1);
    long time = 0;
    long index = 0;
    double value = 0;
    // The limit keeps the cast to float in range: 1e39 is refused, and so are infinity and NaN,
    // for which the comparison is false.
    bool const valueOk = equals != std::string::npos && ParseDouble(text.substr(equals + 1), value) &&
        std::fabs(value) <= std::numeric_limits<float>::max();
    // The value is tested first because the other substrings need both separators to be present.
    if (!valueOk || !ParseLong(text.substr(0, colon), 0, kMaxTimeMs, time) ||
        !ParseLong(text.substr(colon + 1, equals - colon - 1), INT32_MIN, INT32_MAX, index)) {
        error = "--automate needs TIME:INDEX=VALUE (TIME in ms), e.g. \"500:1=0.9\", not \"" + text + "\"";
        return false;
    }
    automation.timeMs = static_cast<int>(time);
    automation.index = static_cast<int32_t>(index);
    automation.value = static_cast<float>(value);
    return true;
}

}  // namespace vqhost
