// Preloaded into a child process: every open of "/proc/cpuinfo" opens the
// file named by VQ_SUBSTITUTE_CPUINFO instead, so that the plug-in's entry
// meets the processor a test wants.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using OpenProc = FILE* (*)(char const*, char const*);

char const* Substitute(char const* path)
{
    char const* substitute = std::getenv("VQ_SUBSTITUTE_CPUINFO");
    return substitute && path && std::strcmp(path, "/proc/cpuinfo") == 0 ? substitute : path;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) FILE* fopen(char const* path, char const* mode)
{
    static OpenProc const real = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "fopen"));
    return real(Substitute(path), mode);
}

extern "C" __attribute__((visibility("default"))) FILE* fopen64(char const* path, char const* mode)
{
    static OpenProc const real = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "fopen64"));
    return real(Substitute(path), mode);
}
