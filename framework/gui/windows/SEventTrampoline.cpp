#include "framework/gui/windows/SEventTrampoline.h"

#include "framework/gui/windows/SControl.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vorn::gui {
namespace {

// Of the type hosts call it through; eventProc's value is of no use to them.
void Published(XEvent* event) { SControl::eventProc(event); }

#if defined(__x86_64__)

// endbr64; movabs rax, <target>; jmp rax
std::size_t Encode(unsigned char* code, std::uint64_t target)
{
    static unsigned char const prefix[] = {0xF3, 0x0F, 0x1E, 0xFA, 0x48, 0xB8};
    static unsigned char const jump[] = {0xFF, 0xE0};
    std::size_t size = 0;
    std::memcpy(code + size, prefix, sizeof prefix);
    size += sizeof prefix;
    std::memcpy(code + size, &target, sizeof target);
    size += sizeof target;
    std::memcpy(code + size, jump, sizeof jump);
    return size + sizeof jump;
}

// The page is written while only writable, then made read+execute: it is never
// writable and executable at once. It is never unmapped: a host thread may still
// call it while the process exits.
class Trampoline {
public:
    Trampoline()
    {
        long const page = sysconf(_SC_PAGESIZE);
        size = page > 0 ? static_cast<std::size_t>(page) : 4096;
        void* const mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (mapped == MAP_FAILED) {
            std::fputs("Error: no memory below 2 GiB for the event procedure.\n", stderr);
            return;
        }
        auto const where = reinterpret_cast<std::uintptr_t>(mapped);
        if (where + size > 0x80000000u) {
            std::fputs("Error: the event procedure could not be placed below 2 GiB.\n", stderr);
            munmap(mapped, size);
            return;
        }
        auto* const code = static_cast<unsigned char*>(mapped);
        std::size_t const used = Encode(code, reinterpret_cast<std::uint64_t>(&Published));
        __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(code + used));
        if (mprotect(mapped, size, PROT_READ | PROT_EXEC) != 0) {
            std::fputs("Error: the event procedure could not be made executable.\n", stderr);
            munmap(mapped, size);
            return;
        }
        base = mapped;
    }
    unsigned long Address() const { return reinterpret_cast<unsigned long>(base); }

private:
    void* base = nullptr;
    std::size_t size = 0;
};

#endif

}  // namespace

unsigned long SEventTrampoline::Address()
{
#if defined(__x86_64__)
    static Trampoline const trampoline;
    return trampoline.Address();
#else
    return reinterpret_cast<unsigned long>(&Published);
#endif
}

SEventTrampoline::Procedure SEventTrampoline::Target() { return &Published; }

}  // namespace vorn::gui
