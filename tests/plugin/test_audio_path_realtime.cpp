// The audio path allocates nothing, frees nothing and takes no lock. The
// test executable defines the allocation and lock functions itself, so the
// plug-in's calls land here while a block runs; the host callback's own
// work is not counted.
#include "vst/VstTypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(size_t, size_t);

namespace {

thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> releases{0};
std::atomic<int> locks{0};

void Count(std::atomic<int>& counter)
{
    if (counting) ++counter;
}

using MutexLockProc = int (*)(pthread_mutex_t*);
MutexLockProc RealMutexLock()
{
    static MutexLockProc real = reinterpret_cast<MutexLockProc>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

}  // namespace

extern "C" {
void* malloc(size_t size)
{
    Count(allocations);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    Count(allocations);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size)
{
    Count(allocations);
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    Count(releases);
    __libc_free(pointer);
}
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    Count(locks);
    return RealMutexLock()(mutex);
}
}

void* operator new(size_t size)
{
    Count(allocations);
    if (void* pointer = __libc_malloc(size ? size : 1)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align)
{
    Count(allocations);
    if (void* pointer = __libc_memalign(static_cast<size_t>(align), size ? size : 1)) return pointer;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept
{
    Count(releases);
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { operator delete(pointer); }

namespace {

std::atomic<int> eventsReceived{0};

extern "C" VstIntPtr CountingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    bool const wasCounting = counting;
    counting = false;  // the host's own work is not the plug-in's
    VstIntPtr answer = 0;
    if (opcode == audioMasterVersion)
        answer = 2400;
    else if (opcode == audioMasterProcessEvents && ptr)
        eventsReceived += static_cast<VstEvents*>(ptr)->numEvents;
    counting = wasCounting;
    return answer;
}

class RealtimeAudioPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        RealMutexLock();
        library = dlopen(VQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(CountingHost);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (int channel = 0; channel < 2; ++channel) {
            in[channel].assign(kFrames, 0.5f);
            out[channel].assign(kFrames, 0.0f);
            inputs[channel] = in[channel].data();
            outputs[channel] = out[channel].data();
        }
        for (int i = 0; i < 300; ++i) {
            VstMidiEvent event{};
            event.type = kVstMidiType;
            event.byteSize = 24;
            event.midiData[0] = char(0x90);
            event.midiData[1] = char(i % 128);
            notes.push_back(event);
        }
        list.resize(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = static_cast<VstInt32>(notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }

    void TearDown() override
    {
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (library) dlclose(library);
    }

    // Runs one host block with counting switched on around the plug-in's calls only.
    void CountedBlock(bool withEvents, bool accumulate)
    {
        counting = true;
        if (withEvents) effect->dispatcher(effect, effProcessEvents, 0, 0, list.data(), 0.0f);
        if (accumulate)
            effect->process(effect, inputs, outputs, kFrames);
        else
            effect->processReplacing(effect, inputs, outputs, kFrames);
        counting = false;
    }

    static constexpr int kFrames = 512;
    void* library = nullptr;
    AEffect* effect = nullptr;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
    std::vector<VstMidiEvent> notes;
    std::vector<char> list;
};

TEST_F(RealtimeAudioPath, BlocksAllocateNothingAndTakeNoLock)
{
    // Blocks with events, with a burst, and empty ones, in both processing forms.
    for (int round = 0; round < 20; ++round) {
        effect->setParameter(effect, 3, (round % 2) ? 1.0f : 0.0f);  // the burst is made outside the count
        CountedBlock(round % 3 != 2, round % 4 == 1);
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(eventsReceived.load(), 0) << "the blocks did send events";
}

TEST_F(RealtimeAudioPath, CountersSeeThePluginsOwnCalls)
{
    // The same counters catch the library when it does allocate: closing an
    // editor-owning instance frees memory.
    counting = true;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    counting = false;
    effect = nullptr;
    EXPECT_GT(releases.load(), 0);
}

}  // namespace
