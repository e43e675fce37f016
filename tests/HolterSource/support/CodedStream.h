// Decoder of the coded data format, written for the tests from the format's
// description (nothing of the library's coder is used): a channel's stream
// is a sequence of prefix codes of second differences of the samples
// quantised to a fifth; the data file is the header, the coded channels one
// after another and the pace, event and beat position lists.
#ifndef TESTS_HOLTERSOURCE_SUPPORT_CODEDSTREAM_H
#define TESTS_HOLTERSOURCE_SUPPORT_CODEDSTREAM_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ecgtest {

class BitReader {
public:
    BitReader(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_count(count) {}
    // -1 past the end.
    int Bit() {
        if (m_position >= m_count * 8) return -1;
        int bit = (m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1;
        ++m_position;
        return bit;
    }
    int Bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            int b = Bit();
            if (b < 0) return -1;
            v = (v << 1) | b;
        }
        return v;
    }
    size_t Position() const { return m_position; }

private:
    const uint8_t* m_bytes;
    size_t m_count;
    size_t m_position = 0;
};

// Decodes up to count quantised values; stops early (false) when the
// stream runs out inside a code. bitsUsed, when given, receives the bits
// the values took.
inline bool DecodeChannel(const uint8_t* bytes, size_t byteCount, size_t count, std::vector<int16_t>& out,
                          size_t* bitsUsed = nullptr) {
    BitReader r(bytes, byteCount);
    int16_t previous = 0, beforePrevious = 0;
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        int ones = 0;
        int b = 0;
        while (ones < 8 && (b = r.Bit()) == 1) ++ones;
        if (ones < 8 && b < 0) return false;
        int d;
        if (ones == 0) {
            d = 0;
        } else if (ones < 8) {
            int sign = r.Bit();
            if (sign < 0) return false;
            d = sign ? -ones : ones;
        } else {
            int next = r.Bit();
            if (next < 0) return false;
            if (next == 0) {
                int sign = r.Bit();
                if (sign < 0) return false;
                d = sign ? -8 : 8;
            } else {
                int wide = r.Bit();
                if (wide < 0) return false;
                int v = r.Bits(wide ? 16 : 8);
                if (v < 0) return false;
                d = wide ? static_cast<int16_t>(v) : static_cast<int8_t>(v);
            }
        }
        int16_t q = i < 2 ? static_cast<int16_t>(d)
                          : static_cast<int16_t>(static_cast<uint16_t>(d + 2 * previous - beforePrevious));
        out.push_back(q);
        beforePrevious = previous;
        previous = q;
    }
    if (bitsUsed) *bitsUsed = r.Position();
    return true;
}

// The quantisation to a fifth as the format defines it.
inline int16_t QuantiseFifth(int16_t v) {
    int q = v / 5;
    if (v - 5 * q >= 3) ++q;
    return static_cast<int16_t>(q);
}

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A data file of the coded format, decoded.
struct CodedFile {
    int channels = 0;
    int rate = 0;
    int headerSize = 0;
    int formatWord = 0;
    std::vector<uint32_t> codedBytes;
    uint32_t samples = 0;
    uint32_t paceCount = 0, eventCount = 0, beatCount = 0;
    int flags = 0;
    int baselineType = 0, lowPassType = 0, notchType = 0;
    int leads[3] = {};
    std::vector<std::vector<int16_t>> quantised;  // per channel, samples values
    std::vector<size_t> bitsUsed;                 // per channel, the bits of those values
    std::vector<int32_t> pace, events, beats;
    std::string error;  // empty when the file is consistent
};

inline CodedFile DecodeCodedFile(const std::string& bytes) {
    CodedFile f;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 8) {
        f.error = "short header";
        return f;
    }
    f.channels = Le16(p);
    f.rate = Le16(p + 2);
    f.headerSize = Le16(p + 4);
    f.formatWord = Le16(p + 6);
    size_t n = static_cast<size_t>(f.channels);
    if (f.headerSize != static_cast<int>(688 + 4 * n) || bytes.size() < static_cast<size_t>(f.headerSize)) {
        f.error = "header size";
        return f;
    }
    for (size_t c = 0; c < n; ++c) f.codedBytes.push_back(Le32(p + 664 + 4 * c));
    const uint8_t* t = p + 664 + 4 * n;
    f.samples = Le32(t);
    f.paceCount = Le32(t + 4);
    f.eventCount = Le32(t + 8);
    f.flags = t[12];
    f.baselineType = t[13];
    f.lowPassType = t[14];
    f.notchType = t[15];
    f.beatCount = Le32(t + 16);
    for (int i = 0; i < 3; ++i) f.leads[i] = t[20 + i];
    size_t at = static_cast<size_t>(f.headerSize);
    for (size_t c = 0; c < n; ++c) {
        if (at + f.codedBytes[c] > bytes.size()) {
            f.error = "coded stream past the end";
            return f;
        }
        std::vector<int16_t> values;
        size_t bits = 0;
        if (!DecodeChannel(p + at, f.codedBytes[c], f.samples, values, &bits)) {
            f.error = "coded stream too short for the sample count";
            return f;
        }
        f.quantised.push_back(values);
        f.bitsUsed.push_back(bits);
        at += f.codedBytes[c];
    }
    size_t listBytes = 4 * (static_cast<size_t>(f.paceCount) + f.eventCount + f.beatCount);
    if (at + listBytes != bytes.size()) {
        f.error = "position lists do not end the file";
        return f;
    }
    auto readList = [&](uint32_t count, std::vector<int32_t>& list) {
        for (uint32_t i = 0; i < count; ++i, at += 4) list.push_back(static_cast<int32_t>(Le32(p + at)));
    };
    readList(f.paceCount, f.pace);
    readList(f.eventCount, f.events);
    readList(f.beatCount, f.beats);
    return f;
}

}  // namespace ecgtest

#endif
