#include "vst3/Vst3View.h"

#include "clap/ClapEditor.h"
#include "core/SProduct.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SErrorTrap.h"
#include "framework/gui/windows/SThreadDisplay.h"
#include "plugin/LoadTimeSetup.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace vq3 {
namespace {

// ---- The run loop's handlers: one of each for the process ----

v3_result V3_API HandlerQuery(void* self, v3_tuid const iid, void** object);
uint32_t V3_API HandlerRef(void*) { return 1; }  // they live as long as the library
uint32_t V3_API HandlerUnref(void*) { return 1; }
void V3_API OnFdIsSet(void*, int) { View::TickAll(); }
void V3_API OnTimer(void*) { View::TickAll(); }

v3_event_handler_cpp const kFdTable = {{&HandlerQuery, &HandlerRef, &HandlerUnref}, {&OnFdIsSet}};
v3_timer_handler_cpp const kTimerTable = {{&HandlerQuery, &HandlerRef, &HandlerUnref}, {&OnTimer}};

struct HandlerSlot {
    void const* table;
};
HandlerSlot fdHandler = {&kFdTable};
HandlerSlot timerHandler = {&kTimerTable};

v3_result V3_API HandlerQuery(void* self, v3_tuid const iid, void** object)
{
    if (!object) return V3_INVALID_ARG;
    bool const fd = self == &fdHandler;
    if (iid && (Same(iid, v3_funknown_iid) || Same(iid, fd ? v3_event_handler_iid : v3_timer_handler_iid))) {
        *object = self;
        return V3_OK;
    }
    *object = nullptr;
    return V3_NO_INTERFACE;
}

auto* FdHandler() { return reinterpret_cast<v3_event_handler**>(&fdHandler); }
auto* TimerHandler() { return reinterpret_cast<v3_timer_handler**>(&timerHandler); }

// One registration per run loop and connection, with the views that use it.
// A run loop refuses a second registration of the same descriptor (Ardour's
// one loop serves every plug-in window), so views share it.
struct Registration {
    v3_run_loop** loop;
    int fd;
    int views;
    bool timer;
};
std::vector<Registration> gRegistrations;  // UI thread
View* gViews = nullptr;  // UI thread: the attached views

bool Register(v3_run_loop** loop, int fd)
{
    for (Registration& r : gRegistrations) {
        if (r.loop == loop && r.fd == fd) {
            ++r.views;
            return true;
        }
    }
    v3_run_loop* const l = v3_cpp_obj(loop);
    if (l->register_event_handler(loop, FdHandler(), fd) != V3_OK) {
        std::fprintf(stderr, "Velvetquench: the host's run loop refused our X connection; no editor\n");
        return false;
    }
    // Without the timer the descriptor still serves; the panel's refresh of
    // automation then waits for the next X event.
    bool const timer = l->register_timer(loop, TimerHandler(), kViewTimerMs) == V3_OK;
    if (!timer) std::fprintf(stderr, "Velvetquench: the host's run loop refused a timer\n");
    gRegistrations.push_back({loop, fd, 1, timer});
    v3_cpp_obj_ref(loop);
    return true;
}

void Unregister(v3_run_loop** loop)
{
    for (size_t i = 0; i < gRegistrations.size(); ++i) {
        Registration& r = gRegistrations[i];
        if (r.loop != loop || --r.views > 0) continue;
        v3_run_loop* const l = v3_cpp_obj(loop);
        if (r.timer) l->unregister_timer(loop, TimerHandler());
        l->unregister_event_handler(loop, FdHandler());
        gRegistrations.erase(gRegistrations.begin() + static_cast<std::ptrdiff_t>(i));
        v3_cpp_obj_unref(loop);
        return;
    }
}

v3_plugin_view_cpp const kViewTable = {
    {&View::Query, &View::Ref, &View::Unref},
    {&View::IsPlatformTypeSupported, &View::Attached, &View::Removed, &View::OnWheel, &View::OnKeyDown, &View::OnKeyUp,
     &View::GetSize, &View::OnSize, &View::OnFocus, &View::SetFrame, &View::CanResize, &View::CheckSizeConstraint},
};

}  // namespace

View* View::Create(ViewOwner* owner) { return new (std::nothrow) View(owner); }

View::View(ViewOwner* owner) : slot{&kViewTable, this}, owner(owner) { owner->Hold(); }

View::~View()
{
    Detach();
    if (frame) v3_cpp_obj_unref(frame);
    owner->ViewGone();
    owner->Release();
}

v3_result V3_API View::Query(void* self, v3_tuid const iid, void** object)
{
    if (!object) return V3_INVALID_ARG;
    if (iid && (Same(iid, v3_funknown_iid) || Same(iid, v3_plugin_view_iid))) {
        *object = self;
        Ref(self);
        return V3_OK;
    }
    *object = nullptr;
    return V3_NO_INTERFACE;
}

uint32_t V3_API View::Ref(void* self) { return ++From(self)->references; }

uint32_t V3_API View::Unref(void* self)
{
    View* view = From(self);
    uint32_t const left = --view->references;
    if (left == 0) delete view;
    return left;
}

v3_result V3_API View::IsPlatformTypeSupported(void*, char const* type)
{
    return type && std::strcmp(type, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_OK : V3_FALSE;
}

// The frame's run loop, else the host context's.
v3_run_loop** View::FindRunLoop() const
{
    v3_run_loop** found = nullptr;
    if (frame && v3_cpp_obj_query_interface(frame, v3_run_loop_iid, &found) == V3_OK && found) return found;
    found = nullptr;
    v3_funknown** context = owner->HostContext();
    if (context && v3_cpp_obj_query_interface(context, v3_run_loop_iid, &found) == V3_OK && found) return found;
    return nullptr;
}

v3_result V3_API View::Attached(void* self, void* parent, char const* type)
{
    View* view = From(self);
    if (!parent || IsPlatformTypeSupported(self, type) != V3_OK) return V3_FALSE;
    if (view->editor) return V3_FALSE;  // attached already
    v3_run_loop** loop = view->FindRunLoop();
    if (!loop) {
        std::fprintf(stderr, "Velvetquench: the host offers no run loop (IRunLoop); no editor\n");
        return V3_FALSE;
    }
    // A library loaded without a display sets up its X side now (one line on
    // stderr when no server answers, and no editor).
    Display* display = SetUpXSide(0) ? vorn::gui::LibraryDisplay() : nullptr;
    if (!display || !Register(loop, ConnectionNumber(display))) {
        v3_cpp_obj_unref(loop);
        return V3_FALSE;
    }
    view->loop = loop;  // the reference the query gave
    // The panel sits in a holder of ours that the host may size as it likes
    // (Ardour widens it to its window's toolbar): the panel keeps its size.
    auto const window = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    {
        vorn::gui::SThreadDisplay own(display);
        vorn::gui::SErrorTrap trap(display);
        int const screen = DefaultScreen(display);
        view->holder = XCreateSimpleWindow(display, window, 0, 0, kViewWidth, kViewHeight, 0,
                                           BlackPixel(display, screen), BlackPixel(display, screen));
        XMapWindow(display, view->holder);
        if (trap.Failed()) view->holder = 0;
    }
    view->editor =
        new ClapEditor(view->owner->Target(), SProduct::kName, view->owner->Directory(), view->owner->Marks());
    view->next = gViews;
    gViews = view;
    if (!view->holder || !view->editor->SetParent(view->holder)) {
        view->Detach();
        return V3_FALSE;
    }
    return V3_OK;
}

void View::Detach()
{
    if (!editor) return;
    for (View** at = &gViews; *at; at = &(*at)->next) {
        if (*at == this) {
            *at = next;
            break;
        }
    }
    next = nullptr;
    delete editor;
    editor = nullptr;
    if (holder) {
        // Gone already when the host destroyed its window first.
        Display* const display = vorn::gui::LibraryDisplay();
        vorn::gui::SThreadDisplay own(display);
        vorn::gui::SErrorTrap trap(display);
        XDestroyWindow(display, holder);
        holder = 0;
    }
    Unregister(loop);
    v3_cpp_obj_unref(loop);
    loop = nullptr;
}

v3_result V3_API View::Removed(void* self)
{
    View* view = From(self);
    if (!view->editor) return V3_FALSE;
    view->Detach();
    return V3_OK;
}

void View::TickAll()
{
    // The first tick reads every event of our connection and hands each to
    // its window, whichever panel it is; the rest refresh their marks.
    for (View* view = gViews; view; view = view->next)
        view->editor->Tick();
}

v3_result V3_API View::OnWheel(void*, float) { return V3_FALSE; }

v3_result V3_API View::OnKeyDown(void*, int16_t, int16_t, int16_t) { return V3_FALSE; }

v3_result V3_API View::OnKeyUp(void*, int16_t, int16_t, int16_t) { return V3_FALSE; }

v3_result V3_API View::GetSize(void*, v3_view_rect* rect)
{
    if (!rect) return V3_INVALID_ARG;
    *rect = {0, 0, kViewWidth, kViewHeight};
    return V3_OK;
}

v3_result V3_API View::OnSize(void*, v3_view_rect* rect)
{
    if (!rect) return V3_INVALID_ARG;
    return rect->right - rect->left == kViewWidth && rect->bottom - rect->top == kViewHeight ? V3_OK : V3_FALSE;
}

v3_result V3_API View::OnFocus(void*, v3_bool) { return V3_OK; }

v3_result V3_API View::SetFrame(void* self, v3_plugin_frame** frame)
{
    View* view = From(self);
    if (frame) v3_cpp_obj_ref(frame);
    if (view->frame) v3_cpp_obj_unref(view->frame);
    view->frame = frame;
    return V3_OK;
}

v3_result V3_API View::CanResize(void*) { return V3_FALSE; }

v3_result V3_API View::CheckSizeConstraint(void*, v3_view_rect* rect)
{
    if (!rect) return V3_INVALID_ARG;
    rect->right = rect->left + kViewWidth;
    rect->bottom = rect->top + kViewHeight;
    return V3_OK;
}

}  // namespace vq3
