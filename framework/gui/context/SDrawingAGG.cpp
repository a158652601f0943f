/*
 * Builds the base through its default constructor, ignoring all three arguments.
 */
#include "framework/gui/context/SDrawingAGG.h"

namespace vorn::gui::context {

SDrawingAGG::SDrawingAGG(int, SGlobals*, SDrawing*) {}

SDrawingAGG::~SDrawingAGG() = default;

}  // namespace vorn::gui::context
