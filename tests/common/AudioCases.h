// The audio cases every format's block is held to: block lengths around the
// sizes the copy works in, and the ways a host hands over a stereo block's
// buffers. Each format's test runs the same table through its own entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vqtest {

// Groups of eight samples for the adding form, the vector widths of the
// copy, the 2 KiB from which the copy may go in pieces of 1984 bytes.
inline int const kBlockLengths[] = {1, 7, 8, 9, 255, 256, 257, 300, 511, 512, 513, 1000, 4096};

// One channel's buffers: its own, the input's (in place), or none (null).
enum class ChannelBuffers { Separate, InPlace, NoInput, NoOutput };

struct AudioLayout {
    char const* what;
    ChannelBuffers channel[2];
};

inline AudioLayout const kAudioLayouts[] = {
    {"both separate", {ChannelBuffers::Separate, ChannelBuffers::Separate}},
    {"both in place", {ChannelBuffers::InPlace, ChannelBuffers::InPlace}},
    {"left in place, right separate", {ChannelBuffers::InPlace, ChannelBuffers::Separate}},
    {"left separate, right in place", {ChannelBuffers::Separate, ChannelBuffers::InPlace}},
    {"left input null", {ChannelBuffers::NoInput, ChannelBuffers::Separate}},
    {"right input null", {ChannelBuffers::Separate, ChannelBuffers::NoInput}},
    {"left output null", {ChannelBuffers::NoOutput, ChannelBuffers::Separate}},
    {"both inputs null", {ChannelBuffers::NoInput, ChannelBuffers::NoInput}},
};

// A block's buffers laid out as a layout says, with a test signal in and a
// fill around and in the outputs; Check says whether every channel with
// both buffers holds its input and every other output and the samples past
// the block are as they were.
struct LaidOutBlock {
    LaidOutBlock(AudioLayout const& layout, int frames) : layout(layout), frames(frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(static_cast<size_t>(frames) + 8);
            out[c].assign(static_cast<size_t>(frames) + 8, -7.0f - static_cast<float>(c));
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = 0.5f + static_cast<float>(i) - 1000.0f * static_cast<float>(c);
            expected[c] = out[c];
            switch (layout.channel[c]) {
            case ChannelBuffers::Separate:
                inputs[c] = in[c].data();
                outputs[c] = out[c].data();
                std::copy(in[c].begin(), in[c].begin() + frames, expected[c].begin());
                break;
            case ChannelBuffers::InPlace:
                out[c] = in[c];
                expected[c] = in[c];
                inputs[c] = outputs[c] = out[c].data();
                break;
            case ChannelBuffers::NoInput:
                inputs[c] = nullptr;
                outputs[c] = out[c].data();
                break;
            case ChannelBuffers::NoOutput:
                inputs[c] = in[c].data();
                outputs[c] = nullptr;
                break;
            }
        }
    }

    bool Check(std::string& failure) const
    {
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                if (out[c][i] != expected[c][i]) {
                    failure = std::string(layout.what) + ", " + std::to_string(frames) + " frames: channel " +
                        std::to_string(c) + ", sample " + std::to_string(i) + " is " + std::to_string(out[c][i]) +
                        ", not " + std::to_string(expected[c][i]);
                    return false;
                }
        return true;
    }

    AudioLayout const& layout;
    int frames;
    std::vector<float> in[2], out[2], expected[2];
    float* inputs[2] = {};
    float* outputs[2] = {};
};

}  // namespace vqtest
