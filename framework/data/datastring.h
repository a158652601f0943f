/*
 * Keeps text in one heap array together with its length, so an append finds the end without
 * searching for it. Constructors get their first array from Allocate, which rounds the request up
 * to whole blocks; appends end in AppendRaw, which moves to a larger array when the text and its
 * NUL no longer fit. Between calls, used counts the characters plus the NUL, buffer[used - 1] is 0
 * and used does not exceed capacity. Growing replaces the array, so a pointer from GetText may
 * dangle after the next change.
 */
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vorn {
namespace data {

// A NUL-terminated heap string whose capacity grows in whole blocks of N bytes.
// One thread at a time; no operation keeps state outside the string itself.
template <unsigned int N, typename CharT = char>
class datastring {
    static_assert(N > 0, "the growth block must not be empty");
    static_assert(sizeof(CharT) == 1, "datastring holds single-byte characters");

public:
    datastring() : buffer(nullptr), capacity(0), used(1), block(N) { Allocate(N, true); }

    datastring(CharT const* text) : buffer(nullptr), capacity(0), used(1), block(N)
    {
        std::size_t const length = Length(text);
        // The added 1 is room for the NUL, so AppendRaw below finds enough capacity and allocates
        // nothing. A null text has length 0 and gives an empty string.
        Allocate(static_cast<std::uint64_t>(length) + 1, true);
        AppendRaw(text, length);
    }

    datastring(datastring const& other) : buffer(nullptr), capacity(0), used(1), block(N)
    {
        Allocate(other.used, true);
        std::memcpy(buffer, other.buffer, other.used);
        used = other.used;
    }

    // Formatted constructor: the text is cut to at most max - 2 characters.
    datastring(unsigned int max, char const* format, ...) __attribute__((format(printf, 3, 4)))
    : buffer(nullptr), capacity(0), used(1), block(N)
    {
        Allocate(max, true);
        if (max >= 2 && format != nullptr) {
            va_list args;
            va_start(args, format);
            // vsnprintf takes max - 1 as its size and spends one byte of it on the NUL: with max
            // 8, the text abcdefgh is stored as abcdef.
            int const written = std::vsnprintf(AsChars(buffer), max - 1, format, args);
            va_end(args);
            buffer[max - 1] = 0;
            if (written < 0) buffer[0] = 0;
        }
        // The result of vsnprintf is the length before cutting, so the stored text is measured
        // instead.
        used = static_cast<std::uint32_t>(Length(buffer)) + 1;
    }

    ~datastring() { delete[] buffer; }

    datastring& operator=(datastring const& other)
    {
        if (&other == this) return *this;
        std::uint32_t const length = other.used - 1;
        if (capacity < length + 1) {
            // The new array is made before the old one is deleted: if the allocation throws, the
            // string still holds its former text.
            CharT* const fresh = new CharT[RoundUp(length + 1)];
            delete[] buffer;
            buffer = fresh;
            capacity = RoundUp(length + 1);
        } else if (length >= 1 && length + 1 < capacity) {
            std::memset(buffer, 0, capacity);
        }
        std::memcpy(buffer, other.buffer, length + 1);
        used = length + 1;
        return *this;
    }

    CharT const* GetText() const { return buffer; }
    unsigned int GetLength() const { return used - 1; }
    unsigned int GetCapacity() const { return capacity; }

    // A null text appends nothing.
    datastring& Append(CharT const* text)
    {
        if (text != nullptr) AppendRaw(text, Length(text));
        return *this;
    }

    // The NUL character appends nothing.
    datastring& Append(CharT c)
    {
        if (c != 0) AppendRaw(&c, 1);
        return *this;
    }

    // printf-style append, cut to at most max - 2 characters; max below 2 appends nothing.
    datastring& Append(unsigned int max, char const* format, ...) __attribute__((format(printf, 3, 4)))
    {
        va_list args;
        va_start(args, format);
        AppendFormatted(max, format, args);
        va_end(args);
        return *this;
    }

    datastring& Clear(bool shrink)
    {
        if (shrink && capacity > block) {
            CharT* const fresh = new CharT[block];
            delete[] buffer;
            buffer = fresh;
            capacity = block;
        }
        buffer[0] = 0;
        used = 1;
        return *this;
    }

    datastring& Initialize(unsigned int reserve)
    {
        // Allocate overwrites buffer without freeing it, so the old array is remembered here and
        // deleted once the new one exists. The former text is lost.
        CharT* const old = buffer;
        Allocate(reserve, true);
        delete[] old;
        used = 1;
        return *this;
    }

    // Appends a copy of every non-empty run of non-delimiter characters to out.
    int Tokenize(std::vector<datastring>& out, char const* delimiters) const
    {
        // Work on a copy: *this may live inside out and move when out grows.
        datastring work(*this);
        // With no delimiters nothing separates, so a non-empty string comes out as one token.
        char const* const separators = delimiters != nullptr ? delimiters : "";
        char* cursor = AsChars(work.buffer);
        int count = 0;
        for (;;) {
            // Skipping the whole run of delimiters keeps empty tokens out: with a comma as
            // delimiter, ",a,,b" yields a and b and the count 2.
            cursor += std::strspn(cursor, separators);
            if (*cursor == 0) break;
            std::size_t const length = std::strcspn(cursor, separators);
            bool const last = cursor[length] == 0;
            cursor[length] = 0;
            out.emplace_back(reinterpret_cast<CharT const*>(cursor));
            ++count;
            if (last) break;
            cursor += length + 1;
        }
        return count;
    }

private:
    static std::size_t Length(CharT const* text)
    {
        return text != nullptr ? std::strlen(reinterpret_cast<char const*>(text)) : 0;
    }

    static char* AsChars(CharT* text) { return reinterpret_cast<char*>(text); }

    // Smallest whole number of blocks holding `required` bytes, at least one block.
    static std::uint32_t RoundUp(std::uint64_t required)
    {
        // Integer division rounds up: with N = 64, 65 bytes need (65 + 63) / 64 = 2 blocks, thus
        // 128 bytes. A request for 0 gives 0 blocks and is raised to one.
        std::uint64_t blocks = (required + N - 1) / N;
        if (blocks == 0) blocks = 1;
        std::uint64_t const bytes = blocks * N;
        if (bytes > UINT32_MAX) throw std::bad_alloc();
        return static_cast<std::uint32_t>(bytes);
    }

    void Allocate(std::uint64_t required, bool zero)
    {
        std::uint32_t const bytes = RoundUp(required);
        buffer = new CharT[bytes];
        capacity = bytes;
        if (zero) std::memset(buffer, 0, bytes);
    }

    void AppendRaw(CharT const* text, std::size_t length)
    {
        if (length == 0) return;
        // Added in 64 bits, so a huge length cannot wrap around and seem to fit; RoundUp throws
        // when the result exceeds 32 bits.
        std::uint64_t const needed = static_cast<std::uint64_t>(used) + length;
        if (needed <= capacity) {
            // The text may be part of this very string, so the ranges may touch or overlap;
            // memmove allows that, and the NUL is written only after the copy.
            std::memmove(buffer + used - 1, text, length);
        } else {
            std::uint32_t const bytes = RoundUp(needed);
            CharT* const fresh = new CharT[bytes];
            // Both copies come before the delete because text may point into the old array.
            std::memcpy(fresh, buffer, used - 1);
            std::memcpy(fresh + used - 1, text, length);
            delete[] buffer;
            buffer = fresh;
            capacity = bytes;
        }
        used = static_cast<std::uint32_t>(needed);
        buffer[used - 1] = 0;
    }

    void AppendFormatted(unsigned int max, char const* format, va_list args)
    {
        if (max < 2 || format == nullptr) return;
        // Short formats (the usual numbers and names) need no heap scratch.
        char local[256];
        std::unique_ptr<char[]> heap;
        char* scratch = local;
        if (max > sizeof local) {
            heap.reset(new char[max]);
            scratch = heap.get();
        }
        // Formatting goes to scratch memory first, so arguments may point into this string: its
        // array changes only in AppendRaw, when they have been read.
        if (std::vsnprintf(scratch, max - 1, format, args) < 0) scratch[0] = 0;
        scratch[max - 1] = 0;
        AppendRaw(reinterpret_cast<CharT const*>(scratch), std::strlen(scratch));
    }

    CharT* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
    std::uint32_t block;
};

}  // namespace data
}  // namespace vorn
