/*
 * Turns recorded samples into levels and pitches. Levels are pooled over the channels and
 * converted to decibels with a fixed floor. Pitch is found one window at a time by comparing the
 * signal with itself at growing lags; the tracker slides that estimate along a recording and sums
 * up the windows that gave a result. Nothing is kept between calls, and a pitch of 0 means that
 * none was found.
 */
#include "tests/synth/SignalMeasure.h"

#include <algorithm>
#include <cmath>

namespace vqsynth {

// The limit meets the floor without a step: 20 * log10(1e-10) is -200. It also keeps zero away
// from the logarithm.
double ToDb(double amplitude) { return amplitude > 1e-10 ? 20.0 * std::log10(amplitude) : kSilenceDb; }

double Cents(double hz, double referenceHz)
{
    if (hz <= 0.0 || referenceHz <= 0.0) return 0.0;
    return 1200.0 * std::log2(hz / referenceHz);
}

Level MeasureLevel(std::vector<std::vector<float>> const& channels, size_t begin, size_t end)
{
    double peak = 0.0;
    double sum = 0.0;
    size_t count = 0;
    for (std::vector<float> const& channel : channels) {
        // A channel shorter than the window adds only the samples it has; when no channel adds
        // one, count stays 0 and the level is the floor.
        size_t const last = std::min(end, channel.size());
        for (size_t i = begin; i < last; ++i) {
            double const value = channel[i];
            peak = std::max(peak, std::fabs(value));
            sum += value * value;
            ++count;
        }
    }
    Level level;
    level.peakDb = ToDb(peak);
    // The mean runs over the samples of all channels together: a constant 1.0 beside a silent
    // channel of equal length gives sqrt(0.5), about -3 dB, with a peak of 0 dB.
    level.rmsDb = count ? ToDb(std::sqrt(sum / static_cast<double>(count))) : kSilenceDb;
    return level;
}

double EstimatePitch(float const* samples, size_t count, double rate, double minHz, double maxHz)
{
    size_t const tauMax = static_cast<size_t>(rate / minHz);
    size_t const tauMin = std::max<size_t>(2, static_cast<size_t>(rate / maxHz));
    if (count <= 2 * tauMax) return 0.0;
    // Each lag compares the same number of samples, and the furthest read, width - 1 + tauMax, is
    // the last sample. At 48000 Hz and 50 Hz tauMax is 960, so more than 1920 samples are needed.
    size_t const width = count - tauMax;
    double energy = 0.0;
    for (size_t j = 0; j < width; ++j)
        energy += double(samples[j]) * samples[j];
    if (energy / static_cast<double>(width) < 1e-10) return 0.0;

    // The difference function, normalised by its running mean.
    std::vector<double> normalised(tauMax + 1, 1.0);
    double running = 0.0;
    for (size_t tau = 1; tau <= tauMax; ++tau) {
        double difference = 0.0;
        for (size_t j = 0; j < width; ++j) {
            double const delta = double(samples[j]) - samples[j + tau];
            difference += delta * delta;
        }
        running += difference;
        normalised[tau] = running > 0.0 ? difference * static_cast<double>(tau) / running : 1.0;
    }
    // The first dip under the threshold, followed to its bottom; the lowest
    // point when none is that deep and it is still clearly periodic.
    constexpr double kThreshold = 0.15;
    size_t best = 0;
    // Shortest lags come first, because a periodic signal also matches itself at twice its period,
    // which would read an octave low.
    for (size_t tau = tauMin; tau <= tauMax; ++tau) {
        if (normalised[tau] >= kThreshold) continue;
        while (tau + 1 <= tauMax && normalised[tau + 1] < normalised[tau])
            ++tau;
        best = tau;
        break;
    }
    if (!best) {
        best = static_cast<size_t>(std::min_element(normalised.begin() + static_cast<long>(tauMin), normalised.end()) -
                                   normalised.begin());
        if (normalised[best] > 0.4) return 0.0;
    }
    double shift = 0.0;
    if (best > 1 && best < tauMax) {
        double const a = normalised[best - 1], b = normalised[best], c = normalised[best + 1];
        double const curve = a - 2.0 * b + c;
        // A parabola through the three points places the dip between samples: 0.3, 0.1, 0.2 give a
        // curve of 0.3 and a shift of 0.167, so lag 100 becomes 100.167.
        if (curve > 0.0) shift = 0.5 * (a - c) / curve;
    }
    return rate / (static_cast<double>(best) + shift);
}

PitchTrack TrackPitch(std::vector<float> const& samples, size_t begin, size_t end, double rate, size_t window,
                      size_t hop)
{
    PitchTrack track;
    std::vector<double> found;
    end = std::min(end, samples.size());
    // Only whole windows are measured. The hop must be above zero, or start would never advance.
    for (size_t start = begin; start + window <= end; start += hop) {
        ++track.windows;
        double const hz = EstimatePitch(samples.data() + start, window, rate, 50.0, 2000.0);
        if (hz > 0.0) found.push_back(hz);
    }
    track.voiced = found.size();
    if (found.empty()) return track;
    std::sort(found.begin(), found.end());
    track.medianHz = found[found.size() / 2];
    // The tenth to the ninetieth percentile: a window caught on an onset
    // or an octave slip is not vibrato.
    size_t const trim = found.size() / 10;
    track.spreadCents = Cents(found[found.size() - 1 - trim], found[trim]);
    return track;
}

}  // namespace vqsynth
