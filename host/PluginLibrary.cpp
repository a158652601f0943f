#include "host/PluginLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "host/ElfClass.h"
#include "host/Host.h"

namespace vqhost {
namespace {

// Entry calls are serialised so that the callback can tell whose entry runs.
std::mutex gCreationMutex;

// dlopen searches the library path for a name without a slash; a user who
// names a file means that file.
std::string LoadablePath(std::string const& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

void* FindEntry(void* handle)
{
    void* entry = dlsym(handle, "VSTPluginMain");
    return entry != nullptr ? entry : dlsym(handle, "main");
}

class CreationScope {
public:
    explicit CreationScope(Host* host) : lock_(gCreationMutex) { Host::BeginCreation(host); }
    ~CreationScope() { Host::EndCreation(); }
    CreationScope(CreationScope const&) = delete;
    CreationScope& operator=(CreationScope const&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(std::string const& path, std::string& error)
{
    error = CheckElfClass(path);
    if (!error.empty()) {
        return nullptr;
    }
    dlerror();
    void* handle = dlopen(LoadablePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        char const* text = dlerror();
        error = text != nullptr ? text : "cannot load " + path;
        return nullptr;
    }
    void* entry = FindEntry(handle);
    if (entry == nullptr) {
        dlclose(handle);
        error = "no entry point (VSTPluginMain or main) in " + path;
        return nullptr;
    }
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, reinterpret_cast<EntryProc>(entry), path));
}

PluginLibrary::PluginLibrary(void* handle, EntryProc entry, std::string path)
    : handle_(handle), entry_(entry), path_(std::move(path))
{
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

// Host thread that creates instances.
AEffect* PluginLibrary::CreateInstance(Host& host)
{
    CreationScope scope(&host);
    AEffect* effect = entry_(&Host::AudioMaster);
    if (effect != nullptr) {
        effect->user = &host;
    }
    return effect;
}

}  // namespace vqhost
