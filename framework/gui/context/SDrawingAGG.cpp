/*
 * Construction runs the base's default constructor; destruction frees neither reserved pointer.
 */
#include "framework/gui/context/SDrawingAGG.h"

namespace vorn::gui::context {

SDrawingAGG::SDrawingAGG(int, SControlGlobals*, SDrawing*) {}

SDrawingAGG::~SDrawingAGG() = default;

}  // namespace vorn::gui::context
