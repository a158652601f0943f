// What the X server holds for a client, as the X-Resource extension counts it:
// for tests that check that nothing is left behind on the server.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <string>

namespace vqtest {

// The counts by type name ("WINDOW", "PIXMAP", "FONT", ...) for the client
// that owns resource, asked on observer (which may be another connection).
// Empty when the server lacks the extension or no client owns resource.
std::map<std::string, int> ResourcesOf(Display* observer, XID resource);

// How many resources of typeName the client that owns resource holds; -1 when
// the server cannot say.
int ResourceCount(Display* display, XID resource, char const* typeName);

// The same for display's own client.
int ResourceCount(Display* display, char const* typeName);

}  // namespace vqtest
