// The toolkit's calls into the pointer capture, the cursors and the tooltips,
// gathered in one place so that the control's own code reads the same
// whichever of them is built in.
// Editor thread unless said.
#pragma once

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SControlGlobals.h"
#include "framework/gui/windows/SControlRegistry.h"

// VQ_LINK_* come from the library's build: set when the part is built in.
#if defined(VQ_LINK_CAPTURE)
#include "framework/gui/widgets/SCapture.h"
#endif
#if defined(VQ_LINK_CURSOR)
#include "framework/gui/widgets/SCursor.h"
#endif
#if defined(VQ_LINK_TOOLTIP)
#include "framework/gui/widgets/SToolTip.h"
#include "framework/gui/widgets/SToolTipData.h"
#endif

namespace vorn::gui::links {

#if !defined(VQ_LINK_CAPTURE)
// Stand-in until the capture lands: nobody holds it.
inline SControl*& CaptureSlot()
{
    static SControl* holder = nullptr;
    return holder;
}
#endif

// The control holding the pointer capture, or null. A holder that is no longer
// a live control (it went without letting go) is forgotten here.
inline SControl* CaptureHolder()
{
#if defined(VQ_LINK_CAPTURE)
    SControl* const holder = SCapture::Holder();
    if (holder && !SControlRegistry::IsLive(holder)) {
        SCapture::Forget(holder);
        return nullptr;
    }
    return holder;
#else
    return CaptureSlot();
#endif
}

inline void CaptureForget(SControl* control)
{
#if defined(VQ_LINK_CAPTURE)
    SCapture::Forget(control);
#else
    if (CaptureSlot() == control) CaptureSlot() = nullptr;
#endif
}

inline void CaptureTake(SControl* control)
{
#if defined(VQ_LINK_CAPTURE)
    SCapture::Take(control);
#else
    (void)control;
#endif
}

inline void CaptureRelease(SControl* control)
{
#if defined(VQ_LINK_CAPTURE)
    SCapture::Release(control);
#else
    (void)control;
#endif
}

// The default cursor of the control's editor: on, off.
inline void CursorSet(SControl const* control)
{
#if defined(VQ_LINK_CURSOR)
    SControlGlobals* const globals = control ? control->GetGlobals() : nullptr;
    if (globals && globals->cursor) globals->cursor->Set();
#else
    (void)control;
#endif
}

inline void CursorFree(SControl const* control)
{
#if defined(VQ_LINK_CURSOR)
    SControlGlobals* const globals = control ? control->GetGlobals() : nullptr;
    if (globals && globals->cursor) globals->cursor->Free();
#else
    (void)control;
#endif
}

}  // namespace vorn::gui::links
