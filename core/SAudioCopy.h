// One audio channel of a block, copied or added the way every format's
// adapter can share, the form picked per block from what the buffers are.
// Audio thread: no allocation, no lock, no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class SAudioCopy {
public:
    // out = in. The buffers may be the same or overlap (the copy is then of
    // the input as it was).
    static void Replace(float const* in, float* out, size_t frames)
    {
        if (in == out) return;
        size_t const bytes = frames * sizeof(float);
        auto const* from = reinterpret_cast<unsigned char const*>(in);
        auto* to = reinterpret_cast<unsigned char*>(out);
        uintptr_t const distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
        bool const overlapping = distance < bytes || -distance < bytes;
        uintptr_t const inPage = distance % 4096;
        bool const nearPage = inPage != 0 && (inPage < kNearPage || inPage > 4096 - kNearPage);
        // memmove, not memcpy: the compiler never expands it inline into a
        // string move of its own, as it may do with a memcpy whose size it
        // can bound.
        bool const stringMove = bytes > kStringMoveFrom && !overlapping;
        if (!stringMove || (bytes >= kStringMoveBest && !nearPage))
            std::memmove(to, from, bytes);
        else
            CopyInPieces(from, to, bytes);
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

private:
    // The C library copies blocks above about 2 KiB with the processor's
    // string-move instruction, which runs no faster than the library's vector
    // copy below about 8 KiB, and up to twenty times slower on some
    // processors when the output starts less than 64 bytes away from a 4 KiB
    // multiple of the input (as two separate heap blocks often do; a little
    // slower just below one). Those blocks go in pieces below the
    // instruction's size, through the vector copy. Every other block, and
    // buffers that overlap, go to the library's memmove in one call, which is
    // the fastest form there.
    static constexpr size_t kStringMoveFrom = 2048;
    static constexpr size_t kStringMoveBest = 8192;
    static constexpr uintptr_t kNearPage = 64;
    static constexpr size_t kPiece = 1984;  // below the smallest threshold, a multiple of 64

    __attribute__((noinline)) static void CopyInPieces(unsigned char const* from, unsigned char* to, size_t bytes)
    {
        // Equal pieces, so that no call is left with a short tail. Out of line:
        // the common blocks keep a short path.
        size_t const count = (bytes + kPiece - 1) / kPiece;
        size_t const piece = ((bytes + count - 1) / count + 63) / 64 * 64;
        for (size_t done = 0; done < bytes; done += piece)
            std::memmove(to + done, from + done, bytes - done < piece ? bytes - done : piece);
    }

    static bool Overlap(float const* a, float const* b, size_t frames)
    {
        auto const first = reinterpret_cast<uintptr_t>(a);
        auto const second = reinterpret_cast<uintptr_t>(b);
        size_t const bytes = frames * sizeof(float);
        return first < second + bytes && second < first + bytes;
    }

    // Eight samples at a time in the compiler's vector type, whatever loops
    // the optimiser would vectorise by itself; without SSE (an i386 build) the
    // compiler turns them back into plain float additions. The type may sit
    // at any float's address and alias the samples.
    typedef float Quad __attribute__((vector_size(16), aligned(alignof(float)), may_alias));

    static void AddEight(float const* in, float* out)
    {
        Quad const* from = reinterpret_cast<Quad const*>(in);
        Quad* to = reinterpret_cast<Quad*>(out);
        to[0] += from[0];
        to[1] += from[1];
    }
};
