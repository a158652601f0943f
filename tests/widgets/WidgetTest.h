// What the widget tests share: the library's connection to the test's own X
// server, the shared drawing resources, an instance's globals, a parent
// window to put widgets in, the event pump a host would run, and pixel reads.
#pragma once
// Google Test first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "editor/SGlobals.h"
#include "framework/gui/context/SCOL.h"
#include "framework/gui/context/SStaticData.h"
#include "framework/gui/windows/SControl.h"
#include "framework/gui/windows/SDisplayConnection.h"
#include "framework/gui/windows/SWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vqtest {

// Records the events a control receives from the controls it listens to.
class EventRecorder : public vorn::gui::SControl {
public:
    struct Seen {
        int type;
        int first;
        int second;
        vorn::gui::SControl* sender;
    };
    EventRecorder()
    {
        for (int type = 0; type < vorn::gui::EVENT_TYPE_COUNT; ++type)
            EnableEventHandler(type);
    }
    void ParseEvent(vorn::gui::SEvent* event) override
    {
        if (event && EventHandled(event->type))
            seen.push_back({event->type, event->first, event->second, event->sender});
    }
    std::vector<Seen> seen;
};

class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!vorn::gui::LibraryDisplay()) {
            vorn::gui::InitThreads();
            ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
        }
        StaticData().AddColours();
    }

    void SetUp() override
    {
        display = vorn::gui::LibraryDisplay();
        ASSERT_NE(display, nullptr);
        parent = new vorn::gui::SWindow(&globals, nullptr, static_cast<unsigned int>(globals.NextIdentifier()),
                                        "parent", 0, 20, 20, ParentWidth(), ParentHeight(), 0, false);
        int const grey = Colour(77, 81, 84);
        parent->SetColours(grey, grey, grey, grey, grey, grey, grey);
        parent->Show();
        Pump();
    }

    void TearDown() override
    {
        delete parent;
        parent = nullptr;
        Pump();
    }

    virtual int ParentWidth() const { return 300; }
    virtual int ParentHeight() const { return 200; }

    static int Colour(int red, int green, int blue) { return vorn::gui::SCOL(red, green, blue); }
    static int Static(int k) { return statdata.GetColour(k); }

    // What a host does: every event of the connection goes to the event procedure,
    // until nothing more arrives for a moment (repaints answer earlier requests).
    void Pump(int quietMs = 30)
    {
        auto quietSince = std::chrono::steady_clock::now();
        for (;;) {
            XSync(display, False);
            bool any = false;
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                vorn::gui::SControl::eventProc(&event);
                any = true;
            }
            if (any) {
                quietSince = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(quietMs)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The pixel values of a window's area, as the server holds them.
    std::vector<unsigned long> Pixels(Window window, int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row));
        }
        XDestroyImage(image);
        return pixels;
    }

    unsigned long Pixel(Window window, int x, int y) { return Pixels(window, x, y, 1, 1).at(0); }

    SGlobals globals;
    Display* display = nullptr;
    vorn::gui::SWindow* parent = nullptr;
};

}  // namespace vqtest
