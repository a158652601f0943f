// Makes a function reachable through one sign-extended format-32 property item,
// the way an editor publishes _XEventProc: on x86_64 a jump placed below 2 GiB,
// on i386 the function itself. Test helper; the pages live for the process.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

inline long LowTrampolineItem(void (*target)(XEvent*))
{
#if defined(__x86_64__)
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (page == MAP_FAILED) return 0;
    unsigned char* code = static_cast<unsigned char*>(page);
    code[0] = 0x48;  // movabs rax, target
    code[1] = 0xB8;
    std::memcpy(code + 2, &target, sizeof target);
    code[10] = 0xFF;  // jmp rax
    code[11] = 0xE0;
    mprotect(page, 4096, PROT_READ | PROT_EXEC);
    return static_cast<long>(reinterpret_cast<intptr_t>(page));
#else
    return static_cast<long>(reinterpret_cast<intptr_t>(target));
#endif
}
