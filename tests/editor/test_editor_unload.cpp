// Unloading the library with the editor open and with it closed: the host
// closes the instance and the library goes; no thread, window, connection or
// mapping of the library is left behind.
#include "EditorSession.h"
#include "ServerCensus.h"

#include "XvfbServer.h"
#include "tests/framework/WaitUntil.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

VQ_PRIVATE_X_SERVER();

namespace edtest {
namespace {

bool LibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("velvetquench") != std::string::npos) return true;
    return false;
}

Window RootChildren(Display* display, unsigned int* count)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, count);
    if (children) XFree(children);
    return root;
}

TEST(EditorUnload, WithTheEditorOpenAndClosed)
{
    Display* look = XOpenDisplay(nullptr);
    ASSERT_NE(look, nullptr);
    unsigned int windowsBefore = 0;
    RootChildren(look, &windowsBefore);
    auto const resourcesBefore = ServerResources(look);
    // A sanitizer's own helper thread starts with the first thread of the
    // process: let it start before counting.
    std::thread([] {}).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int const threadsBefore = ThreadCount();
    ASSERT_FALSE(LibraryMapped());

    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "editor closed first" : "editor open at unload");
        {
            EditorSession session(vqhost::EditorStyle::Reparent);
            ASSERT_TRUE(session.Open());
            session.Click(kNotes);
            ASSERT_TRUE(session.WaitForAutomations(0, 1));
            if (closeFirst) session.Close();
            // The host goes first (its frame and connection with it), then the
            // instance, whose editor may still be open.
            session.ReplaceHost();
        }
        UnloadLibrary();
        EXPECT_FALSE(LibraryMapped()) << "the library stayed in memory";
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
        // The server lets a closed connection (the host's, the library's) go,
        // its windows and resources with it, when it next reads from it: on a
        // loaded machine that may come after our questions, so they are asked
        // again until it has (or the limit passes).
        unsigned int windows = 0;
        auto resources = ServerResources(look);
        WaitUntil([&] {
            RootChildren(look, &windows);
            resources = ServerResources(look);
            return windows == windowsBefore && resources == resourcesBefore;
        });
        EXPECT_EQ(windows, windowsBefore) << "windows left on the screen";
        EXPECT_EQ(resources, resourcesBefore) << "connections or resources left on the server";
    }
    XCloseDisplay(look);
}

}  // namespace
}  // namespace edtest
