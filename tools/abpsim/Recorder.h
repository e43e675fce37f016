// Simulated blood-pressure recorder: takes request bytes, answers with timed
// reply chunks built from the state of its blocks. Transport-agnostic: the
// in-process serial port, the pseudo-terminal server and a HID wrapper all
// feed it bytes and deliver its chunks.
#ifndef ABPSIM_RECORDER_H
#define ABPSIM_RECORDER_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dravabp/device/FrameProtocol.h"
#include "dravabp/device/RecorderBlocks.h"

namespace abpsim {

using Bytes = std::vector<uint8_t>;
using Page = std::array<uint8_t, 256>;

// Bytes to deliver atMs milliseconds after the request that caused them.
struct ReplyChunk {
    int64_t atMs = 0;
    Bytes bytes;
};

// One decoded request frame.
struct Request {
    drav::FrameHeader header;
    Bytes payload;
    Bytes raw;  // the whole frame as received
    int occurrence = 0;  // 1 for the first request of this command, 2 for the next...
};

// One reply frame before faults are applied.
struct ReplyFrame {
    uint8_t command = 0;
    uint8_t param1 = 0;
    uint16_t param2 = 0;
    uint8_t status = 0;
    Bytes payload;
};

// One stored measurement: its result, page header and pages.
struct StoredRecord {
    drav::ResultBlock result{};
    drav::PageInfo pageInfo{};
    std::vector<Page> pages;
};

// Which link the recorder is reached over.
enum class Link { Cable, Infrared, Bluetooth };

enum class FaultKind {
    Silence,         // no reply at all
    Delay,           // value: ms before the reply starts
    Chunks,          // value: chunk size in bytes; gapMs between chunks
    StrayBytes,      // bytes: sent ahead of the frame
    WrongChecksum,   // checksum byte of every frame off by one
    Status,          // value: status of the reply (payload dropped unless keepPayload)
    WrongCommand,    // value: command byte of the reply
    CutPayload,      // value: payload bytes kept behind a status-0 header
    LatePrevious,    // the reply to the previous request goes out first
    Raw,             // bytes: sent instead of the reply
    Param1,          // value: parameter 1 of the reply
    Param2,          // value: parameter 2 of the reply
};

// A fault for one command: on its occurrence-th request (0: every one).
struct Fault {
    uint8_t command = 0;
    int occurrence = 0;
    FaultKind kind = FaultKind::Silence;
    int value = 0;
    int gapMs = 0;
    bool keepPayload = false;
    Bytes bytes;
};

// Builds a frame with its length and checksum.
Bytes BuildFrame(uint8_t command, uint8_t param1, uint16_t param2, uint8_t status,
                 const Bytes& payload);
Bytes BuildFrame(const ReplyFrame& frame);
// Hex text of bytes, "04 FF 06 ...".
std::string Hex(const Bytes& bytes);

class Recorder {
public:
    using Handler = std::function<std::vector<ReplyFrame>(Recorder&, const Request&)>;

    Recorder();

    // State of the blocks.
    drav::SystemInfoBlock systemInfo{};
    drav::OemInfoBlock oemInfo{};
    uint8_t clock[6] = {24, 1, 1, 0, 0, 0};  // set by command 10, read by 26
    std::vector<StoredRecord> records;  // record number n is records[n - 1]
    Link link = Link::Cable;
    bool infraredOn = false;
    bool bluetoothOn = false;
    bool upgradeMode = false;   // set by command 17
    bool recording = false;     // set by command 31
    int reboots = 0;            // counted by command 25

    // Appends a record and keeps the record count of the system information.
    void AddRecord(StoredRecord record);
    // The default state: a configured recorder without records.
    void Reset();

    // Replaces (or adds) the handler of one command.
    void SetHandler(uint8_t command, Handler handler);
    void AddFault(const Fault& fault);
    // A fault of one kind on every request of a command.
    void AddFault(uint8_t command, FaultKind kind, int value = 0);
    void ClearFaults();

    // Takes request bytes as they arrive (any split); returns the chunks to
    // send, timed from now. Bytes that form no frame are kept or skipped.
    std::vector<ReplyChunk> Feed(const uint8_t* data, size_t count);

    // Every request frame received, in order.
    const std::vector<Request>& Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }
    // Commands of the requests received, in order.
    std::vector<uint8_t> RequestCommands() const;
    // Requests of one command received so far (ClearRequests keeps this).
    int CountOf(uint8_t command) const;

private:
    std::vector<ReplyChunk> Answer(const Request& request);
    std::vector<ReplyFrame> Dispatch(const Request& request);

    std::map<uint8_t, Handler> m_handlers;
    std::vector<Fault> m_faults;
    std::vector<Request> m_requests;
    std::map<uint8_t, int> m_counts;
    Bytes m_pending;
    Bytes m_previousReply;
};

// Status-only reply to a request.
ReplyFrame StatusReply(const Request& request, uint8_t status);

}  // namespace abpsim

#endif
