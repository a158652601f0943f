// What the X server holds for every client, by resource type, and how many
// threads this process runs: taken before and after many editor opens.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <dirent.h>

#include <map>
#include <string>

namespace edtest {

// Sums over every client of the server, the caller's own connection included. The map is empty if
// the client list can't be read.
inline std::map<std::string, long> ServerResources(Display* display)
{
    std::map<std::string, long> counts;
    XSync(display, False);
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(display, &clientCount, &clients)) return counts;
    counts["clients"] = clientCount;
    for (int c = 0; c < clientCount; ++c) {
        int types = 0;
        XResType* list = nullptr;
        if (XResQueryClientResources(display, clients[c].resource_base, &types, &list)) {
            for (int i = 0; i < types; ++i) {
                char* name = XGetAtomName(display, list[i].resource_type);
                // Clients share one entry per type name: 3 pixmaps in one and 4 in another give 7.
                // A missing name falls under "?".
                counts[name ? name : "?"] += list[i].count;
                if (name) XFree(name);
            }
            XFree(list);
        }
        unsigned long bytes = 0;
        if (XResQueryClientPixmapBytes(display, clients[c].resource_base, &bytes))
            counts["pixmap bytes"] += static_cast<long>(bytes);
    }
    XFree(clients);
    return counts;
}

// Linux lists one directory per thread here, so the entries are counted without "." and "..". The
// result is 0 if the directory can't be opened.
inline int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

}  // namespace edtest
