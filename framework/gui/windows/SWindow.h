// A control that owns child controls, deletes them with itself, and can run a
// stand-alone event loop. Editor thread.
#pragma once

#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SWindowID.h"

#include <atomic>
#include <vector>

namespace vorn::gui {

class SMenu;

class SWindow : public SControl {
public:
    SWindow() = default;
    SWindow(SControlGlobals* globals, SControl* parent, unsigned int id, char const* name, int style, int x, int y,
            int width, int height, int foreignParent, bool flag);
    // Deletes the children, last first, then the control itself.
    ~SWindow() override;

    // Overrides of SControl.
    void CleanRessources() override;
    void LoadControls() override {}
    void ReparentChildren() override {}
    void EnableChildren(bool on) override;
    void Minimized() override;
    // Stand-alone programs: clears running and deletes the target (the parent
    // control, else this window). Never ends the process: the caller must not
    // use this window afterwards when it was the target.
    void WindowClose() override;
    void WindowMinimize(bool normal) override;
    void WindowMaximize(bool maximize) override;
    void RefreshControls(long) override {}
    void UpdateModifiers(int key, bool pressed) override;
    void TimerProc(int) override {}
    void Run() override { running = true; }
    void Stop() override { running = false; }
    void EnableHandlers() override {}
    void ShowMenu(Point const& p) override;
    void CloseMenu() override;
    bool IsSubcontrol(unsigned int id) override;

    // Added behind SControl's operations.
    virtual void Add(SControl* child);
    virtual void Remove(SControl* child, bool destroy);
    virtual bool IsSubcontrol(int window);
    // Reads events of this window's connection and dispatches them until Stop().
    // Returns 0; never ends the process.
    virtual int Loop();
    virtual SMenu* GetMenu() { return menu; }
    virtual void SetMenu(SMenu* newMenu);
    virtual void TooltipEnable(bool) {}

    std::vector<SWindowID> const& GetChildren() const { return children; }
    int GetLowestId() const { return lowestId; }
    int GetHighestId() const { return highestId; }
    bool IsMenuShown() const { return menuShown; }
    bool GetWidgetFlag() const { return widgetFlag; }
    void SetWidgetFlag(bool on) { widgetFlag = on; }
    bool IsRunning() const { return running.load(); }

protected:
    // Deletes every child, last first, and empties the list.
    void DeleteChildren();

    std::vector<SWindowID> children;
    int lowestId = -1;
    int highestId = -1;
    SMenu* menu = nullptr;
    bool menuShown = false;
    bool widgetFlag = false;
    std::atomic<bool> running{false};

private:
    bool* loopAlive = nullptr;  // set while Loop runs, cleared by the destructor
};

}  // namespace vorn::gui
