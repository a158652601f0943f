// A window's menu: a child window that knows its owner. No menu exists in the
// plug-in; the owner's menu operations are complete all the same.
#pragma once

#include "framework/gui/windows/SWindow.h"

namespace vorn::gui {

class SMenu : public SWindow {
public:
    using SWindow::SWindow;

    void SetControl(SControl* owner) { control = owner; }
    SControl* GetControl() const { return control; }

private:
    SControl* control = nullptr;
};

}  // namespace vorn::gui
