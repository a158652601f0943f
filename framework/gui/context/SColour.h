// A colour as four float channels, stored as given (no scaling).
#pragma once

namespace vorn::gui {

class SColour {
public:
    SColour() : c0(255.0f), c1(255.0f), c2(255.0f), c3(255.0f) {}
    SColour(float a, float b, float c, float d) : c0(a), c1(b), c2(c), c3(d) {}
    SColour(int a, int b, int c, int d)
        : c0(static_cast<float>(a)), c1(static_cast<float>(b)), c2(static_cast<float>(c)), c3(static_cast<float>(d))
    {
    }
    SColour(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
        : c0(static_cast<float>(a)), c1(static_cast<float>(b)), c2(static_cast<float>(c)), c3(static_cast<float>(d))
    {
    }

    // The four channels in the order of the constructor's arguments.
    float c0;
    float c1;
    float c2;
    float c3;
};

}  // namespace vorn::gui
