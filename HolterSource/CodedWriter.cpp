// The coded body of the Holter data file: decoding loop, block writer,
// trailer and the processing buffers.
#include "HolterSource/CodedWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "HolterSource/EcgRate.h"
#include "HolterSource/PacketRing.h"
#include "HolterSource/ReadDevice.h"
#include "pexolin/Log.h"

namespace pexolin {

namespace {

constexpr int kBufferSlack = 24;
constexpr int kBlockSeconds = 5;  // the lead-in h and the held-back tail

// Bytes are placed by shifting, so the file is little-endian on any host: 0x12345678 becomes 78 56
// 34 12. An empty list writes nothing and counts as success.
bool WriteLe32List(std::FILE* file, const std::vector<int32_t>& list) {
    std::vector<uint8_t> bytes(list.size() * 4);
    for (size_t i = 0; i < list.size(); ++i) {
        uint32_t v = static_cast<uint32_t>(list[i]);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Packets in the ring between the reading thread and the coded body: two
// decoding calls' worth (2.8 MB), room for what arrives while a block is
// filtered, detected and coded.
constexpr size_t kReadAheadPackets = 2 * 681;

// The reader's decoding stream as the coded body reads it: from the first
// block on, a thread of its own reads the packets ahead into a ring, and
// the blocks are decoded from there, so that the transfer goes on while a
// block is processed. Without the ring's memory or the thread, the packets
// are read in turn with the blocks.
class ReaderBlockSource : public CodedBlockSource {
public:
    ReaderBlockSource(CReadDevice& reader, StreamTransfer& transfer, platform::NamedFlag* stopEvent,
                      uint32_t threadId, int rate)
        : m_reader(reader), m_transfer(transfer), m_stop(stopEvent), m_thread(threadId), m_rate(rate),
          m_ring(kReadAheadPackets) {}
    // Stops the reading thread (after the transfer under way) once the body
    // wants no more.
    ~ReaderBlockSource() override {
        m_ring.Close();
        if (m_readAhead.joinable()) m_readAhead.join();
    }
    int ReadBlock(int& valueCount, int16_t* output) override {
        if (!m_readAheadTried && m_ring.Ready()) {
            m_readAheadTried = true;
            try {
                m_readAhead = std::thread([this] { m_reader.ReadECGData(m_ring, m_transfer); });
            } catch (const std::system_error&) {
                PEX_LOG(LogWarning, "cannot start the read-ahead thread, reading in turn");
            }
        }
        if (!m_readAhead.joinable()) return m_reader.ReadECGData(valueCount, m_transfer, output);
        return m_reader.ReadECGData(valueCount, m_ring, output);
    }
    bool Progress(int samplesWritten, int& outcome) override {
        return CReadDevice::UpdateProgress(DataFormatCoded, m_rate, m_stop, outcome, m_lastStep, m_thread,
                                           samplesWritten);
    }
    void ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace) override {
        m_reader.ConvertRecord(values, valueCount, event, pace);
    }

private:
    CReadDevice& m_reader;
    StreamTransfer& m_transfer;
    platform::NamedFlag* m_stop;
    uint32_t m_thread;
    int m_rate;
    int m_lastStep = 0;
    PacketRing m_ring;
    bool m_readAheadTried = false;
    std::thread m_readAhead;
};

}  // namespace

CodedBodyResult ReadCodedBody(CReadDevice& reader, StreamTransfer& transfer, platform::NamedFlag* stopEvent,
                              uint32_t threadId, std::FILE* file, const CodedBodyParams& params,
                              std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                              std::vector<int32_t>& beatList) {
    ReaderBlockSource source(reader, transfer, stopEvent, threadId, params.rate);
    return RunCodedBody(TheProcessState(), file, source, params, paceList, eventList, beatList);
}

bool AllocProcessBuffers(ProcessState& state, int32_t code, int overlapValues, int capacity, int channels, int rate) {
    // Freeing first also resets the coders and byte counts, so nothing of an earlier recording
    // carries over.
    FreeProcessBuffers(state);
    state.formatCode = (code == DataFormatRaw || code == DataFormatCoded) ? code : DataFormatNone;
    state.channelCount = channels;
    state.sampleRate = rate;
    try {
        state.overlapBuffer.assign(static_cast<size_t>(std::max(overlapValues, 0)), 0);
        // The overlap buffer must be sized first, because its length enters this sum. The coded
        // body stores decoded values up to 2h into the block buffer, and the added overlap of 2h
        // keeps the full decoding capacity behind that point.
        state.blockBuffer.assign(static_cast<size_t>(std::max(capacity, 0)) + state.overlapBuffer.size() + kBufferSlack,
                                 0);
    } catch (const std::bad_alloc&) {
        // One of the two buffers may already have been allocated, so both are released.
        FreeProcessBuffers(state);
        return false;
    }
    return true;
}

void FreeProcessBuffers(ProcessState& state) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<int16_t>().swap(state.blockBuffer);
    std::vector<int16_t>().swap(state.overlapBuffer);
    for (int c = 0; c < kFilterSlots; ++c) {
        state.codedBytes[c] = 0;
        state.coders[c].Reset();
    }
}

int WriteBlock(ProcessState& state, bool& firstDone, int h, int count, int streamChannels, bool last,
               bool convert12To3, CBeatDetector* beats, int32_t& beatIndex, bool& coderFailed) {
    // New values begin at h in the first block and at 2h afterwards; with the baseline filter on,
    // the h values before 2h are those the previous block held back. For h = 10000 and three
    // blocks of 50000 values, the filter on and the third one last, the blocks write 40000, 50000
    // and 60000 values, 150000 in all.
    int start = h;
    int end = count + (firstDone ? 2 * h : h);
    if (state.chain.BaselineType() == kBaselineFilterOff) {
        if (firstDone) start = 2 * h;
    } else if (!last) {
        end -= h;
    }
    firstDone = true;
    const int len = std::max(end - start, 0);
    const int outputs = std::max(state.channelCount, 1);
    int16_t* values = state.blockBuffer.data() + start;
    int n = len;
    if (convert12To3 && streamChannels == 8) {
        // Gather the first output-channel values of every 8-value frame.
        int frames = len / streamChannels;
        // Gathering in place works only in ascending order: the target f * outputs never passes
        // the source f * streamChannels, so no unread frame is overwritten. With 3 outputs, 24
        // values are 3 frames and shrink to 9.
        for (int f = 0; f < frames; ++f)
            std::memmove(values + f * outputs, values + f * streamChannels, sizeof(int16_t) * outputs);
        n = frames * outputs;
    }
    // A failing coder does not keep the remaining channels from being coded; the caller checks the
    // flag after the block.
    for (int c = 0; c < state.channelCount; ++c)
        if (!state.coders[c].EncodeBlock(c, values, n, outputs, last)) coderFailed = true;
    if (beats) {
        // beatIndex runs on across blocks, so beat positions count the frames written since the
        // start of the recording.
        for (int f = 0; f + outputs <= n; f += outputs) beats->AddSample(values + f, outputs, beatIndex++);
        if (last) beats->Flush();
    }
    // Counted from the length before gathering, as dropping channels does not change the number of
    // frames.
    return streamChannels > 0 ? len / streamChannels : 0;
}

void TrimMarks(std::vector<int32_t>& list, const ProcessState& state, uint32_t samples) {
    for (int32_t& position : list) {
        // Added in 64 bits so that a large position cannot overflow; -1 then marks the entries to
        // erase. With a delay of 100 and 1000 samples, 899 becomes 999 and stays, while 900
        // becomes 1000 and goes.
        int64_t shifted = static_cast<int64_t>(position) + state.processDelay;
        position = shifted >= static_cast<int64_t>(samples) ? -1 : static_cast<int32_t>(shifted);
    }
    list.erase(std::remove(list.begin(), list.end(), -1), list.end());
}

bool WriteTrailer(ProcessState& state, std::FILE* file, std::vector<int32_t>& paceList,
                  std::vector<int32_t>& eventList, std::vector<int32_t>& beatList, uint32_t samples) {
    bool ok = true;
    for (int c = 0; c < state.channelCount; ++c) {
        int32_t bytes = state.coders[c].WriteChunks(file);
        if (bytes < 0) {
            // Writing goes on after a failure so that every channel still gets a byte count in the
            // state.
            ok = false;
            bytes = state.coders[c].ByteCount();
        }
        state.codedBytes[c] = static_cast<uint32_t>(bytes);
    }
    if (samples > 0) {
        TrimMarks(paceList, state, samples);
        TrimMarks(eventList, state, samples);
        // The beats are positions in the filtered output already; they get
        // the chain delay all the same, as the analysis program reading this
        // format expects of every list.
        TrimMarks(beatList, state, samples);
    }
    // The call stands before the && so that each list is still written when an earlier part has
    // failed.
    ok = WriteLe32List(file, paceList) && ok;
    ok = WriteLe32List(file, eventList) && ok;
    ok = WriteLe32List(file, beatList) && ok;
    return ok;
}

CodedBodyResult RunCodedBody(ProcessState& state, std::FILE* file, CodedBlockSource& source,
                             const CodedBodyParams& params, std::vector<int32_t>& paceList,
                             std::vector<int32_t>& eventList, std::vector<int32_t>& beatList) {
    CodedBodyResult result;
    // The stream reader gives one of the six rates and 3 or 8 channels;
    // anything else would leave the block geometry without a size.
    const int rate = IsEcgRate(params.rate) ? params.rate : kDefaultEcgRate;
    const int sc = params.streamChannels;
    if ((sc != 3 && sc != 8) || params.outputChannels < 1 || params.outputChannels > sc) {
        PEX_LOG(LogError, "cannot code %d of %d stream channels", params.outputChannels, sc);
        return result;
    }
    if (rate != state.chain.Rate()) {
        // The filters were set up for another rate than the stream's.
        PEX_LOG(LogWarning, "filters set up for %d Hz, stream at %d Hz", state.chain.Rate(), rate);
        state.chain.Init(rate, state.NotchType(), state.BaselineType(), state.LowPassType());
        state.processDelay = state.chain.ProcessDelay();
    }
    const int h = rate * sc * kBlockSeconds;
    if (!AllocProcessBuffers(state, DataFormatCoded, 2 * h, kDecodeCapacity, params.outputChannels, rate)) {
        PEX_LOG(LogError, "cannot allocate the processing buffers");
        return result;
    }
    result.buffersAllocated = true;
    state.chain.SetOutputChannels(params.outputChannels);
    CBeatDetector beats(beatList, rate, params.outputChannels);

    bool firstDone = false;
    bool lastWritten = false;
    bool coderFailed = false;
    int32_t markPosition = 0;
    int32_t beatIndex = 0;
    int64_t written = 0;
    int outcome = 0;
    const int64_t total = params.totalSamples;
    // The last block writes the tail the previous one held back as well as
    // its own values, whatever ended the stream; together they stop at the
    // total. Gives the value count to write, below 0 when even the tail
    // reaches past the total.
    auto cutAtTotal = [&](int count) {
        const int64_t tail =
            (state.chain.BaselineType() == kBaselineFilterOff || !firstDone) ? 0 : int64_t{kBlockSeconds} * rate;
        if (written + tail + count / sc <= total) return count;
        return static_cast<int>((total - tail - written) * sc);
    };
    for (bool firstCall = true;; firstCall = false) {
        int count = 0;
        int16_t* output = state.blockBuffer.data() + (firstCall ? h : 2 * h);
        int read = source.ReadBlock(count, output);
        outcome = read;
        if (read != 0 && count <= 0) break;
        state.chain.ProcessBlock(state.blockBuffer.data(), state.overlapBuffer.data(), count, sc, h, firstDone,
                                 markPosition, paceList, eventList, source);
        bool last = read != 0;  // the stream ends with this block
        if (written + count / sc >= total) {
            last = true;
            outcome = 1;
        }
        if (last) count = cutAtTotal(count);
        written += WriteBlock(state, firstDone, h, count, sc, last, params.convert12To3, &beats, beatIndex,
                              coderFailed);
        lastWritten = last;
        if (coderFailed) {
            PEX_LOG(LogError, "cannot allocate a coded chunk");
            outcome = -1;
            break;
        }
        if (written >= total) break;
        if (source.Progress(static_cast<int>(written), outcome)) break;
        if (outcome != 0) break;
    }
    if (!lastWritten && !coderFailed) {
        // No block was the last one: finish with an empty block, which writes
        // what the previous block held back, flushes the beat detector and
        // counts the coders' partial last bytes.
        if (firstDone)
            state.chain.ProcessBlock(state.blockBuffer.data(), state.overlapBuffer.data(), 0, sc, h, true,
                                     markPosition, paceList, eventList, source);
        written += WriteBlock(state, firstDone, h, cutAtTotal(0), sc, true, params.convert12To3, &beats, beatIndex,
                              coderFailed);
    }
    result.samplesWritten = static_cast<uint32_t>(std::max<int64_t>(written, 0));
    if (!WriteTrailer(state, file, paceList, eventList, beatList, result.samplesWritten)) {
        PEX_LOG(LogError, "cannot write the coded channels");
        outcome = -1;
    }
    if (coderFailed) outcome = -1;
    result.outcome = outcome;
    return result;
}

}  // namespace pexolin
