// A control: one object bound to one X window of its own, with its geometry,
// style and state words, event switchboard, drawing context, input state,
// timers and tooltip record. Widgets override the virtual hooks.
// Defined by concern in SControl.cpp (creation, clean-up, state, tooltips),
// SControlBinding.cpp, SControlGeometry.cpp, SControlInput.cpp,
// SControlPainting.cpp, SControlTimers.cpp; the X events in SControlEvents.cpp.
//
// Threads: the tree is built, changed, painted and destroyed on the thread that
// created it (the host's editor thread); the repaint requests, IsClosing and
// SendEvent may be called from any thread.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/windows/SEvent.h"
#include "framework/gui/windows/SEventManager.h"
#include "framework/gui/windows/SIExtended.h"
#include "framework/math/geom/Point.h"
#include "framework/math/geom/Rectangle.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::gui {
class SControlGlobals;
}

namespace vorn::threading {
class SMutexID;
class STimer;
class STimerIdle;
}  // namespace vorn::threading

namespace vorn::gui {

namespace context {
class SDrawing;
class SDrawDevice;
class SDrawRegion;
class SDrawBitmap;
class SInput;
}  // namespace context

class SToolTip;
class SToolTipData;
class SDataRaw;

// Style bits (the style word given to Create).
enum SStyle {
    STYLE_PARENT = 0x2,
    STYLE_HOVER_OUTLINE = 0x4,
    STYLE_CAPTURE = 0x8,
    STYLE_ROUNDED = 0x10,
    STYLE_TOPLEVEL = 0x100,
    STYLE_POPUP = 0x200,
    STYLE_RESIZABLE = 0x400,
    STYLE_MENU_OWNER = 0x800,
    STYLE_WHEEL_TO_PARENT = 0x2000 | 0x200000,  // both bits together
    STYLE_DECORATED = 0x20000,
    STYLE_OUTLINE = 0x40000,
    STYLE_FRAME = 0x80000,
    STYLE_TIMED = 0x100000,
    STYLE_ROOT_PARENT = 0x400000,
    STYLE_ALL_EVENTS = 0x800000,
};

// State bits.
enum SState {
    STATE_ENABLED = 0x001,
    STATE_VISIBLE = 0x004,
    STATE_TOOLTIP = 0x020,
    STATE_NORMAL_SIZE = 0x080,
    STATE_FOCUSSED = 0x100,
};

// One key shortcut record: the second integer is an X key symbol.
struct SKeyShortcut {
    int first = 0;
    int keySymbol = 0;
    int third = 0;
};

class SControl : public SIExtended {
public:
    using Point = math::geom::Point<int, 2>;
    using Rect = math::geom::Rectangle<int, 2>;
    using String = data::datastring<32, char>;

    // An unbound control: STATE_ENABLED, no window.
    SControl();
    // Builds as above, then the base SControl::Create with the same arguments.
    SControl(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x, int y,
             int width, int height, int foreignParent, bool flag);
    ~SControl() override;

    SControl(SControl const&) = delete;
    SControl& operator=(SControl const&) = delete;

    // Virtual operations, in slot order.
    virtual int Create(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x,
                       int y, int width, int height, int foreignParent, bool flag);
    virtual void CreateContexts();
    virtual void CleanRessources();
    virtual void CleanUp();
    virtual void PrepareCleanUp();
    virtual void LoadControls() {}
    virtual void Reparent(int window);
    virtual void ReparentChildren() {}
    virtual void Inherit(int window);
    virtual void SetType(int) {}
    virtual void Enable(bool on);
    virtual void EnableChildren(bool) {}
    virtual void Show();
    virtual void Hide();
    virtual void Reset() {}
    virtual void Toggle() {}
    virtual void Move(int dx, int dy);
    virtual void Move(Point& d);
    virtual void Move(Point const& d);
    virtual void Center();
    virtual void Center(Point& p);
    virtual void Foreground(bool flag);
    virtual void Minimized();
    virtual void WindowClose() {}
    virtual void WindowMinimize(bool) {}
    virtual void WindowMaximize(bool) {}
    virtual void CloseDialog() {}
    virtual void ClearState() {}
    virtual void CloseTip();
    virtual void Focussing(bool on);
    virtual void Focus(bool take);
    virtual void FocusTopParent();
    virtual void ActivateOwner();
    // Any thread (off the control's own thread they go out on the library's connection).
    virtual void Refresh();
    virtual void RefreshRectangle(Rect const& r);
    virtual void RefreshOutlines();
    virtual void RefreshRegion(context::SDrawRegion* region);
    virtual void RefreshArea(unsigned int area);
    virtual void RefreshControls(long) {}
    virtual void Draw(Rect const& r);
    virtual void DrawRegion(context::SDrawRegion*) {}
    virtual void DrawArea(unsigned int) {}
    virtual void DrawOutlines(Rect const& r);
    virtual void DrawBorder(Rect const& r);
    virtual void SetBitmaps(context::SDrawBitmap*, context::SDrawBitmap*) {}
    virtual void MousePosition(int x, int y);
    virtual bool* MouseState();
    virtual void MouseStateChanged(bool*, int) {}
    virtual void MousePosChanged(int, int) {}
    virtual void MouseTracker(bool) {}
    virtual bool MouseTracking();
    virtual void Modifiers(int state);
    virtual void KeyStateChanged(int, bool, int, int) {}
    virtual void UpdateModifiers(int key, bool pressed);
    virtual bool Key(int, bool) { return true; }
    virtual void MouseSetCapture();
    virtual void MouseReleaseCapture();
    virtual void MousePointer(int x, int y);
    virtual void SetDrawingMode(bool active);
    virtual void SetBackgroundMode(bool mode);
    virtual void SetBackground(int colour, bool active);
    virtual void SetBackgroundColour(bool active);
    virtual void SetBackgroundColour(int colour);
    virtual int GetBackgroundColour();
    virtual int GetForegroundColour();
    virtual void SetColours(int background, int activeBackground, int parentBackground, int foreground,
                            int activeForeground, int text, int activeText);
    virtual void SetTextColour(int colour);
    virtual void SetTitleColour(bool) {}
    virtual void SetTitleText(char const* text);
    virtual int GetFrameColour(bool enabled, bool active);
    virtual void SetFrameColour(int frame, int activeFrame, int disabledFrame);
    virtual String* GetLabel() { return &name; }
    virtual void SetAlignment(int) {}
    virtual void SetOffset(Point) {}
    virtual void SetLabelOffset(Point&) {}
    virtual void SetTextSize(int) {}
    virtual void Highlight(bool, int, int, int) {}
    virtual void CreateTimer(int interval, bool start);
    virtual void CreateIdleTimer(int interval, bool flag);
    virtual void CreateIdleFunction(void (**slot)(void*), void* data);
    virtual void DestroyIdleTimer();
    virtual void DestroyIdleFunction();
    virtual void StartTimer(int interval);
    virtual void StopTimer(bool destroy);
    virtual threading::STimer* AddTimer(int interval, bool start);
    virtual void TimerProc(int) {}
    virtual void IdleProc() {}
    virtual void Run() {}
    virtual void Stop() {}
    virtual void ParseEvent(SEvent*) {}
    virtual void EnableHandlers() {}
    virtual void MenuProcess(short) {}
    virtual void ChangeMenu() {}
    virtual void ShowMenu(Point const&) {}
    virtual void CloseMenu() {}
    virtual void SetTooltip(SToolTip* tip, char const* text, int position);
    virtual void SetTooltip(SToolTip* tip, String const& text, int position);
    virtual void SetTooltip(SToolTip* tip, SToolTipData* record, int unused);
    virtual void ShowTooltip(Point const& p);
    virtual void HideTooltip();
    virtual void EnableTooltip(bool on);
    virtual void SetSize(int width, int height);
    virtual bool IsSubcontrol(unsigned int id);
    virtual void SetRoundShape(bool round);

    // Plain members.
    bool Enabled() const;
    void Destroy();
    void SetPosition(int x, int y);
    void GetClient2Screen(int* x, int* y);
    void GetClient2Screen(Point& p);
    void GetScreen2Client(Point& p);
    void GetScreen2Client(int* x, int* y);
    Point GetTopPosition();
    Point GetScreenPosition();
    void Resized(bool refresh);

    // Editor thread, at the next editor open: whether this control's window still
    // exists on display and is still ours (a guarded query). False when the
    // control has no window, or the display is null.
    bool WindowExists(Display* display) const;
    // Editor thread: every live control made on display forgets its window and
    // connection without a request (the host closed or will close that
    // connection). Returns how many were touched.
    static int ForgetDisplay(Display* display);

    // Listener switchboard (forwarding to the control's own manager).
    void EnableEventHandler(int type) { events.EnableHandler(type); }
    void DisableEventHandler(int type) { events.DisableHandler(type); }
    bool EventHandled(int type) const { return events.EventHandled(type); }
    int AddEventListener(SControl* listener, int type) { return events.EnableListener(listener, type); }
    void RemoveEventListener(SControl* listener, int type) { events.DisableListener(listener, type); }
    // Sender's thread.
    int SendEvent(int type, int first, int second, float value, void* data, SControl* sender,
                  threading::SMutexID* lock);
    int SendEvent(SEvent* record) { return events.Deliver(record); }
    void PrepareEvent(SEvent& record, int type, int first, int second, float value, void* data, SControl* sender,
                      threading::SMutexID* lock)
    {
        record.Fill(type, first, second, value, data, sender, lock);
    }

    // X event entry: the function whose address the windows publish in
    // _XEventProc. Thread that delivers the events (the host's editor thread).
    static int eventProc(XEvent* event);

    // The guarded read: the first 32-bit item of the property on the
    // window (of the current display), 0 when the window is 0, the read raised an
    // X error or the property does not hold exactly one item.
    static long getProperty(unsigned long window, unsigned long property);
    static long getProperty(Display* display, unsigned long window, unsigned long property);
    // The handler installed around guarded reads: reports and consumes errors of
    // the guarded display and requests, passes any other to the handler it replaced.
    static int errorHandler(Display* display, XErrorEvent* error);
    // Set when the last guarded read raised an X error.
    static std::atomic<bool> xerror;

    // Members that nothing in this system calls.
    context::SDrawDevice* GetDevice() const;
    bool KeyPressed(int) const { return false; }
    bool KeyToggled(int) const { return false; }
    int KeyStateGet() const;
    void KeyStateSet(int state);
    void PathReceive(int) {}
    bool DragDropEnable() { return false; }
    void DragDropDisable() {}
    SDataRaw* GetDropData() { return nullptr; }
    void SetDropData(SDataRaw*) {}
    void StartFileDrop() {}
    int GetDataID() { return 0; }
    void SetDataID(int) {}

    // Accessors.
    Display* GetDisplay() const { return display; }
    Window GetWindow() const { return window; }
    Window GetXParent() const { return xparent; }
    SControlGlobals* GetGlobals() const { return globals; }
    SControl* GetParent() const { return parent; }
    unsigned int GetId() const { return id; }
    int GetTimerId() const { return timerId; }
    context::SDrawing* GetDrawing() const { return drawing; }
    context::SInput* GetInput() const { return input; }
    threading::STimer* GetTimer() const { return timer; }
    threading::STimerIdle* GetIdleTimer() const { return idleTimer; }
    SToolTipData* GetTooltip() const { return tooltip; }
    Rect const& GetPosition() const { return position; }
    Rect const& GetClient() const { return client; }
    int GetStyle() const { return style; }
    int GetState() const { return state; }
    bool HasStyle(int bits) const { return (style & bits) == bits; }
    bool HasState(int bits) const { return (state & bits) == bits; }
    bool IsInteractive() const { return interactive; }
    // Any thread (timer threads test it).
    bool IsClosing() const { return closing.load(std::memory_order_acquire); }
    bool IsCleanedUp() const { return cleanedUp; }
    bool IsEnabledAlone() const { return enabledAlone; }
    Window GetPreviousFocus() const { return previousFocus; }
    Atom GetDeleteAtom() const { return deleteAtom; }
    SEventManager& GetEvents() { return events; }
    SEvent& GetEvent() { return event; }
    std::vector<SKeyShortcut>& GetShortcuts() { return shortcuts; }
    // The value this control's window carries in _VORNWND (its registry key on
    // 64-bit builds, its address on 32-bit builds); 0 without a window.
    unsigned long GetBindingValue() const { return bindingValue; }

protected:
    SControlGlobals* globals = nullptr;
    SControl* parent = nullptr;
    unsigned int id = 0;
    int timerId = 0;
    String name;
    Rect position;
    Rect client;
    int style = 0;
    // Read by repaint requests from any thread (the idle pass refreshes buttons).
    std::atomic<int> state{STATE_ENABLED};
    SEventManager events;
    SEvent event;
    context::SDrawing* drawing = nullptr;
    context::SInput* input = nullptr;
    threading::STimer* timer = nullptr;
    threading::STimerIdle* idleTimer = nullptr;
    SToolTipData* tooltip = nullptr;
    std::vector<SKeyShortcut> shortcuts;
    bool interactive = false;
    std::atomic<bool> closing{false};
    bool cleanedUp = false;
    bool enabledAlone = false;
    // The window and its X parent are read by repaint requests on any thread
    // while the control's own thread hands them over (the window went with a
    // host's frame, a reparenting, a forgotten connection).
    std::atomic<Window> window{0};
    std::atomic<Window> xparent{0};
    Window previousFocus = 0;
    Atom deleteAtom = 0;

    // The connection the window was made on, kept from Create on; null when
    // none (no window yet, or forgotten with ForgetDisplay). Read on any thread.
    std::atomic<Display*> display{nullptr};
    // The thread that created the window: requests from any other thread use
    // the library's own connection.
    std::thread::id ownerThread;
    unsigned long bindingValue = 0;

    // Helpers shared with SWindow.
    bool HasWindow() const { return display != nullptr && window != 0; }
    // Whether the window sits, through its X parents, in a window that is not one
    // of ours (a host's frame), which may be destroyed under it.
    bool InForeignWindow() const;
    // The window was destroyed under us: no request may name it again.
    void WindowGone();
    // Destroys the window (if any) and takes it out of the registry.
    void DestroyWindow();
    // Clears the process-wide capture when this control holds it (no ungrab).
    void ForgetCapture();

private:
    friend class SControlEvents;
    friend class SControlRegistry;

    // Region handles carried by WM_PAINT_REGION, resolved in this table only.
    struct PendingRegion {
        std::uint32_t handle;
        context::SDrawRegion* region;
    };
    std::mutex regionLock;
    std::vector<PendingRegion> pendingRegions;
    std::uint32_t nextRegionHandle = 0;
    std::uint32_t StoreRegion(context::SDrawRegion* region);
    context::SDrawRegion* TakeRegion(std::uint32_t handle);

    // The connection a request from the calling thread goes out on.
    Display* RequestDisplay() const;
    void SendToSelf(XEvent& message, long mask, bool flush);
    void SendPaintMessage(Atom type, long second, long fourth, long fifth);
    void WriteWindowProperties(int width, int height, bool managed);
    void WriteDecorationHints();
    void WriteBindingProperties();
    Window ChooseParent(SControl* parentControl, int foreignParent, bool rootOnly) const;
    void CreateNativeWindow(Window parentWindow, int x, int y, int width, int height);
    void ResetInput();
};

}  // namespace vorn::gui
