// The header and the MD5 stamp of a data file.
#include <cstring>
#include <vector>

#include "HolterSource/DataFile.h"
#include "HolterSource/MD5.h"

namespace pexolin {

namespace {

// Shifting the value out byte by byte gives little-endian order on every host. Bits above the low
// 16 are dropped, so format code 0x5678 + 7 = 0x567F is stored as 7F 56.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offset counts from the start of the file, and a short write is a failure. Success only means
// that the stdio buffer took the bytes, which is why the callers end with fflush.
bool WriteAt(FILE* file, long offset, const uint8_t* bytes, size_t length) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, length, file) == length;
}

// Pace setting 2 with both options set gives 0x02 | 0x10 | 0x04 | 0x08 = 0x1E; the mask keeps a
// larger setting from spilling into the option bits.
uint8_t HeaderFlags(uint8_t paceSetting, bool convert12To3, bool limbLeads) {
    uint8_t flags = static_cast<uint8_t>(paceSetting & 0x03) | datafile::FlagAlways;
    if (limbLeads) flags |= datafile::FlagLimbLeads;
    if (convert12To3) flags |= datafile::FlagConvert12To3;
    return flags;
}

// The fields after the count block: samples, pace and event counts, flags,
// filter types, beats, the analysis leads and a zero byte (28 bytes).
void PutTail(uint8_t* p, const ProcessState& state, uint32_t countA, uint32_t countB, uint32_t countC,
             uint32_t samples, uint8_t flags) {
    PutLe32(p + 0, samples);
    PutLe32(p + 4, countA);
    PutLe32(p + 8, countB);
    p[12] = flags;
    p[13] = static_cast<uint8_t>(state.BaselineType());
    p[14] = static_cast<uint8_t>(state.LowPassType());
    p[15] = static_cast<uint8_t>(state.NotchType());
    PutLe32(p + 16, countC);
    static const uint8_t kThreeLeads[3] = {0, 1, 2};
    static const uint8_t kEightLeads[3] = {1, 7, 10};
    // Every channel count other than 3 gets the second set, not just 8.
    std::memcpy(p + 20, state.channelCount == 3 ? kThreeLeads : kEightLeads, 3);
    p[23] = 0;
}

// PutTail fills offsets 0 to 23. With 8 channels the coded rest is 32 + 24 = 56 bytes, which from
// offset 664 ends at 720 = CodedHeaderSize(8).
constexpr size_t kTailBytes = 24;

}  // namespace

bool WriteHeader(const ProcessState& state, FILE* file, uint32_t countA, uint32_t countB, uint32_t countC,
                 uint32_t samples, int headerSize, uint8_t paceSetting, bool convert12To3, bool limbLeads,
                 const uint8_t* bodyDigest) {
    if (file == nullptr) return false;
    uint8_t head[datafile::InfoBlockOffset];
    PutLe16(head + 0, static_cast<uint32_t>(state.channelCount));
    PutLe16(head + 2, static_cast<uint32_t>(state.sampleRate));
    PutLe16(head + 4, static_cast<uint32_t>(headerSize));
    PutLe16(head + 6, static_cast<uint32_t>(state.formatCode + 7));
    // Bytes 8 to 663 are skipped by the next write, so an information block already in the file
    // survives.
    if (!WriteAt(file, 0, head, sizeof head)) return false;

    const long afterInfo = datafile::InfoBlockOffset + datafile::InfoBlockSize;
    uint8_t flags = HeaderFlags(paceSetting, convert12To3, limbLeads);
    if (state.formatCode == DataFormatCoded) {
        // The clamp bounds both the buffer size and the index into codedBytes; a negative count
        // writes the tail alone.
        int channels = state.channelCount < 0 ? 0 : state.channelCount > kFilterSlots ? kFilterSlots : state.channelCount;
        std::vector<uint8_t> rest(4 * channels + kTailBytes, 0);
        for (int c = 0; c < channels; ++c) PutLe32(rest.data() + 4 * c, state.codedBytes[c]);
        PutTail(rest.data() + 4 * channels, state, countA, countB, countC, samples, flags);
        return WriteAt(file, afterInfo, rest.data(), rest.size()) && std::fflush(file) == 0;
    }

    // Raw format: the zero gap after the information block, then the fields.
    std::vector<uint8_t> rest(datafile::RawDigestOffset - afterInfo, 0);
    // The buffer has 1884 - 664 = 1220 bytes and the tail starts at 1860 - 664 = 1196, so its 24
    // bytes end exactly where the digest begins.
    PutTail(rest.data() + (datafile::RawSamplesOffset - afterInfo), state, countA, countB, countC, samples, flags);
    if (!WriteAt(file, afterInfo, rest.data(), rest.size())) return false;
    // The digest covers only bytes from headerSize on, so the header fields written above do not
    // affect it.
    if (bodyDigest != nullptr)
        return WriteAt(file, headerSize - datafile::DigestSize, bodyDigest, datafile::DigestSize) &&
               std::fflush(file) == 0;
    return WriteMd5Stamp(file, headerSize);
}

bool WriteMd5Stamp(FILE* file, int headerSize) {
    // A smaller header size would put the stamp at a negative offset.
    if (file == nullptr || headerSize < datafile::DigestSize) return false;
    // A stream must be flushed or repositioned between writing and reading; the flush also hands
    // over body bytes still in the buffer.
    if (std::fflush(file) != 0 || std::fseek(file, headerSize, SEEK_SET) != 0) return false;
    MD5 digest;
    if (!digest.update(file)) return false;
    digest.finalize();
    std::unique_ptr<uint8_t[]> raw = digest.raw_digest();
    if (!raw) return false;
    return WriteAt(file, headerSize - datafile::DigestSize, raw.get(), datafile::DigestSize) && std::fflush(file) == 0;
}

}  // namespace pexolin
