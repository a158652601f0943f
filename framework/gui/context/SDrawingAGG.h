// A drawing context with two reserved fields and no behaviour of its own:
// every primitive is the base context's.
#pragma once

#include "framework/gui/context/SDrawing.h"

namespace vorn::gui::context {

class SDrawingAGG : public SDrawing {
public:
    // An unbound context exactly like SDrawing(); the arguments are not used.
    SDrawingAGG(int, SControlGlobals*, SDrawing*);
    ~SDrawingAGG() override;

    void* GetReserved(int index) const { return index == 0 ? first : index == 1 ? second : nullptr; }

private:
    void* first = nullptr;
    void* second = nullptr;
};

}  // namespace vorn::gui::context
