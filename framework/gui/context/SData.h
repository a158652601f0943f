// A typed data block: text, an integer, a float or raw bytes.
#pragma once

namespace vorn::gui {

class SData {
public:
    enum { FORMAT_NONE = 0, FORMAT_TEXT = 1, FORMAT_INTEGER = 16, FORMAT_FLOAT = 32, FORMAT_RAW = 128 };

    // Copies what source holds for the format. A null source, an empty text or
    // a negative raw size gives an empty block (format 0, size 0); an unknown
    // format is kept with size 0.
    SData(int format, void const* source, int size);
    virtual ~SData();
    SData(SData const&) = delete;
    SData& operator=(SData const&) = delete;

    virtual unsigned int GetSize() const;
    virtual void SetSize(unsigned int size);
    virtual void SetFormat(int format);
    virtual int GetFormat() const;

    char const* GetTextData() const { return text; }
    // A non-empty text is copied (format 1, size length + 1); null or empty
    // leaves no text (format 0, size 0). Raw bytes are left alone.
    void SetTextData(char const* source);

    char const* GetCustomData() const { return customData; }
    // Copies the block's current size in bytes from source (format 128); null
    // leaves no buffer (format 0, size 0).
    void SetCustomData(char const* source);

    void SetValueI(int value);
    // The stored integer when the block holds one, else null.
    int const* GetValueI() const;
    void SetValueF(float value);
    // The stored float when the block holds one, else null.
    float const* GetValueF() const;

private:
    void Empty();

    int format;
    char* text;
    char* customData;
    int valueI;
    float valueF;
    unsigned int size;
};

}  // namespace vorn::gui
