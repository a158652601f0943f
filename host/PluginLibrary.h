// A loaded plug-in library and its entry point.
#pragma once

#include <memory>
#include <string>

#include "vst/VstTypes.h"

namespace vqhost {

class Host;

class PluginLibrary {
public:
    // Checks the file's ELF class against this host's, dlopens it
    // (RTLD_NOW | RTLD_LOCAL) and finds "VSTPluginMain", else "main".
    // On failure returns null and sets error: "wrong architecture: PATH is
    // 32-bit, this host is 64-bit" (or the reverse), the dlerror text, or
    // "no entry point (VSTPluginMain or main) in PATH". A path without a
    // slash names a file in the current directory, as it would for any
    // other program, not a search of the library path.
    static std::unique_ptr<PluginLibrary> Open(std::string const& path, std::string& error);

    ~PluginLibrary();
    PluginLibrary(PluginLibrary const&) = delete;
    PluginLibrary& operator=(PluginLibrary const&) = delete;

    // Calls the entry with Host::AudioMaster; sets effect->user to &host as
    // soon as the entry returns. Null when the plug-in refused. Entry calls
    // of all libraries are serialised.
    AEffect* CreateInstance(Host& host);

    std::string const& Path() const { return path_; }

private:
    using EntryProc = AEffect* (*)(audioMasterCallback);
    PluginLibrary(void* handle, EntryProc entry, std::string path);

    void* handle_;
    EntryProc entry_;
    std::string path_;
};

}  // namespace vqhost
