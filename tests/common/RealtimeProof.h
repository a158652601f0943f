// The proof that an audio path allocates nothing, frees nothing, takes no lock
// and makes no system call. RealtimeProof.cpp defines malloc, free, the
// operators new and delete and pthread_mutex_lock, counting each call made
// while `counting` is set on the calling thread, so it is linked into the test
// executable as objects: the executable must hold those definitions and export
// them (ENABLE_EXPORTS) for a library loaded later to bind to them, and should
// be linked with -z now so that no symbol is looked up while system calls are
// trapped.
#pragma once

#include <pthread.h>

#include <atomic>

namespace vqtest {

extern thread_local bool counting;
extern std::atomic<int> allocations;
extern std::atomic<int> releases;
extern std::atomic<int> locks;

using MutexLockProc = int (*)(pthread_mutex_t*);
// The C library's own lock; called once before any work is sealed, so that it
// is looked up while system calls are still allowed.
MutexLockProc RealMutexLock();

// The number of the first system call the last SystemCallsOf trapped, or -1.
extern std::atomic<long> firstTrappedCall;

// Runs work on a fresh thread under the filter; returns the system calls it made.
int SystemCallsOf(void (*work)(void*), void* argument);

}  // namespace vqtest
