#include "core/SAudioCopy.h"

#include <cstring>

namespace {

// ---- The C library's copy, for processors without wide vectors ----

// The C library copies blocks above about 2 KiB with the processor's
// string-move instruction, which runs no faster than the library's vector
// copy below about 8 KiB, and up to twenty times slower on some processors
// when the output starts less than 64 bytes away from a 4 KiB multiple of
// the input (as two separate heap blocks often do; a little slower just
// below one). Those blocks go in pieces below the instruction's size,
// through the vector copy. Every other block, and buffers that overlap, go
// to the library's memmove in one call, which is the fastest form there.
constexpr size_t kStringMoveFrom = 2048;
constexpr size_t kStringMoveBest = 8192;
constexpr uintptr_t kNearPage = 64;
constexpr size_t kPiece = 1984;  // below the smallest threshold, a multiple of 64

__attribute__((noinline)) void CopyInPieces(unsigned char const* from, unsigned char* to, size_t bytes)
{
    // Equal pieces, so that no call is left with a short tail. Out of line:
    // the common blocks keep a short path.
    size_t const count = (bytes + kPiece - 1) / kPiece;
    size_t const piece = ((bytes + count - 1) / count + 63) / 64 * 64;
    for (size_t done = 0; done < bytes; done += piece)
        std::memmove(to + done, from + done, bytes - done < piece ? bytes - done : piece);
}

void LibraryMove(unsigned char const* from, unsigned char* to, size_t bytes)
{
    uintptr_t const distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    bool const overlapping = distance < bytes || -distance < bytes;
    uintptr_t const inPage = distance % 4096;
    bool const nearPage = inPage != 0 && (inPage < kNearPage || inPage > 4096 - kNearPage);
    // memmove, not memcpy: the compiler never expands it inline into a
    // string move of its own, as it may do with a memcpy whose size it can
    // bound.
    bool const stringMove = bytes > kStringMoveFrom && !overlapping;
    if (!stringMove || (bytes >= kStringMoveBest && !nearPage))
        std::memmove(to, from, bytes);
    else
        CopyInPieces(from, to, bytes);
}

template <SAudioCopy::Move M>
__attribute__((always_inline)) inline void Channel(float const* in, float* out, size_t bytes)
{
    if (in && out && in != out)
        M(reinterpret_cast<unsigned char const*>(in), reinterpret_cast<unsigned char*>(out), bytes);
}

template <SAudioCopy::Move M>
__attribute__((always_inline)) inline void BothChannels(float const* in0, float* out0, float const* in1, float* out1,
                                                        size_t bytes)
{
    Channel<M>(in0, out0, bytes);
    Channel<M>(in1, out1, bytes);
}

void LibraryPair(float const* in0, float* out0, float const* in1, float* out1, size_t frames)
{
    BothChannels<LibraryMove>(in0, out0, in1, out1, frames * sizeof(float));
}

#if defined(__x86_64__)

// ---- Our own vector copy, where the processor has 32- or 64-byte vectors ----
//
// Measured against the C library on the same buffers, it is as fast up to
// 1 KiB and up to twice as fast from 2 KiB to the size at which two
// channels' input and output no longer fit the first-level cache (the
// library's string move is slow there, worse still when the output lies
// just past a 4 KiB multiple of the input). Above that size the string move,
// which need not read the output's lines first, is the faster, unless the
// buffers overlap or lie near a 4 KiB multiple of each other.
constexpr size_t kLibraryAbove = 12 * 1024;
// A load whose address has the same low twelve bits as an earlier store
// still in flight waits for it. A forward copy whose output starts a little
// past a 4 KiB multiple of its input issues loads just that far ahead of the
// stores of the same bytes; running backwards, it never does. A string move
// is slow there and just below a multiple too.
constexpr uintptr_t kAliasReach = 256;
constexpr uintptr_t kStringMoveReach = 64;

template <size_t Width>
struct Lanes {
    typedef unsigned char Vector __attribute__((vector_size(Width)));
};

// Every load and store of a buffer is a copy between it and a vector of our
// own, which the compilers make one unaligned move: host buffers promise no
// alignment, and an alignment attribute on the vector type is not kept by
// every compiler through the template (an aligned move then faults on the
// host's buffer). The vectors are passed by reference, so that none crosses
// a call of the default ABI.
template <size_t W>
__attribute__((always_inline)) inline void Load(typename Lanes<W>::Vector& value, unsigned char const* at)
{
    __builtin_memcpy(&value, at, W);
}

template <size_t W>
__attribute__((always_inline)) inline void Store(unsigned char* at, typename Lanes<W>::Vector const& value)
{
    __builtin_memcpy(at, &value, W);
}

// Four vectors side by side, all loaded before any is stored.
template <size_t W>
struct Four {
    typename Lanes<W>::Vector v0, v1, v2, v3;
};

template <size_t W>
__attribute__((always_inline)) inline Four<W> LoadFour(unsigned char const* at)
{
    // Into vectors of their own first: loaded straight into the members of
    // the result, clang keeps all four on the stack.
    typename Lanes<W>::Vector v0, v1, v2, v3;
    Load<W>(v0, at);
    Load<W>(v1, at + W);
    Load<W>(v2, at + 2 * W);
    Load<W>(v3, at + 3 * W);
    return {v0, v1, v2, v3};
}

template <size_t W>
__attribute__((always_inline)) inline void StoreFour(unsigned char* at, Four<W> const& four)
{
    Store<W>(at, four.v0);
    Store<W>(at + W, four.v1);
    Store<W>(at + 2 * W, four.v2);
    Store<W>(at + 3 * W, four.v3);
}

// memmove's result for every placement: whatever is loaded is loaded before
// a store could change it. Up to eight vectors go through registers whole;
// longer blocks run forwards, or backwards when the output starts inside the
// input or a little past a 4 KiB multiple of it, with the stores at
// aligned addresses of the output (still unaligned moves: only the address
// is known aligned, and only at run time) and the ends loaded first and
// stored last.
template <size_t W>
__attribute__((always_inline)) inline void VectorMove(unsigned char const* from, unsigned char* to, size_t bytes)
{
    typedef typename Lanes<W>::Vector V;
    if (bytes < 2 * W) {
        std::memmove(to, from, bytes);
        return;
    }
    if (bytes <= 4 * W) {
        V a, b, c, d;
        Load<W>(a, from);
        Load<W>(b, from + W);
        Load<W>(c, from + bytes - 2 * W);
        Load<W>(d, from + bytes - W);
        Store<W>(to, a);
        Store<W>(to + W, b);
        Store<W>(to + bytes - 2 * W, c);
        Store<W>(to + bytes - W, d);
        return;
    }
    if (bytes <= 8 * W) {
        Four<W> const head = LoadFour<W>(from), tail = LoadFour<W>(from + bytes - 4 * W);
        StoreFour<W>(to, head);
        StoreFour<W>(to + bytes - 4 * W, tail);
        return;
    }
    uintptr_t const distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
    bool const outputInside = distance < bytes;
    bool const inputInside = -distance < bytes;
    uintptr_t const inPage = distance % 4096;
    bool const pastPage = inPage < kAliasReach;
    bool const nearPage = inPage != 0 && (inPage < kStringMoveReach || inPage > 4096 - kStringMoveReach);
    if (bytes > kLibraryAbove && !outputInside && !inputInside && !nearPage) {
        std::memmove(to, from, bytes);
        return;
    }
    if (outputInside || (pastPage && !inputInside)) {
        V e;
        Load<W>(e, from + bytes - W);
        // The end of the last whole aligned vector of the output.
        size_t i = bytes - ((reinterpret_cast<uintptr_t>(to) + bytes) & (W - 1));
        // Down to where the next stores could reach the input's first four
        // vectors (the output may start less than that past the input); the
        // last four loaded together with those, and only then stored. A block
        // that copies over the output of the block before (the same
        // overlapping buffers again) so reads that block's last stores as
        // late as it can, instead of first.
        for (; i > 8 * W; i -= 4 * W)
            StoreFour<W>(to + i - 4 * W, LoadFour<W>(from + i - 4 * W));
        Four<W> const head = LoadFour<W>(from);
        if (i > 4 * W) StoreFour<W>(to + i - 4 * W, LoadFour<W>(from + i - 4 * W));
        StoreFour<W>(to, head);
        Store<W>(to + bytes - W, e);
        return;
    }
    V a;
    Load<W>(a, from);
    Four<W> const tail = LoadFour<W>(from + bytes - 4 * W);
    unsigned char* last = to + bytes - 4 * W;
    // From the first aligned vector of the output after its first byte: one
    // pointer and the input's distance, no register more (the pair keeps the
    // other channel's buffers in the rest, and needs none saved). The input's
    // address is worked out in integers: the distance back is an unsigned
    // number, and a pointer plus it would run past the end of the address
    // space whenever the output lies after the input.
    unsigned char* at = to + W - (reinterpret_cast<uintptr_t>(to) & (W - 1));
    uintptr_t const back = -distance;
    for (; at < last; at += 4 * W)
        StoreFour<W>(at, LoadFour<W>(reinterpret_cast<unsigned char const*>(reinterpret_cast<uintptr_t>(at) + back)));
    StoreFour<W>(last, tail);
    Store<W>(to, a);
}

__attribute__((target("avx2"), noinline)) void Move32(unsigned char const* from, unsigned char* to, size_t bytes)
{
    VectorMove<32>(from, to, bytes);
}

__attribute__((target("avx512f"), noinline)) void Move64(unsigned char const* from, unsigned char* to, size_t bytes)
{
    VectorMove<64>(from, to, bytes);
}

// Both channels of a block of a size the vectors take without a call (any
// placement): the first in line, the second by a jump to the channel's copy
// (kept out of line for it), so that nothing is saved on the stack. Popped
// back just after the last stores, a saved register waits for them whenever
// its address has the low twelve bits of one of theirs, which at 256 frames
// cost a tenth of the block in some placements. Other sizes call the library
// for some placements, and so go to the form that keeps its registers
// around calls.
template <size_t W>
__attribute__((always_inline)) inline bool WithoutCall(size_t bytes)
{
    return bytes >= 2 * W && bytes <= kLibraryAbove;
}

template <size_t W>
__attribute__((always_inline)) inline void VectorChannel(float const* in, float* out, size_t bytes)
{
    if (in && out && in != out)
        VectorMove<W>(reinterpret_cast<unsigned char const*>(in), reinterpret_cast<unsigned char*>(out), bytes);
}

typedef void (*PairOfBytes)(float const* in0, float* out0, float const* in1, float* out1, size_t bytes);

template <size_t W, SAudioCopy::Move M, PairOfBytes WithCalls>
__attribute__((always_inline)) inline void Pair(float const* in0, float* out0, float const* in1, float* out1,
                                                size_t frames)
{
    size_t const bytes = frames * sizeof(float);
    if (!WithoutCall<W>(bytes)) return WithCalls(in0, out0, in1, out1, bytes);
    VectorChannel<W>(in0, out0, bytes);
    if (in1 && out1 && in1 != out1)
        return M(reinterpret_cast<unsigned char const*>(in1), reinterpret_cast<unsigned char*>(out1), bytes);
}

__attribute__((target("avx2"), noinline)) void Pair32WithCalls(float const* in0, float* out0, float const* in1,
                                                               float* out1, size_t bytes)
{
    BothChannels<Move32>(in0, out0, in1, out1, bytes);
}

__attribute__((target("avx2"))) void Pair32(float const* in0, float* out0, float const* in1, float* out1, size_t frames)
{
    Pair<32, Move32, Pair32WithCalls>(in0, out0, in1, out1, frames);
}

__attribute__((target("avx512f"), noinline)) void Pair64WithCalls(float const* in0, float* out0, float const* in1,
                                                                  float* out1, size_t bytes)
{
    BothChannels<Move64>(in0, out0, in1, out1, bytes);
}

__attribute__((target("avx512f"))) void Pair64(float const* in0, float* out0, float const* in1, float* out1,
                                               size_t frames)
{
    Pair<64, Move64, Pair64WithCalls>(in0, out0, in1, out1, frames);
}

#endif

SAudioCopy::Form const kLibrary = {"library", LibraryMove, LibraryPair};
#if defined(__x86_64__)
SAudioCopy::Form const kVectors32 = {"32-byte vectors", Move32, Pair32};
SAudioCopy::Form const kVectors64 = {"64-byte vectors", Move64, Pair64};
#endif

SAudioCopy::Form Pick()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    // 64-byte vectors only where they cost nothing more than 32-byte ones:
    // some processors lower their clock for a while after them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_is("amd")) return kVectors64;
    if (__builtin_cpu_supports("avx2")) return kVectors32;
#endif
    return kLibrary;
}

SAudioCopy::Form const kPicked = Pick();

}  // namespace

SAudioCopy::Move const SAudioCopy::move = kPicked.move;
SAudioCopy::MovePair const SAudioCopy::movePair = kPicked.movePair;

int SAudioCopy::Forms(Form* forms, int room)
{
    Form all[4];
    int count = 0;
    all[count++] = {"picked", move, movePair};
    all[count++] = kLibrary;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) all[count++] = kVectors32;
    if (__builtin_cpu_supports("avx512f")) all[count++] = kVectors64;
#endif
    int const given = count < room ? count : room;
    for (int i = 0; i < given; ++i)
        forms[i] = all[i];
    return count;
}
