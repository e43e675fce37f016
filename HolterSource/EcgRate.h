// The recorder's sample rates as the ECG processing uses them: every length
// of time is converted to samples from the rate with integer or truncating
// divisions, and no rate can lead to a division by zero.
#ifndef HOLTERSOURCE_ECGRATE_H
#define HOLTERSOURCE_ECGRATE_H

namespace pexolin {

constexpr int kDefaultEcgRate = 250;

// True for 125, 128, 250, 256, 500 and 512 samples per second.
inline bool IsEcgRate(int rate) {
    return rate == 125 || rate == 128 || rate == 250 || rate == 256 || rate == 500 || rate == 512;
}

// 1000 / rate in whole milliseconds, at least 1; a rate of 0 or less counts
// as the default rate.
inline int SamplePeriodMs(int rate) {
    if (rate <= 0) rate = kDefaultEcgRate;
    int period = 1000 / rate;
    return period < 1 ? 1 : period;
}

// A length of ms milliseconds in samples: ms / (1000 / rate).
inline int MsToSamples(int ms, int rate) { return ms / SamplePeriodMs(rate); }

}  // namespace pexolin

#endif
