// The X side of `vqhost gui` that is not the editor host itself: a connection
// of its own for looking at the frame (its pixels, the plug-in's windows in it
// by name) and for real input through XTest, and PNG files of what it saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace vqhost {

// Rows top to bottom, three bytes (red, green, blue) per pixel.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool operator==(RgbPicture const& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// A window's place inside the frame.
struct FrameBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string name;
};

class GuiDisplay {
public:
    // Opens its own connection to the DISPLAY variable's server.
    GuiDisplay();
    ~GuiDisplay();
    GuiDisplay(GuiDisplay const&) = delete;
    GuiDisplay& operator=(GuiDisplay const&) = delete;

    bool Valid() const { return display != nullptr; }
    bool HasXTest() const { return xtest; }

    void SetTitle(unsigned long frame, std::string const& title);
    // True when the frame has a mapped child window.
    bool HasMappedChild(unsigned long frame);
    // The first window under the frame (depth first) whose name is name or
    // ends with it.
    bool FindWindow(unsigned long frame, std::string const& name, FrameBox& box);
    // The frame's pixels as they are on the screen (children included).
    bool ReadFrame(unsigned long frame, RgbPicture& picture);
    // Real input at frame pixel (x, y); every call is synced with the server.
    bool MoveTo(unsigned long frame, int x, int y);
    bool Click(unsigned long frame, int x, int y);

    static bool WritePng(std::string const& path, RgbPicture const& picture, std::string& error);

private:
    bool FrameToRoot(unsigned long frame, int x, int y, int& rootX, int& rootY);

    _XDisplay* display = nullptr;
    bool xtest = false;
};

}  // namespace vqhost
