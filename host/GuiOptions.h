// What `vqhost gui` is asked to do, parsed from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/EditorHost.h"

namespace vqhost {

// A pointer action on the editor, in the order given.
struct GuiAction {
    enum class Kind { Click, Hover };
    Kind kind = Kind::Click;
    bool byName = false;  // NAME instead of X,Y
    int x = 0;  // frame coordinates
    int y = 0;
    std::string name;  // a window name of the plug-in's, or its end ("Send")
};

// setParameter from the audio thread, TIME ms after the editor's first paint.
struct GuiAutomation {
    int timeMs = 0;
    int32_t index = 0;
    float value = 0.0f;
};

struct GuiOptions {
    EditorStyle style = EditorStyle::Reparent;
    std::string screenshot;  // PNG written after the first paint
    std::vector<GuiAction> actions;
    std::vector<GuiAutomation> automations;
    int closeReopen = 0;  // close and reopen the editor this many times
    int durationMs = -1;  // how long to keep running after the actions; -1: see GuiCommand.h

    // Whether anything is scripted (then the run ends by itself).
    bool Scripted() const
    {
        return !screenshot.empty() || !actions.empty() || !automations.empty() || closeReopen > 0 || durationMs >= 0;
    }
};

// "reparent", "child", "no-display" or "counting".
bool ParseGuiStyle(std::string const& text, EditorStyle& style, std::string& error);
// "X,Y" or a NAME.
bool ParseGuiAction(std::string const& option, std::string const& text, GuiAction::Kind kind, GuiAction& action,
                    std::string& error);
// "TIME:INDEX=VALUE".
bool ParseGuiAutomation(std::string const& text, GuiAutomation& automation, std::string& error);

}  // namespace vqhost
