// Synthetic ECG for the signal-processing tests: P, Q, R, S and T waves at
// known R positions, with optional baseline wander, mains hum, noise and
// pace spikes (1-2 ms) carrying the pace bit, and event marks. Signals are
// in output units (1 mV = 1000 units). The recorder form packs them into
// 12-bit stream values (2119 is zero signal, 17875/4352 units per count)
// with the event bit in channel 0 and the pace bit in channel 1, and into
// stream packets of 12-byte (8 channels) or 9-byte (3 channels) records.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_SYNTHETICECG_H
#define TESTS_HOLTERSOURCE_SUPPORT_SYNTHETICECG_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ecgtest {

struct EcgOptions {
    int rate = 500;
    int channels = 3;          // 3, or 8 (I, II, V1..V6)
    double seconds = 60;
    double amplitudeMv = 1.0;  // R wave height on the analysis leads
    double heartRate = 72;     // beats per minute, varied +-8 % beat to beat
    bool noise = false;        // white noise, 25 microvolts rms
    bool wander = false;       // 0.5 mV at 0.15 Hz plus 0.2 mV at 0.3 Hz
    double humHz = 0;          // mains hum of 0.1 mV at this frequency (0: none)
    bool pace = false;         // a 1-2 ms pace spike 60 ms before every third R
    uint32_t seed = 1;
};

struct EcgRecording {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved by record, output units
    std::vector<int32_t> rPeaks;   // sample index of every R wave
    std::vector<int32_t> paceSamples;  // every sample that carries the pace bit
    std::vector<int32_t> eventSamples; // samples that carry the event bit
    int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
};

inline double Wave(double t, double centre, double width, double height) {
    double x = (t - centre) / width;
    return height * std::exp(-0.5 * x * x);
}

// One beat's shape in millivolts at time t seconds from its R wave.
inline double BeatShape(double t) {
    return Wave(t, -0.20, 0.025, 0.15) + Wave(t, -0.03, 0.008, -0.12) + Wave(t, 0.0, 0.010, 1.0) +
           Wave(t, 0.028, 0.010, -0.25) + Wave(t, 0.26, 0.050, 0.30);
}

inline EcgRecording MakeEcg(const EcgOptions& o) {
    EcgRecording rec;
    rec.rate = o.rate;
    rec.channels = o.channels;
    int frames = static_cast<int>(o.seconds * o.rate);
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> jitter(-0.08, 0.08);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> beatTimes;
    for (double t = 0.6; t < o.seconds - 0.5;) {
        beatTimes.push_back(t);
        t += 60.0 / o.heartRate * (1.0 + jitter(rng));
    }
    for (double t : beatTimes) rec.rPeaks.push_back(static_cast<int32_t>(std::lround(t * o.rate)));
    // Lead scales: with 8 channels I, II, V1..V6 (II, V2 and V5 carry the
    // full height), with 3 channels each channel is an analysis lead.
    std::vector<double> scale = o.channels == 8 ? std::vector<double>{0.6, 1.0, 0.5, 1.0, 0.8, 0.9, 1.0, 0.9}
                                                : std::vector<double>{1.0, 0.9, 1.1};
    std::vector<double> paceTimes;
    for (size_t b = 2; o.pace && b < beatTimes.size(); b += 3) paceTimes.push_back(beatTimes[b] - 0.060);
    rec.samples.assign(static_cast<size_t>(frames) * o.channels, 0);
    size_t beat = 0;
    size_t paceIndex = 0;
    double period = 1.0 / o.rate;
    for (int n = 0; n < frames; ++n) {
        double t = n * period;
        while (beat + 1 < beatTimes.size() && beatTimes[beat + 1] - t < t - beatTimes[beat]) ++beat;
        double ecg = 0;
        for (size_t b = beat > 0 ? beat - 1 : 0; b < beatTimes.size() && b <= beat + 1; ++b)
            ecg += BeatShape(t - beatTimes[b]);
        double common = 0;
        if (o.wander) common += 0.5 * std::sin(2 * M_PI * 0.15 * t) + 0.2 * std::sin(2 * M_PI * 0.3 * t + 1.0);
        if (o.humHz > 0) common += 0.1 * std::sin(2 * M_PI * o.humHz * t);
        // A pace spike of 1.5 ms and 3 mV, averaged over the sample it falls in.
        double spike = 0;
        bool paceBit = false;
        while (paceIndex < paceTimes.size() && paceTimes[paceIndex] + 0.0015 < t) ++paceIndex;
        if (paceIndex < paceTimes.size()) {
            double start = paceTimes[paceIndex];
            double overlap = std::min(t + period, start + 0.0015) - std::max(t, start);
            if (overlap > 0) {
                spike = 3.0 * overlap / period;
                paceBit = true;
            }
        }
        if (paceBit) rec.paceSamples.push_back(n);
        for (int c = 0; c < o.channels; ++c) {
            double mv = o.amplitudeMv * scale[static_cast<size_t>(c)] * ecg + common + spike;
            if (o.noise) mv += 0.025 * gauss(rng);
            double units = std::clamp(mv * 1000.0, -32768.0, 32767.0);
            rec.samples[static_cast<size_t>(n) * o.channels + c] = static_cast<int16_t>(std::lround(units));
        }
    }
    return rec;
}

// Recorder values of a recording: 12-bit counts around 2119, the event bit
// (bit 0 of channel 0) set on the event samples and the pace bit (bit 0 of
// channel 1) on the pace samples, both clear elsewhere. With 8 channels the
// first two recorded values are the electrodes a and b from which the
// reader derives I = b - a and II = -b - 2a.
inline std::vector<uint16_t> ToRecorderValues(const EcgRecording& rec) {
    const double gain = 17875.0 / 4352.0;
    std::vector<uint16_t> out(rec.samples.size());
    std::vector<char> pace(static_cast<size_t>(rec.Frames()), 0), event(static_cast<size_t>(rec.Frames()), 0);
    for (int32_t p : rec.paceSamples) pace[static_cast<size_t>(p)] = 1;
    for (int32_t e : rec.eventSamples) event[static_cast<size_t>(e)] = 1;
    for (int n = 0; n < rec.Frames(); ++n) {
        const int16_t* s = &rec.samples[static_cast<size_t>(n) * rec.channels];
        std::vector<double> units(s, s + rec.channels);
        if (rec.channels == 8) {
            double i = units[0], ii = units[1];
            double a = -(i + ii) / 3.0;
            units[0] = a;
            units[1] = i + a;
        }
        for (int c = 0; c < rec.channels; ++c) {
            long v = std::lround(units[static_cast<size_t>(c)] / gain) + 2119;
            v = std::clamp(v, 0L, 4095L);
            if (c == 0) v = (v & ~1L) | (event[static_cast<size_t>(n)] ? 1 : 0);
            if (c == 1) v = (v & ~1L) | (pace[static_cast<size_t>(n)] ? 1 : 0);
            out[static_cast<size_t>(n) * rec.channels + c] = static_cast<uint16_t>(v);
        }
    }
    return out;
}

// Stream packets (2048 bytes each) of recorder values: 170 records of 12
// bytes for 8 channels, 227 records of 9 bytes (two samples) for 3.
inline std::vector<std::vector<uint8_t>> PackStream(const std::vector<uint16_t>& values, int channels) {
    const int recordBytes = channels == 8 ? 12 : 9;
    const int valuesPerRecord = channels == 8 ? 8 : 6;
    const int recordsPerPacket = channels == 8 ? 170 : 227;
    std::vector<std::vector<uint8_t>> packets;
    size_t v = 0;
    while (v + valuesPerRecord <= values.size()) {
        std::vector<uint8_t> packet(2048, 0);
        // Records the recording does not fill are empty records.
        for (int r = 0; r < recordsPerPacket; ++r)
            std::fill_n(packet.begin() + r * recordBytes, 3, static_cast<uint8_t>(0xFF));
        for (int r = 0; r < recordsPerPacket && v + valuesPerRecord <= values.size(); ++r) {
            uint8_t* out = &packet[static_cast<size_t>(r * recordBytes)];
            for (int g = 0; g < valuesPerRecord / 2; ++g, v += 2) {
                uint16_t first = values[v], second = values[v + 1];
                out[3 * g] = static_cast<uint8_t>(first & 0xFF);
                out[3 * g + 1] = static_cast<uint8_t>(second & 0xFF);
                out[3 * g + 2] = static_cast<uint8_t>(((first >> 8) & 0x0F) | ((second >> 8) << 4));
            }
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

// Detection quality against known positions: beats matched one to one
// within the tolerance, in order.
struct DetectionScore {
    int truePositives = 0;
    int falseNegatives = 0;
    int falsePositives = 0;
    double medianErrorMs = 0;
    double Sensitivity() const {
        int n = truePositives + falseNegatives;
        return n ? static_cast<double>(truePositives) / n : 1.0;
    }
    double PositivePredictivity() const {
        int n = truePositives + falsePositives;
        return n ? static_cast<double>(truePositives) / n : 1.0;
    }
};

// Scores detections against reference positions; both lists ascending and
// in the same sample frame. Only references and detections at or after
// fromSample and before toSample count.
inline DetectionScore ScoreDetections(const std::vector<int32_t>& reference, const std::vector<int32_t>& detected,
                                      int rate, int32_t fromSample, int32_t toSample, double toleranceMs = 150) {
    DetectionScore score;
    const int32_t tolerance = static_cast<int32_t>(toleranceMs * rate / 1000.0);
    std::vector<double> errors;
    size_t d = 0;
    std::vector<char> used(detected.size(), 0);
    for (int32_t r : reference) {
        if (r < fromSample || r >= toSample) continue;
        while (d < detected.size() && detected[d] < r - tolerance) ++d;
        size_t best = detected.size();
        for (size_t k = d; k < detected.size() && detected[k] <= r + tolerance; ++k)
            if (!used[k] && (best == detected.size() || std::abs(detected[k] - r) < std::abs(detected[best] - r)))
                best = k;
        if (best == detected.size()) {
            ++score.falseNegatives;
            continue;
        }
        used[best] = 1;
        ++score.truePositives;
        errors.push_back(std::abs(detected[best] - r) * 1000.0 / rate);
    }
    for (size_t k = 0; k < detected.size(); ++k)
        if (!used[k] && detected[k] >= fromSample + tolerance && detected[k] < toSample - tolerance)
            ++score.falsePositives;
    if (!errors.empty()) {
        std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
        score.medianErrorMs = errors[errors.size() / 2];
    }
    return score;
}

}  // namespace ecgtest

#endif
