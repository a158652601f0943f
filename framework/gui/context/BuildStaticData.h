// The load-time step that builds the shared drawing resources, without
// bringing X headers to its caller.
#pragma once

// Loading thread, after the library's connection and the system facts:
// constructs statdata if need be and fills its colour table on the library's
// own connection.
void BuildStaticData();

// Unloading thread, before the library's connection closes: deletes the
// fonts, then the brushes, then the pens of statdata (fonts are freed on the
// library's connection; nothing goes to a host's). Nothing may use statdata
// afterwards until StaticData() or BuildStaticData() builds it again. A
// second call does nothing.
void FreeStaticData();
