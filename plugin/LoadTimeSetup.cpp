#include "plugin/LoadTimeSetup.h"

#include "framework/gui/context/BuildStaticData.h"
#include "framework/gui/windows/SDisplayConnection.h"

// Static construction runs in definition order within this file and
// destruction in reverse, which gives load and unload their order.
namespace {

struct DisplaySetup {
    DisplaySetup()
    {
        // Xlib must be thread-safe before its first call, and the first call is right here.
        vorn::gui::InitThreads();
        ready = vorn::gui::OpenLibraryDisplay();
    }
    ~DisplaySetup() { vorn::gui::CloseLibraryDisplay(); }
    bool ready = false;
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
        sd.getDisplayInfos();
    }
};

SystemFactsSetup systemFactsSetup;

// The shared pens, brushes, fonts and colour table; made on the library's
// own connection and freed before it closes.
struct StaticDataSetup {
    StaticDataSetup() { BuildStaticData(); }
    ~StaticDataSetup() { FreeStaticData(); }
};

StaticDataSetup staticDataSetup;

}  // namespace

bool LibraryDisplayReady() { return displaySetup.ready; }
