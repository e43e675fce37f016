// The simulated recorder's request parser, command table and fault injection.
#include "abpsim/Recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace drav;

namespace abpsim {

namespace {

// Rebuilds request frames from a byte stream and turns each into timed reply bytes. Feed collects
// input in m_pending, cuts off complete frames and records them; Answer gets the reply frames from
// Dispatch, which picks a handler from m_handlers, then applies the matching entries of m_faults
// and slices the result into chunks. Handlers read and change the public state of the Recorder
// they are given, so one request can alter the answer to a later one. The code takes no lock and
// never waits: the caller serialises access and honours the chunk times.
const int kLongestRequest = 600;  // longer length fields are noise

Bytes BlockBytes(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

// Status keeps its default of 0 from ReplyFrame; handlers report errors through StatusReply
// instead.
ReplyFrame DataReply(uint8_t command, uint8_t param1, uint16_t param2, Bytes payload) {
    ReplyFrame f;
    f.command = command;
    f.param1 = param1;
    f.param2 = param2;
    f.payload = std::move(payload);
    return f;
}

// The record a request names in parameter 2, or null.
StoredRecord* RecordOf(Recorder& r, const Request& q) {
    int number = q.header.param2;
    // Record numbers start at 1: with three records, 1 to 3 are found while 0 and 4 give null. The
    // returned pointer lasts only until records is resized.
    if (number < 1 || number > static_cast<int>(r.records.size())) return nullptr;
    return &r.records[number - 1];
}

std::vector<ReplyFrame> One(ReplyFrame f) { return std::vector<ReplyFrame>{std::move(f)}; }

std::vector<ReplyFrame> OnGetSystemInfo(Recorder& r, const Request& q) {
    return One(DataReply(q.header.command, 0, SystemInfoBlock::Size,
                         BlockBytes(r.systemInfo.bytes, SystemInfoBlock::Size)));
}

std::vector<ReplyFrame> OnSetSystemInfo(Recorder& r, const Request& q) {
    // Checked before the copy, so a payload of the wrong size leaves the block unchanged. A good
    // one replaces the whole block, record count included, until AddRecord writes that field
    // again.
    if (q.payload.size() != SystemInfoBlock::Size) return One(StatusReply(q, StatusLengthError));
    std::memcpy(r.systemInfo.bytes, q.payload.data(), SystemInfoBlock::Size);
    return One(StatusReply(q, StatusOk));
}

std::vector<ReplyFrame> OnGetPageInfo(Recorder& r, const Request& q) {
    StoredRecord* rec = RecordOf(r, q);
    if (!rec) return One(StatusReply(q, StatusNoData));
    return One(DataReply(q.header.command, 0, PageInfo::Size,
                         BlockBytes(rec->pageInfo.bytes, PageInfo::Size)));
}

std::vector<ReplyFrame> OnGetResult(Recorder& r, const Request& q) {
    StoredRecord* rec = RecordOf(r, q);
    if (!rec) return One(StatusReply(q, StatusNoData));
    // Here the size travels in parameter 1 and the record number is echoed in parameter 2, unlike
    // the block replies, which put the size in parameter 2. The command comes from the request
    // because two commands share this handler.
    return One(DataReply(q.header.command, ResultBlock::Size, q.header.param2,
                         BlockBytes(rec->result.bytes, ResultBlock::Size)));
}

std::vector<ReplyFrame> OnGetPageData(Recorder& r, const Request& q) {
    StoredRecord* rec = RecordOf(r, q);
    if (!rec) return One(StatusReply(q, StatusNoData));
    size_t index = q.header.param1;
    // Pages are requested from 0, so a record with three pages accepts 0 to 2.
    if (index >= rec->pages.size()) return One(StatusReply(q, StatusBeyondRecordPages));
    const Page& page = rec->pages[index];
    return One(DataReply(q.header.command, q.header.param1, 256, Bytes(page.begin(), page.end())));
}

std::vector<ReplyFrame> OnGetRecordData(Recorder& r, const Request& q) {
    StoredRecord* rec = RecordOf(r, q);
    if (!rec) return One(StatusReply(q, StatusNoData));
    std::vector<ReplyFrame> frames;
    // Sends one frame per page, numbered from 1 rather than 0 as in OnGetPageData. A record
    // without pages yields no frames, and therefore no reply at all.
    for (size_t i = 0; i < rec->pages.size(); ++i) {
        const Page& page = rec->pages[i];
        frames.push_back(DataReply(q.header.command, static_cast<uint8_t>(i + 1), 256,
                                   Bytes(page.begin(), page.end())));
    }
    return frames;
}

std::vector<ReplyFrame> OnSyncTime(Recorder& r, const Request& q) {
    if (q.payload.size() != 6) return One(StatusReply(q, StatusLengthError));
    std::memcpy(r.clock, q.payload.data(), 6);
    return One(StatusReply(q, StatusOk));
}

std::vector<ReplyFrame> OnGetDeviceTime(Recorder& r, const Request& q) {
    // The clock does not run: this returns the bytes last stored by OnSyncTime, or the initial
    // ones.
    return One(DataReply(q.header.command, 0, 6, BlockBytes(r.clock, 6)));
}

std::vector<ReplyFrame> OnGetOemInfo(Recorder& r, const Request& q) {
    return One(DataReply(q.header.command, 0, OemInfoBlock::Size,
                         BlockBytes(r.oemInfo.bytes, OemInfoBlock::Size)));
}

// Status-only commands that change one piece of state.
std::vector<ReplyFrame> OnSwitch(Recorder& r, const Request& q) {
    // A command without a case here changes nothing but is still answered with StatusOk.
    switch (q.header.command) {
    case CmdInfraredOn: r.infraredOn = true; break;
    case CmdInfraredOff: r.infraredOn = false; break;
    case CmdBluetoothOn: r.bluetoothOn = true; break;
    case CmdBluetoothOff: r.bluetoothOn = false; break;
    case CmdFirmwareUpgrade: r.upgradeMode = true; break;
    case CmdReboot: ++r.reboots; break;
    case CmdStartRecord: r.recording = true; break;
    default: break;
    }
    return One(StatusReply(q, StatusOk));
}

// Occurrence 0 in the fault matches every request of its command; another value matches only the
// request with that running number.
bool Matches(const Fault& f, const Request& q, FaultKind kind) {
    return f.kind == kind && f.command == q.header.command &&
           (f.occurrence == 0 || f.occurrence == q.occurrence);
}

}  // namespace

Bytes BuildFrame(uint8_t command, uint8_t param1, uint16_t param2, uint8_t status,
                 const Bytes& payload) {
    FrameHeader h;
    // The length field is FrameLengthBase plus the payload size, so it does not count the whole
    // frame; Feed adds 4 to get from such a field to the frame size.
    h.length = static_cast<uint16_t>(FrameLengthBase + payload.size());
    h.command = command;
    h.param1 = param1;
    h.param2 = param2;
    h.status = status;
    // The sum covers the payload only; an empty payload gets 0 without handing Sum8 a pointer that
    // may be null.
    h.checksum = payload.empty() ? 0 : Sum8(payload.data(), static_cast<int>(payload.size()));
    Bytes frame(FrameHeaderSize);
    h.Encode(frame.data());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes BuildFrame(const ReplyFrame& f) {
    return BuildFrame(f.command, f.param1, f.param2, f.status, f.payload);
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    // Room for a space, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        text += buf;
    }
    return text;
}

// Echoes both parameters of the request, so the sender can tell which request the status belongs
// to.
ReplyFrame StatusReply(const Request& q, uint8_t status) {
    ReplyFrame f;
    f.command = q.header.command;
    f.param1 = q.header.param1;
    f.param2 = q.header.param2;
    f.status = status;
    return f;
}

// Registers the default handlers; a later SetHandler for the same command replaces the one set
// here.
Recorder::Recorder() {
    Reset();
    SetHandler(CmdGetSystemInfo, OnGetSystemInfo);
    SetHandler(CmdSetSystemInfo, OnSetSystemInfo);
    SetHandler(CmdGetPageInfo, OnGetPageInfo);
    SetHandler(CmdGetResult, OnGetResult);
    SetHandler(CmdGetPageData, OnGetPageData);
    SetHandler(CmdSyncTime, OnSyncTime);
    SetHandler(CmdGetStoredResult, OnGetResult);
    SetHandler(CmdGetRecordData, OnGetRecordData);
    SetHandler(CmdGetDeviceTime, OnGetDeviceTime);
    SetHandler(CmdGetOemInfo, OnGetOemInfo);
    for (uint8_t c : {CmdInfraredOn, CmdInfraredOff, CmdBluetoothOn, CmdBluetoothOff,
                      CmdFirmwareUpgrade, CmdReboot, CmdStartRecord})
        SetHandler(c, OnSwitch);
}

// Leaves the clock, handlers, faults, request log, request counts and any half-received frame as
// they are. Faults and the log have clear methods of their own.
void Recorder::Reset() {
    systemInfo.Clear();
    oemInfo.Clear();
    records.clear();
    link = Link::Cable;
    infraredOn = bluetoothOn = upgradeMode = recording = false;
    reboots = 0;
}

void Recorder::AddRecord(StoredRecord record) {
    records.push_back(std::move(record));
    // Keeps the count in the block equal to records.size(); pushing into records directly would
    // leave it stale.
    systemInfo.SetU16(SystemInfoBlock::RecordCount, static_cast<uint16_t>(records.size()));
}

void Recorder::SetHandler(uint8_t command, Handler handler) { m_handlers[command] = std::move(handler); }

void Recorder::AddFault(const Fault& fault) { m_faults.push_back(fault); }

// Occurrence stays 0, so the fault hits each request of the command. Faults that need bytes, gapMs
// or keepPayload have to go through the overload taking a Fault.
void Recorder::AddFault(uint8_t command, FaultKind kind, int value) {
    Fault fault;
    fault.command = command;
    fault.kind = kind;
    fault.value = value;
    m_faults.push_back(fault);
}

void Recorder::ClearFaults() { m_faults.clear(); }

std::vector<uint8_t> Recorder::RequestCommands() const {
    std::vector<uint8_t> commands;
    for (const Request& q : m_requests) commands.push_back(q.header.command);
    return commands;
}

int Recorder::CountOf(uint8_t command) const {
    auto it = m_counts.find(command);
    // Uses find instead of the index operator, which would insert an entry and cannot be called on
    // a const map.
    return it == m_counts.end() ? 0 : it->second;
}

std::vector<ReplyChunk> Recorder::Feed(const uint8_t* data, size_t count) {
    m_pending.insert(m_pending.end(), data, data + count);
    std::vector<ReplyChunk> chunks;
    for (;;) {
        size_t start = 0;
        // Skips to the next pair of start bytes. The scan stops one short of the end because a
        // pair needs two bytes.
        while (start + 1 < m_pending.size() &&
               !(m_pending[start] == FrameStart1 && m_pending[start + 1] == FrameStart2))
            ++start;
        if (start + 1 >= m_pending.size()) {
            // Keep a lone trailing start byte; drop the noise before it.
            bool keep = !m_pending.empty() && m_pending.back() == FrameStart1;
            m_pending.assign(keep ? 1 : 0, FrameStart1);
            break;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + start);
        // A frame split inside its header waits in m_pending for the next call; the same goes for
        // an incomplete payload below.
        if (m_pending.size() < FrameHeaderSize) break;
        int length = GetU16(m_pending.data() + 2);
        // Without the upper limit, a false start followed by a length of 60000 would hold back
        // every later request until that many bytes had arrived.
        if (length < FrameLengthBase || length > kLongestRequest) {
            // Only one byte is dropped, so a real start pair hidden inside the false header is
            // still found on the next pass.
            m_pending.erase(m_pending.begin());
            continue;
        }
        // The field does not count the first four bytes: a length of 100 means a frame of 104.
        size_t size = static_cast<size_t>(length) + 4;
        if (m_pending.size() < size) break;
        Request q;
        q.raw.assign(m_pending.begin(), m_pending.begin() + size);
        m_pending.erase(m_pending.begin(), m_pending.begin() + size);
        q.header = FrameHeader::Decode(q.raw.data());
        q.payload.assign(q.raw.begin() + FrameHeaderSize, q.raw.end());
        // Counted before Answer runs, since faults are matched against this number.
        q.occurrence = ++m_counts[q.header.command];
        m_requests.push_back(q);
        std::vector<ReplyChunk> answer = Answer(q);
        // Each answer is timed from this call, so the times of a second request in the same input
        // are not shifted behind the first.
        chunks.insert(chunks.end(), answer.begin(), answer.end());
    }
    return chunks;
}

std::vector<ReplyFrame> Recorder::Dispatch(const Request& q) {
    uint8_t c = q.header.command;
    // The check precedes the handler lookup, so over a switched-off link even an unknown command
    // gets the link status. The on and off commands pass, otherwise the link could never be
    // enabled from its own side.
    if (link == Link::Infrared && !infraredOn && c != CmdInfraredOn && c != CmdInfraredOff)
        return One(StatusReply(q, StatusInfraredOff));
    if (link == Link::Bluetooth && !bluetoothOn && c != CmdBluetoothOn && c != CmdBluetoothOff)
        return One(StatusReply(q, StatusBluetoothOff));
    auto it = m_handlers.find(c);
    if (it == m_handlers.end()) return One(StatusReply(q, StatusUnknownCommand));
    return it->second(*this, q);
}

// The reply to one request with this request's faults applied.
std::vector<ReplyChunk> Recorder::Answer(const Request& q) {
    std::vector<ReplyFrame> frames = Dispatch(q);
    // The reply as it would be without faults. It is kept for LatePrevious, so a reply that was
    // silenced can still turn up ahead of the next one.
    Bytes genuine;
    for (const ReplyFrame& f : frames) {
        Bytes b = BuildFrame(f);
        genuine.insert(genuine.end(), b.begin(), b.end());
    }
    // Copied out before being overwritten with the current reply; empty for the first request.
    Bytes previous = m_previousReply;
    m_previousReply = genuine;

    int cut = -1;
    bool badChecksum = false;
    // Edits the frames before they are encoded, so length and checksum fit the changed contents.
    // Every frame of a multi-frame reply is affected, and where two faults set the same field the
    // later one wins.
    for (const Fault& fault : m_faults) {
        if (fault.command != q.header.command) continue;
        if (fault.occurrence != 0 && fault.occurrence != q.occurrence) continue;
        for (ReplyFrame& f : frames) {
            switch (fault.kind) {
            case FaultKind::Status:
                f.status = static_cast<uint8_t>(fault.value);
                if (!fault.keepPayload) f.payload.clear();
                break;
            case FaultKind::WrongCommand: f.command = static_cast<uint8_t>(fault.value); break;
            case FaultKind::Param1: f.param1 = static_cast<uint8_t>(fault.value); break;
            case FaultKind::Param2: f.param2 = static_cast<uint16_t>(fault.value); break;
            case FaultKind::WrongChecksum: badChecksum = true; break;
            case FaultKind::CutPayload: cut = fault.value; break;
            default: break;
            }
        }
    }

    Bytes wire;
    for (const ReplyFrame& f : frames) {
        Bytes b = BuildFrame(f);
        // Byte 9 of the header is the checksum; the cast wraps 255 to 0.
        if (badChecksum) b[9] = static_cast<uint8_t>(b[9] + 1);
        // Cutting after encoding leaves the header announcing the full payload: a cut of 10 on 256
        // bytes sends the header and 10 bytes. A cut of 0 sends the bare header, and -1 means no
        // cut.
        if (cut >= 0 && b.size() > static_cast<size_t>(FrameHeaderSize + cut))
            b.resize(FrameHeaderSize + cut);
        wire.insert(wire.end(), b.begin(), b.end());
    }

    int delay = 0, chunkSize = 0, gap = 0;
    // A pass of its own, so that Raw has replaced the wire bytes before the next loop puts
    // anything in front of them, whatever the order of m_faults.
    for (const Fault& fault : m_faults) {
        if (Matches(fault, q, FaultKind::Silence)) return {};
        if (Matches(fault, q, FaultKind::Raw)) wire = fault.bytes;
    }
    for (const Fault& fault : m_faults) {
        if (Matches(fault, q, FaultKind::StrayBytes))
            wire.insert(wire.begin(), fault.bytes.begin(), fault.bytes.end());
        // Prefixes are inserted at the front, so of two such faults the later one in the list goes
        // out first.
        if (Matches(fault, q, FaultKind::LatePrevious))
            wire.insert(wire.begin(), previous.begin(), previous.end());
        // Delays add up, whereas the last Chunks fault decides size and gap.
        if (Matches(fault, q, FaultKind::Delay)) delay += fault.value;
        if (Matches(fault, q, FaultKind::Chunks)) {
            chunkSize = fault.value;
            gap = fault.gapMs;
        }
    }

    std::vector<ReplyChunk> chunks;
    if (wire.empty()) return chunks;
    // Sends everything as one chunk when no size is set; a step of 0 would also keep the loop
    // below from ending.
    if (chunkSize <= 0) chunkSize = static_cast<int>(wire.size());
    int64_t at = delay;
    // With 25 bytes, size 10, gap 5 and delay 100, this gives 10 bytes at 100 ms, 10 at 105 and 5
    // at 110.
    for (size_t pos = 0; pos < wire.size(); pos += chunkSize) {
        size_t end = std::min(wire.size(), pos + static_cast<size_t>(chunkSize));
        chunks.push_back(ReplyChunk{at, Bytes(wire.begin() + pos, wire.begin() + end)});
        at += gap;
    }
    return chunks;
}

}  // namespace abpsim
