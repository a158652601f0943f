/*
 * Deletes the list's brushes when the list itself is destroyed.
 */
#include "framework/gui/context/SBrushListOwned.h"

namespace vorn::gui::context {

SBrushListOwned::~SBrushListOwned() { DeleteElements(); }

}  // namespace vorn::gui::context
