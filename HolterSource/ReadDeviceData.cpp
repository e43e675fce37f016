// ReadDeviceData: one recording from the recorder into a new data file.
// The stream is started and its head read; the file is created, the body
// written while the stream is read, then the header is written over the
// zero bytes left for it and, for the raw format, the body is stamped.
#include <memory>
#include <vector>

#include "HolterSource/CodedWriter.h"
#include "HolterSource/DataFile.h"
#include "HolterSource/ReadDevice.h"
#include "pexolin/Log.h"
#include "pexolin/TextHelpers.h"
#include "pexolin/platform/WideFile.h"

namespace pexolin {

namespace {

constexpr int kSecondsPerHour = 3600;

}  // namespace

// Returns true only for outcome 1; a stopped or failed read gives false even when a file with a
// header has been left at the path.
bool ReadDeviceData(CReadDevice& reader, const char16_t* path, platform::NamedFlag* stopEvent, uint32_t threadId,
                    int32_t formatCode, bool convert12To3) {
    if (path == nullptr) return false;
    // Both arguments are checked before the command goes out, so a bad call starts no stream and
    // creates no file.
    if (formatCode != DataFormatRaw && formatCode != DataFormatCoded) {
        PEX_LOG(LogError, "unknown data format(%x)", static_cast<unsigned>(formatCode));
        return false;
    }
    StreamTransfer transfer;
    // Must come before ReadSRChannels, which takes the next three packets of the stream as its
    // head.
    if (!reader.WriteReadDataCommand(transfer)) return false;
    reader.m_bPaceMarks = true;
    reader.m_bConvert12To3 = convert12To3;

    int rate = 0, channels = 0, valueCapacity = 0, maxHours = 0;
    uint8_t paceSetting = 0;
    if (!reader.ReadSRChannels(rate, channels, transfer, valueCapacity, paceSetting, maxHours)) return false;
    // Only an eight-channel stream is reduced; a three-channel one keeps its 3 whatever the flag
    // says. The coded header's size depends on this count, so it is settled before the seek.
    const int outputChannels = (convert12To3 && channels == 8) ? 3 : channels;
    const int headerSize =
        formatCode == DataFormatCoded ? datafile::CodedHeaderSize(outputChannels) : datafile::RawHeaderSize;

    WideText widePath(path);
    std::FILE* file = platform::OpenWideFile(widePath, "w+b");
    if (file == nullptr) {
        PEX_LOG(LogError, "cannot create data file(%s)", ToUtf8(widePath).c_str());
        return false;
    }
    // Stays -1 if the seek fails: both body branches are then skipped, and the result is false.
    int outcome = -1;
    int samples = 0;
    std::unique_ptr<uint8_t[]> bodyDigest;
    std::vector<int32_t> paceList, eventList, beatList;
    const bool positioned = std::fseek(file, headerSize, SEEK_SET) == 0;
    if (positioned && formatCode == DataFormatCoded) {
        CodedBodyParams params;
        params.rate = rate;
        params.streamChannels = channels;
        params.outputChannels = outputChannels;
        // Samples per channel, an upper limit for the read: 250 per second over 24 hours gives 250
        // * 24 * 3600 = 21600000.
        params.totalSamples = static_cast<uint32_t>(rate * maxHours * kSecondsPerHour);
        params.convert12To3 = convert12To3;
        CodedBodyResult body =
            ReadCodedBody(reader, transfer, stopEvent, threadId, file, params, paceList, eventList, beatList);
        if (!body.buffersAllocated) {
            std::fclose(file);
            return false;
        }
        outcome = body.outcome;
        samples = static_cast<int>(body.samplesWritten);
    } else if (positioned) {
        const int totalSamples = rate * maxHours * kSecondsPerHour;
        ProcessState& state = TheProcessState();
        state.formatCode = DataFormatRaw;
        // The raw body takes the packets' records unconverted, so this is the stream's own count,
        // not outputChannels.
        state.channelCount = channels;
        state.sampleRate = rate;
        // ReadECGData adds to samples, which must start at 0. It gives 1 at the end of the data or
        // at totalSamples, 2 on a stop and -1 on failure.
        outcome = reader.ReadECGData(stopEvent, transfer, file, totalSamples, threadId, DataFormatRaw, samples,
                                     &bodyDigest);
    }
    // Runs after the body because the counts and digest are known only then. In the raw format the
    // three lists are empty; in the coded one the digest is null.
    const bool headerWritten =
        WriteHeader(TheProcessState(), file, static_cast<uint32_t>(paceList.size()),
                    static_cast<uint32_t>(eventList.size()), static_cast<uint32_t>(beatList.size()),
                    static_cast<uint32_t>(samples), headerSize, paceSetting, convert12To3, reader.m_bLimbLeads,
                    bodyDigest.get());
    // Closed before either result is tested, so a failed header leaks no handle and a failed final
    // flush is still noticed.
    const bool closed = std::fclose(file) == 0;
    if (!headerWritten || !closed) {
        PEX_LOG(LogError, "cannot write data file(%s)", ToUtf8(widePath).c_str());
        return false;
    }
    return outcome == 1;
}

bool ReadDeviceData(const char16_t* path, platform::NamedFlag* stopEvent, uint32_t threadId, int32_t formatCode,
                    bool convert12To3) {
    return ReadDeviceData(TheReadDevice(), path, stopEvent, threadId, formatCode, convert12To3);
}

}  // namespace pexolin
