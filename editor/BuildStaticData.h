// The load-time step that builds the shared drawing resources, without
// bringing X headers to its caller.
#pragma once

// Loading thread, after the library's connection and the system facts:
// constructs statdata and fills its colour table on the library's own
// connection. statdata is then destroyed before the connection closes.
void BuildStaticData();
