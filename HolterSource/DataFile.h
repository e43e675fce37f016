// The Holter data file: a header, a body and, for the raw format, an MD5
// stamp of the body. ReadDeviceData reads one recording from the recorder
// into a new file; WriteHeader and WriteMd5Stamp finish it.
//
// Raw format 0x5678 (all numbers little-endian):
//   0 channels (16), 2 rate (16), 4 header size 1900 (16), 6 code + 7 (16),
//   8 information block (656, zero here; the read worker fills it),
//   664 zero (1196), 1860 samples per channel (32), 1864 pace marks (32),
//   1868 event marks (32), 1872 flags (8), 1873 baseline, low-pass and notch
//   filter types (3 x 8), 1876 beats (32), 1880 analysis leads (3 x 8),
//   1883 zero, 1884 MD5 of the bytes from 1900 to the end (16), 1900 body.
// Coded format 0x6789 (n output channels): the same first 664 bytes with
//   header size 688 + 4n, then n coded byte counts (32 each), samples, pace
//   marks, event marks (32 each), flags, the three filter types, beats (32),
//   the analysis leads and a zero byte.
#ifndef HOLTERSOURCE_DATAFILE_H
#define HOLTERSOURCE_DATAFILE_H

#include <cstdint>
#include <cstdio>

#include "HolterSource/ProcessState.h"

namespace pexolin {

class CReadDevice;
namespace platform {
class NamedFlag;
}

namespace datafile {
constexpr int RawHeaderSize = 1900;
constexpr int InfoBlockOffset = 8;
constexpr int InfoBlockSize = 656;
constexpr int RawSamplesOffset = 1860;
constexpr int RawFlagsOffset = 1872;
constexpr int RawLeadsOffset = 1880;
constexpr int RawDigestOffset = 1884;
constexpr int DigestSize = 16;

constexpr uint8_t FlagLimbLeads = 0x04;
constexpr uint8_t FlagConvert12To3 = 0x08;
constexpr uint8_t FlagAlways = 0x10;

// Header size of the coded format for n output channels.
constexpr int CodedHeaderSize(int channels) { return 688 + 4 * channels; }
}  // namespace datafile

// Reads the recording into a new data file at path (UTF-16, zero-ended):
// starts the stream, reads its head, creates the file (an existing one is
// emptied), writes the body while the stream arrives and then the header.
// Progress goes to the thread queue threadId as message formatCode; the
// stop flag ends the read at its next progress step. True only when the
// recording was read to its end (the sample count reached, or the
// recorder's end of data) and the whole file was written. A stop, a
// transfer failure or a write failure still leaves a file with its header
// and stamp; the caller deletes it. Nothing is created when the stream or
// its head cannot be read.
bool ReadDeviceData(const char16_t* path, platform::NamedFlag* stopEvent, uint32_t threadId, int32_t formatCode,
                    bool convert12To3);
// The same on a given reader.
bool ReadDeviceData(CReadDevice& reader, const char16_t* path, platform::NamedFlag* stopEvent, uint32_t threadId,
                    int32_t formatCode, bool convert12To3);

// Rewinds the file and writes the header fields that belong to the read
// (the information block is left as it is) from the state's channel count,
// rate, format code, coded byte counts and filter types; for the raw format
// it then stamps the body: with bodyDigest, the body's MD5 as the writer
// took it while writing, else WriteMd5Stamp reads the body back. countA,
// countB and countC are the pace, event and beat counts; paceSetting is 0,
// 1 or 2. False when a seek or write failed or the stamp could not be made.
bool WriteHeader(const ProcessState& state, FILE* file, uint32_t countA, uint32_t countB, uint32_t countC,
                 uint32_t samples, int headerSize, uint8_t paceSetting, bool convert12To3, bool limbLeads,
                 const uint8_t* bodyDigest = nullptr);

// Digest of the bytes from headerSize to the end, written at headerSize - 16.
// True when the whole body was read and all 16 bytes were written.
bool WriteMd5Stamp(FILE* file, int headerSize);

}  // namespace pexolin

#endif
