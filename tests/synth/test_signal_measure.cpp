// The synth tests' judgement on signals whose answer is known: a steady
// tone's pitch, vibrato told from a steady tone, silence and levels.
#include "tests/synth/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A tone with harmonics (a saw's first eight), its frequency swung by
// vibratoCents at 6 Hz.
std::vector<float> Tone(double hz, double vibratoCents, double seconds, double amplitude = 0.5)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double const t = static_cast<double>(i) / kRate;
        double const now = hz * std::pow(2.0, vibratoCents * std::sin(2.0 * kPi * 6.0 * t) / 1200.0);
        phase += 2.0 * kPi * now / kRate;
        double value = 0.0;
        for (int k = 1; k <= 8; ++k)
            value += std::sin(k * phase) / k;
        samples[i] = static_cast<float>(amplitude * value / 1.7);
    }
    return samples;
}

TEST(SignalMeasure, SteadyTonesKeepTheirPitch)
{
    for (double hz : {110.0, 220.0, 440.0, 441.66, 880.0}) {
        vqsynth::PitchTrack const track = vqsynth::TrackPitch(Tone(hz, 0.0, 0.6), 0, 28800, kRate, 2048, 1024);
        EXPECT_EQ(track.voiced, track.windows) << hz;
        EXPECT_NEAR(vqsynth::Cents(track.medianHz, hz), 0.0, 1.0) << hz;
        EXPECT_LT(track.spreadCents, 2.0) << hz;
    }
}

TEST(SignalMeasure, VibratoSpreadsThePitch)
{
    // A mod wheel's usual depth and a slight one both stand out from a
    // steady tone by more than the tests' 10-cent margin.
    for (double depth : {15.0, 50.0}) {
        vqsynth::PitchTrack const track = vqsynth::TrackPitch(Tone(440.0, depth, 0.6), 0, 28800, kRate, 2048, 1024);
        EXPECT_GT(track.spreadCents, depth) << depth;
        EXPECT_NEAR(vqsynth::Cents(track.medianHz, 440.0), 0.0, depth / 2) << depth;
    }
    // Bent up two semitones: the pitch check's 15 cents are far exceeded.
    vqsynth::PitchTrack const bent =
        vqsynth::TrackPitch(Tone(440.0 * std::pow(2.0, 2.0 / 12.0), 0.0, 0.6), 0, 28800, kRate, 2048, 1024);
    EXPECT_NEAR(vqsynth::Cents(bent.medianHz, 440.0), 200.0, 1.0);
}

TEST(SignalMeasure, SilenceHasNoPitchAndTheFloorLevel)
{
    std::vector<float> const silence(28800, 0.0f);
    vqsynth::PitchTrack const track = vqsynth::TrackPitch(silence, 0, silence.size(), kRate, 2048, 1024);
    EXPECT_EQ(track.voiced, 0u);
    EXPECT_EQ(track.medianHz, 0.0);
    vqsynth::Level const level = vqsynth::MeasureLevel({silence}, 0, silence.size());
    EXPECT_EQ(level.peakDb, vqsynth::kSilenceDb);
    EXPECT_EQ(level.rmsDb, vqsynth::kSilenceDb);
}

TEST(SignalMeasure, LevelsInDecibelsOverEveryChannel)
{
    std::vector<float> sine(48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / kRate));
    std::vector<float> quiet(sine.size(), 1e-4f);  // -80 dBFS
    vqsynth::Level const loud = vqsynth::MeasureLevel({quiet, sine}, 0, sine.size());
    EXPECT_NEAR(loud.peakDb, 0.0, 0.01);
    vqsynth::Level const low = vqsynth::MeasureLevel({quiet}, 0, quiet.size());
    EXPECT_NEAR(low.peakDb, -80.0, 0.01);
    EXPECT_NEAR(low.rmsDb, -80.0, 0.01);
    // Only the window asked for counts.
    quiet[100] = 0.5f;
    EXPECT_NEAR(vqsynth::MeasureLevel({quiet}, 200, 48000).peakDb, -80.0, 0.01);
}

}  // namespace
