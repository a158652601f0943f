/*
 * Counts the X resources a client holds by asking the server, either as a table over every type or
 * as one number for a named type. ResourcesOf first finds the client whose id range contains the
 * given resource, then queries that client by its base id; ResourceCount hands the resource
 * straight to the query. Each list the extension allocates is freed here once its values are
 * copied out.
 */
#include "ServerResources.h"

#include <X11/extensions/XRes.h>

namespace vqtest {

std::map<std::string, int> ResourcesOf(Display* observer, XID resource)
{
    std::map<std::string, int> counts;
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(observer, &clientCount, &clients)) return counts;
    XID base = 0;
    // An id is the client's base plus low bits covered by its mask, so clearing those bits leaves
    // the base. With mask 0x1fffff, 0x400007 becomes 0x400000 and matches the client based there.
    // Without a match base stays 0, and the result is empty.
    for (int i = 0; i < clientCount; ++i)
        if ((resource & ~clients[i].resource_mask) == clients[i].resource_base) base = clients[i].resource_base;
    XFree(clients);
    int typeCount = 0;
    XResType* types = nullptr;
    if (!base || !XResQueryClientResources(observer, base, &typeCount, &types)) return counts;
    for (int i = 0; i < typeCount; ++i) {
        char* name = XGetAtomName(observer, types[i].resource_type);
        counts[name ? name : "?"] = static_cast<int>(types[i].count);
        if (name) XFree(name);
    }
    XFree(types);
    return counts;
}

int ResourceCount(Display* display, XID resource, char const* typeName)
{
    int typeCount = 0;
    XResType* types = nullptr;
    if (!XResQueryClientResources(display, resource, &typeCount, &types)) return -1;
    // With False the atom is created if it is missing, so a name the server has never seen matches
    // no entry and gives 0; -1 is kept for a failed query.
    Atom const wanted = XInternAtom(display, typeName, False);
    int count = 0;
    for (int i = 0; i < typeCount; ++i)
        if (types[i].resource_type == wanted) count = static_cast<int>(types[i].count);
    XFree(types);
    return count;
}

int ResourceCount(Display* display, char const* typeName)
{
    // Any id of the client names it: the server looks only at its client part.
    // The id of a pixmap freed again adds nothing to the count.
    Pixmap const probe = XCreatePixmap(display, DefaultRootWindow(display), 1, 1, 1);
    XFreePixmap(display, probe);
    return ResourceCount(display, probe, typeName);
}

}  // namespace vqtest
