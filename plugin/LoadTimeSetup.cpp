#include "plugin/LoadTimeSetup.h"

#include "framework/gui/context/BuildStaticData.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

// Static construction runs in definition order within this file and
// destruction in reverse, which gives load and unload their order.
namespace {

// Set-up after load and the unload clean-up take turns on it.
std::mutex xSideLock;

struct DisplaySetup {
    DisplaySetup()
    {
        // Xlib must be thread-safe before its first call, and the first call is right here.
        vorn::gui::InitThreads();
        vorn::gui::SetXSideSetUp(&SetUpXSide);
        if (vorn::gui::OpenLibraryDisplay()) return;
        // Scanners and headless sessions load plug-ins without X: everything
        // but the editor works, and the editor sets X up when it first opens.
        std::fprintf(stderr,
                     "Velvetquench: no X display at load (tried \"%s\"); the plug-in works without one, its "
                     "editor needs one\n",
                     vorn::gui::LibraryDisplayName().c_str());
    }
    ~DisplaySetup()
    {
        std::lock_guard<std::mutex> hold(xSideLock);
        vorn::gui::SetXSideSetUp(nullptr);
        vorn::gui::CloseLibraryDisplay();
    }
};

DisplaySetup displaySetup;

}  // namespace

vorn::system::SSystemData sd;

namespace {

struct SystemFactsSetup {
    SystemFactsSetup()
    {
        sd.getOSInfos();
        sd.getCPUInfos();
        // The monitor facts need the server; without one they wait for it.
        if (vorn::gui::LibraryDisplay()) sd.getDisplayInfos();
    }
};

SystemFactsSetup systemFactsSetup;

// The shared pens, brushes, fonts and colour table; made on the library's
// own connection and freed before it closes.
struct StaticDataSetup {
    StaticDataSetup()
    {
        if (vorn::gui::LibraryDisplay()) {
            BuildStaticData();
        } else {
            StaticData();  // the colours wait for a server
        }
    }
    ~StaticDataSetup()
    {
        std::lock_guard<std::mutex> hold(xSideLock);
        FreeStaticData();
    }
};

StaticDataSetup staticDataSetup;

}  // namespace

bool LibraryDisplayReady() { return vorn::gui::LibraryDisplay() != nullptr; }

bool SetUpXSide(std::intptr_t hostDisplay)
{
    std::lock_guard<std::mutex> hold(xSideLock);
    if (vorn::gui::LibraryDisplay()) return true;
    char const* name = vorn::gui::HostDisplayName(hostDisplay);
    if (!name) name = std::getenv("DISPLAY");
    if (!name) name = ":0.0";
    if (!vorn::gui::OpenLibraryDisplay(name)) {
        std::fprintf(stderr, "Velvetquench: no editor: no X display could be opened (tried \"%s\")\n", name);
        return false;
    }
    // What the load would have done with a server, in the same order.
    sd.getDisplayInfos();
    BuildStaticData();
    return true;
}
