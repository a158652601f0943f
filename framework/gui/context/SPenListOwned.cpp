/*
 * Destroying the list deletes its pens, which the plain list leaves alone.
 */
#include "framework/gui/context/SPenListOwned.h"

namespace vorn::gui::context {

SPenListOwned::~SPenListOwned() { DeleteElements(); }

}  // namespace vorn::gui::context
