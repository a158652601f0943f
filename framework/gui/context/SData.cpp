/*
 * Stores one value under a format tag that tells which field counts. The constructor copies the
 * source by format, and each setter retags the block as it stores. Text and raw bytes live in
 * separate buffers owned by the block, freed on replacement and on destruction.
 */
#include "framework/gui/context/SData.h"

#include <cstring>

namespace vorn::gui {

namespace {

char* CopyText(char const* source)
{
    std::size_t const length = std::strlen(source);
    char* copy = new char[length + 1];
    std::memcpy(copy, source, length + 1);
    return copy;
}

}  // namespace

SData::SData(int format, void const* source, int size)
    : format(format), text(nullptr), customData(nullptr), valueI(0), valueF(0.0f), size(static_cast<unsigned int>(size))
{
    switch (format) {
    case FORMAT_TEXT:
        SetTextData(static_cast<char const*>(source));
        break;
    case FORMAT_INTEGER:
        if (source) {
            // Copied bytewise, so source needs no int alignment, but it must hold a whole int
            // whatever size says.
            std::memcpy(&valueI, source, sizeof valueI);
        } else {
            Empty();
        }
        break;
    case FORMAT_FLOAT:
        if (source) {
            std::memcpy(&valueF, source, sizeof valueF);
        } else {
            Empty();
        }
        break;
    case FORMAT_RAW:
        // A negative size would become a buffer of about 4 GB.
        if (size < 0) {
            Empty();
        } else {
            SetCustomData(static_cast<char const*>(source));
        }
        break;
    default:
        this->size = 0;
        break;
    }
}

SData::~SData()
{
    delete[] text;
    delete[] customData;
}

unsigned int SData::GetSize() const { return size; }

void SData::SetSize(unsigned int newSize) { size = newSize; }

void SData::SetFormat(int newFormat) { format = newFormat; }

int SData::GetFormat() const { return format; }

void SData::SetTextData(char const* source)
{
    delete[] text;
    text = nullptr;
    if (!source || source[0] == 0) {
        Empty();
        return;
    }
    text = CopyText(source);
    // The terminator is counted: "abc" gives 4.
    size = static_cast<unsigned int>(std::strlen(source) + 1);
    format = FORMAT_TEXT;
}

void SData::SetCustomData(char const* source)
{
    delete[] customData;
    customData = nullptr;
    if (!source) {
        Empty();
        return;
    }
    // The length is the current size, so SetSize must come first when it differs, and source must
    // hold that many bytes. A null source has reset the size to 0.
    customData = new char[size];
    if (size > 0) std::memcpy(customData, source, size);
    format = FORMAT_RAW;
}

void SData::SetValueI(int value)
{
    valueI = value;
    format = FORMAT_INTEGER;
}

int const* SData::GetValueI() const { return format == FORMAT_INTEGER ? &valueI : nullptr; }

void SData::SetValueF(float value)
{
    valueF = value;
    format = FORMAT_FLOAT;
}

float const* SData::GetValueF() const { return format == FORMAT_FLOAT ? &valueF : nullptr; }

// Resets only the tag and the size; the setters free their own buffer before calling this.
void SData::Empty()
{
    format = FORMAT_NONE;
    size = 0;
}

}  // namespace vorn::gui
