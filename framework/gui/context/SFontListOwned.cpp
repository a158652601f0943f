/*
 * Destroying the list deletes its fonts, which the plain list leaves alone.
 */
#include "framework/gui/context/SFontListOwned.h"

namespace vorn::gui::context {

SFontListOwned::~SFontListOwned() { DeleteElements(); }

}  // namespace vorn::gui::context
