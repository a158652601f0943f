// Counts the round trips the plug-in makes: every Xlib call that waits for
// the server's answer (XSync included) reads it through _XReply, which this
// program defines in front of the library's own, so the plug-in's calls come
// here too. A call counts when the plug-in's library is on its stack, and
// not when it goes to the connection of the benchmark's own looks. Include in
// one file of a program linked with ENABLE_EXPORTS.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vqbench {

struct ReplyCount {
    // The library whose calls count (the base address it was loaded at).
    std::atomic<void const*> libraryBase{nullptr};
    // Replies read on this connection are never counted.
    std::atomic<Display*> ignored{nullptr};
    std::atomic<long> counted{0};
    // VQ_BENCH_TRACE=1: the library-side caller of each counted trip, as an
    // offset into the library file (for addr2line), with how often it came.
    bool trace = false;
    std::mutex traceLock;
    std::unordered_map<std::string, long> callers;

    static ReplyCount& Get()
    {
        static ReplyCount count;
        return count;
    }

    // The library that holds symbol, then a first stack walk, so that the
    // unwinder is loaded now and not inside Xlib.
    void Watch(void const* symbol, Display* look)
    {
        Dl_info info{};
        if (dladdr(symbol, &info)) libraryBase = info.dli_fbase;
        ignored = look;
        void* frames[4];
        backtrace(frames, 4);
        char const* wanted = std::getenv("VQ_BENCH_TRACE");
        trace = wanted && *wanted == '1';
    }

    void Note(Display* display)
    {
        void const* const base = libraryBase.load();
        if (!base || display == ignored.load()) return;
        void* frames[64];
        int const depth = backtrace(frames, 64);
        for (int i = 1; i < depth; ++i) {
            Dl_info info{};
            if (!dladdr(frames[i], &info) || info.dli_fbase != base) continue;
            counted.fetch_add(1);
            if (trace) {
                // The Xlib call that waited (by its exported name, where it
                // has one), then the library's innermost frames, up to four.
                std::string key;
                Dl_info waiter{};
                if (i > 1 && dladdr(frames[i - 1], &waiter) && waiter.dli_sname)
                    key = std::string(" ") + waiter.dli_sname;
                for (int k = i, taken = 0; k < depth && taken < 4; ++k) {
                    Dl_info outer{};
                    if (!dladdr(frames[k], &outer) || outer.dli_fbase != base) continue;
                    char offset[24];
                    std::snprintf(offset, sizeof offset, " 0x%lx",
                                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(frames[k]) -
                                                             reinterpret_cast<std::uintptr_t>(base) - 1));
                    key += offset;
                    ++taken;
                }
                std::lock_guard<std::mutex> guard(traceLock);
                ++callers[key];
            }
            return;
        }
    }

    long Take() { return counted.exchange(0); }

    void PrintTrace(char const* what)
    {
        if (!trace) return;
        std::lock_guard<std::mutex> guard(traceLock);
        for (auto const& [offsets, times] : callers)
            std::printf("  trace %s: %ld:%s\n", what, times, offsets.c_str());
        callers.clear();
    }
};

}  // namespace vqbench

// Xlib's private header, which declares it, is not included: the reply buffer
// is only passed on.
extern "C" __attribute__((visibility("default"))) Status _XReply(Display* display, void* reply, int extra, Bool discard)
{
    using Real = Status (*)(Display*, void*, int, Bool);
    static Real const real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_XReply"));
    vqbench::ReplyCount::Get().Note(display);
    return real(display, reply, extra, discard);
}
