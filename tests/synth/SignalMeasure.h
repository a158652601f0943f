// Figures read from a recorded synth output: levels in dBFS over windows and
// the fundamental over time (YIN's normalised difference), so that a stuck
// pedal, a ringing note, a wrong pitch and vibrato can be told apart.
#pragma once

#include <cstddef>
#include <vector>

namespace vqsynth {

// What counts as silence: -200 dBFS is the floor of an all-zero window.
constexpr double kSilenceDb = -200.0;

double ToDb(double amplitude);

// The peak and RMS of [begin, end) over every channel, in dBFS.
struct Level {
    double peakDb = kSilenceDb;
    double rmsDb = kSilenceDb;
};
Level MeasureLevel(std::vector<std::vector<float>> const& channels, size_t begin, size_t end);

// The fundamental of one window (Hz; 0 when nothing periodic is found
// between minHz and maxHz).
double EstimatePitch(float const* samples, size_t count, double rate, double minHz, double maxHz);

// The fundamental over [begin, end) in windows of `window` samples every
// `hop`: the median, the spread (highest minus lowest, in cents) and how many
// windows held a pitch.
struct PitchTrack {
    double medianHz = 0.0;
    double spreadCents = 0.0;
    size_t voiced = 0;
    size_t windows = 0;
};
PitchTrack TrackPitch(std::vector<float> const& samples, size_t begin, size_t end, double rate, size_t window,
                      size_t hop);

double Cents(double hz, double referenceHz);

}  // namespace vqsynth
