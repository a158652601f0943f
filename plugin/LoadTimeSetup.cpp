#include "plugin/LoadTimeSetup.h"

#include "framework/gui/SDisplayConnection.h"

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

}  // namespace

bool LibraryDisplayReady() { return displaySetup.ready; }
