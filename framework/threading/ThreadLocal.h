// Thread-local variables of the library.
#pragma once

// Hosts load the library with dlopen, where a plain thread_local lives in
// dynamically allocated blocks that the C library hands out per thread and
// frees again at unload; tools that walk those blocks at exit (LeakSanitizer)
// then read freed memory. The initial-exec model puts the few bytes we keep
// per thread in the static TLS space that the C library reserves for loaded
// libraries: no allocation, and a plain offset from the thread pointer.
#define VORN_THREAD_LOCAL __attribute__((tls_model("initial-exec"))) thread_local
