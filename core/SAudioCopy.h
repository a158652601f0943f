// One audio channel of a block, copied or added the way every format's
// adapter can share, the form picked per block from what the buffers are.
// Audio thread: no allocation, no lock, no system call.
#pragma once

#include <cstddef>
#include <cstdint>

class SAudioCopy {
public:
    // bytes from from to to, as memmove moves them: the buffers may be the
    // same or overlap (the copy is then of the input as it was).
    typedef void (*Move)(unsigned char const* from, unsigned char* to, size_t bytes);
    // Both channels of a stereo block, each as Replace would copy it, a
    // channel with a null buffer left out.
    typedef void (*MovePair)(float const* in0, float* out0, float const* in1, float* out1, size_t frames);

    // out = in. The buffers may be the same or overlap (the copy is then of
    // the input as it was).
    static void Replace(float const* in, float* out, size_t frames)
    {
        if (in == out) return;
        move(reinterpret_cast<unsigned char const*>(in), reinterpret_cast<unsigned char*>(out), frames * sizeof(float));
    }

    // out0 = in0 and out1 = in1, each as Replace copies it; a channel with
    // a null buffer is left alone. One call for both, which a block that
    // does nothing else can end with (no registers to keep around it).
    static void ReplaceTwo(float const* in0, float* out0, float const* in1, float* out1, size_t frames)
    {
        // Both in place (hosts often do it) needs no call.
        if (in0 == out0 && in1 == out1) return;
        movePair(in0, out0, in1, out1, frames);
    }

    // out += in, with the result of a plain loop over the samples in order
    // (each sum taking the input as the earlier sums left it).
    static void Accumulate(float const* in, float* out, size_t frames)
    {
        size_t i = 0;
        // Eight at a time gives the one-by-one result unless the output
        // starts less than eight samples after the input: then a sum would
        // need one of its own eight.
        auto const from = reinterpret_cast<uintptr_t>(in);
        auto const to = reinterpret_cast<uintptr_t>(out);
        if (to <= from || to - from >= 8 * sizeof(float) || !Overlap(in, out, frames))
            for (; i + 8 <= frames; i += 8)
                AddEight(in + i, out + i);
        for (; i < frames; ++i)
            out[i] += in[i];
    }

    // Every form of the copy this processor can run, the one Replace uses
    // first; for tests, which hold each to memmove's result.
    struct Form {
        char const* name;
        Move move;
        MovePair movePair;
    };
    static int Forms(Form* forms, int room);

private:
    // Picked once, when the library is loaded, from what the processor has.
    static Move const move;
    static MovePair const movePair;

    static bool Overlap(float const* a, float const* b, size_t frames)
    {
        auto const first = reinterpret_cast<uintptr_t>(a);
        auto const second = reinterpret_cast<uintptr_t>(b);
        size_t const bytes = frames * sizeof(float);
        return first < second + bytes && second < first + bytes;
    }

    // Eight samples at a time in the compiler's vector type, whatever loops
    // the optimiser would vectorise by itself; without SSE (an i386 build) the
    // compiler turns them back into plain float additions. The samples are
    // copied into vectors of our own and back, which the compilers make
    // unaligned moves: host buffers promise no alignment.
    typedef float Quad __attribute__((vector_size(16)));

    // The output's samples loaded before the input's: GCC then stores each
    // four before it loads the next (loading the next output first, it made
    // the accumulating block of 256 to 1024 frames 5 % slower).
    static void AddFour(float const* in, float* out)
    {
        Quad to, from;
        __builtin_memcpy(&to, out, sizeof to);
        __builtin_memcpy(&from, in, sizeof from);
        to += from;
        __builtin_memcpy(out, &to, sizeof to);
    }

    static void AddEight(float const* in, float* out)
    {
        AddFour(in, out);
        AddFour(in + 4, out + 4);
    }
};
