// The panel as a VST 3 view (IPlugView), embedded in the host's window
// through X11EmbedWindowID. The panel lives on the library's own X
// connection; nobody else reads it. The host's run loop (IRunLoop, from the
// view's frame or the host's context) watches that connection's descriptor
// and ticks a timer, both registered once per connection and run loop for
// every view of the process and removed with the last one; each call reads
// our connection's events and refreshes every open panel. A host without a
// run loop gets no view. Every call is on the host's UI thread.
#pragma once

#include "vst3/Vst3Interfaces.h"

#include <atomic>

class ClapEditor;
class SIPanelTarget;

namespace vq3 {

// The marks of changed parameters: one bit per index, kAllMarked for all.
constexpr unsigned kAllMarked = 1u << 31;
constexpr int kViewWidth = 156;
constexpr int kViewHeight = 172;
constexpr uint64_t kViewTimerMs = 22;  // the VST 2 editor's idle interval

// What a view needs of its plug-in, which it keeps alive while it lives.
class ViewOwner {
public:
    virtual SIPanelTarget* Target() = 0;
    virtual std::atomic<unsigned>* Marks() = 0;
    virtual char const* Directory() = 0;
    virtual v3_funknown** HostContext() = 0;
    virtual void Hold() = 0;
    virtual void Release() = 0;
    // The view is going: the owner may make another.
    virtual void ViewGone() = 0;

protected:
    ~ViewOwner() = default;
};

class View {
public:
    // A view for owner, holding one reference for the host.
    static View* Create(ViewOwner* owner);
    v3_plugin_view** Interface() { return reinterpret_cast<v3_plugin_view**>(&slot); }

    // The host's calls; public for the function table.
    static v3_result V3_API Query(void* self, v3_tuid const iid, void** object);
    static uint32_t V3_API Ref(void* self);
    static uint32_t V3_API Unref(void* self);
    static v3_result V3_API IsPlatformTypeSupported(void* self, char const* type);
    static v3_result V3_API Attached(void* self, void* parent, char const* type);
    static v3_result V3_API Removed(void* self);
    static v3_result V3_API OnWheel(void* self, float distance);
    static v3_result V3_API OnKeyDown(void* self, int16_t character, int16_t code, int16_t modifiers);
    static v3_result V3_API OnKeyUp(void* self, int16_t character, int16_t code, int16_t modifiers);
    static v3_result V3_API GetSize(void* self, v3_view_rect* rect);
    static v3_result V3_API OnSize(void* self, v3_view_rect* rect);
    static v3_result V3_API OnFocus(void* self, v3_bool state);
    static v3_result V3_API SetFrame(void* self, v3_plugin_frame** frame);
    static v3_result V3_API CanResize(void* self);
    static v3_result V3_API CheckSizeConstraint(void* self, v3_view_rect* rect);

    // The run loop's calls: every open view's turn.
    static void TickAll();

private:
    explicit View(ViewOwner* owner);
    ~View();
    static View* From(void* self) { return OwnerOf<View>(self); }
    v3_run_loop** FindRunLoop() const;
    void Detach();

    Slot<View> slot;
    std::atomic<uint32_t> references{1};
    ViewOwner* owner;
    v3_plugin_frame** frame = nullptr;
    v3_run_loop** loop = nullptr;  // while attached
    ClapEditor* editor = nullptr;  // while attached
    unsigned long holder = 0;  // our window in the host's, holding the panel, while attached
    View* next = nullptr;  // the open views
};

}  // namespace vq3
