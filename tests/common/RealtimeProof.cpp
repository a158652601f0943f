/*
 * Replaces the C library's allocation functions, the global new and delete and pthread_mutex_lock
 * with versions that bump a counter and then do the real work. Counting happens just on a thread
 * that has set its own flag, so other threads and a test's setup leave the totals alone.
 * Separately, SystemCallsOf runs work on a fresh thread that first puts itself under a seccomp
 * filter; each forbidden call there raises SIGSYS, whose handler tallies it. The tallies are read
 * after that thread has been joined.
 */
#include "RealtimeProof.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// glibc's own entry points. The replacements below must call these, since calling malloc or free
// by name would bring them back to themselves.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(size_t, size_t);

namespace vqtest {

// Per thread, so a thread started by SystemCallsOf begins with false and adds nothing to these
// totals.
thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> releases{0};
std::atomic<int> locks{0};

MutexLockProc RealMutexLock()
{
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself without
    // end. The static keeps the result, so the lookup runs once.
    static MutexLockProc real = reinterpret_cast<MutexLockProc>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

}  // namespace vqtest

namespace {

void Count(std::atomic<int>& counter)
{
    if (vqtest::counting) ++counter;
}

}  // namespace

// Exported whatever the order of includes: pthread_mutex_lock, unlike malloc,
// is hidden under -fvisibility=hidden when <pthread.h> is read first, and a
// hidden definition leaves the plug-in's locks uncounted.
#define VQ_INTERPOSED __attribute__((visibility("default")))

extern "C" {
VQ_INTERPOSED void* malloc(size_t size)
{
    Count(vqtest::allocations);
    return __libc_malloc(size);
}
VQ_INTERPOSED void* calloc(size_t count, size_t size)
{
    Count(vqtest::allocations);
    return __libc_calloc(count, size);
}
VQ_INTERPOSED void* realloc(void* pointer, size_t size)
{
    Count(vqtest::allocations);
    return __libc_realloc(pointer, size);
}
VQ_INTERPOSED void free(void* pointer)
{
    Count(vqtest::releases);
    __libc_free(pointer);
}
VQ_INTERPOSED int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    Count(vqtest::locks);
    return vqtest::RealMutexLock()(mutex);
}
}

// Goes to __libc_malloc directly, so one new counts once, not a second time through malloc. A size
// of 0 becomes 1 because new must not return null.
void* operator new(size_t size)
{
    Count(vqtest::allocations);
    if (void* pointer = __libc_malloc(size ? size : 1)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align)
{
    Count(vqtest::allocations);
    if (void* pointer = __libc_memalign(static_cast<size_t>(align), size ? size : 1)) return pointer;
    throw std::bad_alloc();
}
// Every other form of delete ends here, the aligned ones too, as __libc_free also takes memory
// from __libc_memalign. Deleting null still counts as a release.
void operator delete(void* pointer) noexcept
{
    Count(vqtest::releases);
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { operator delete(pointer); }

namespace {

// ---- A thread on which any system call is trapped ----

std::atomic<int> trappedCalls{0};

// Runs inside a signal, so it touches nothing but atomics. The exchange succeeds only while the
// value is -1: calls 202 and then 1 leave 202 here and a count of 2.
void RecordTrappedCall(int, siginfo_t* info, void*)
{
    long expected = -1;
    vqtest::firstTrappedCall.compare_exchange_strong(expected, static_cast<long>(info->si_syscall));
    ++trappedCalls;
}

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_I386;
#endif

// Traps every system call but the two the sealed thread needs after its
// work: returning from the trap's signal handler, and ending the thread.
bool SealThisThread()
{
    // Call numbers differ between architectures, so the architecture is checked first: a match
    // skips one instruction, the trap. After that, each equal number falls through to its ALLOW
    // and an unequal one jumps over it.
    sock_filter const filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#if defined(SYS_sigreturn)
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), const_cast<sock_filter*>(filter)};
    // Without privileges the kernel accepts a filter only once no-new-privs is set, hence the
    // order. A filter cannot be removed again, which is why the work gets a thread of its own.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Lives on the stack of SystemCallsOf, which joins the thread before it reads sealed or returns.
struct SealedWork {
    void (*work)(void*);
    void* argument;
    bool sealed = false;
};

void* RunSealed(void* record)
{
    auto* job = static_cast<SealedWork*>(record);
    job->sealed = SealThisThread();
    // Without the filter the work is not run at all; the count then stays 0, and the caller's
    // check of sealed makes the test fail.
    if (job->sealed) job->work(job->argument);
    // The thread's own exit would make system calls of its own (freeing its
    // stack, waking the joiner); the raw call leaves both to the kernel and
    // the joining thread.
    syscall(SYS_exit, 0);
    return nullptr;
}

}  // namespace

namespace vqtest {

std::atomic<long> firstTrappedCall{-1};

int SystemCallsOf(void (*work)(void*), void* argument)
{
    struct sigaction action {};
    action.sa_sigaction = &RecordTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // Signal handlers belong to the whole process, so this one is in place before the thread
    // starts and the previous one returns only after the join.
    sigaction(SIGSYS, &action, &previous);
    trappedCalls = 0;
    firstTrappedCall = -1;
    SealedWork job{work, argument};
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, nullptr, &RunSealed, &job), 0);
    pthread_join(thread, nullptr);
    sigaction(SIGSYS, &previous, nullptr);
    EXPECT_TRUE(job.sealed) << "the system call filter could not be installed: " << std::strerror(errno);
    return trappedCalls.load();
}

}  // namespace vqtest
