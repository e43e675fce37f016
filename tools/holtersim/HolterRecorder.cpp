// The recorder's answers to its three commands.
#include "holtersim/HolterRecorder.h"

#include <algorithm>
#include <cstring>

namespace holtersim {

namespace {

// Plays the recorder's side of the command exchange. TakeCommand logs and interprets an OUT
// transfer, QueueInfoPackets builds the information packets it calls for, and NextPacket hands
// packets out one at a time, the queue first and the stream source after it. The public fields are
// the device's settings: a write-information command changes them, and the next packets built show
// the change. A packet is a snapshot taken when it is queued, so later changes to the fields do
// not reach it.
constexpr uint8_t kMarker[4] = {0xAA, 0xBB, 0xCC, 0xDD};

// Copies text into a field of width bytes: zero-padded, or (unterminated)
// filling the whole field with the text repeated.
void PutText(uint8_t* field, size_t width, const std::string& text, bool unterminated) {
    std::memset(field, 0, width);
    if (text.empty()) return;
    if (unterminated) {
        // Leaves no zero byte in the field: the ten characters of "SIM-HOLTER" fill a 32-byte
        // field three times and then add "SI".
        for (size_t i = 0; i < width; ++i) field[i] = static_cast<uint8_t>(text[i % text.size()]);
        return;
    }
    // At most width - 1 bytes are copied, so the zero set above always ends the text.
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

}  // namespace

HolterRecorder::HolterRecorder() {
    // A block in the current layout with a recording time, a name and an id.
    const char time[] = "20240501101112_V001";
    // The sizes leave out the literal's terminator; the zero-initialised block already ends the
    // text.
    std::memcpy(patientBlock.data() + 148, time, sizeof time - 1);
    const char name[] = "Sim Patient";
    std::memcpy(patientBlock.data() + 168, name, sizeof name - 1);
    const char id[] = "P-0001";
    std::memcpy(patientBlock.data() + 8, id, sizeof id - 1);
    patientBlock[1] = 1;
    patientBlock[2] = 42;
}

Packet HolterRecorder::InfoPacket0() const {
    Packet p{};
    std::memcpy(p.data(), startStamp, sizeof startStamp);
    return p;
}

Packet HolterRecorder::InfoPacket1() const {
    Packet p{};
    if (!sendIdentity) {
        std::memcpy(p.data(), secondStamp, sizeof secondStamp);
        return p;
    }
    std::memcpy(p.data(), kMarker, sizeof kMarker);
    PutText(p.data() + 4, 32, identity.model, identity.unterminated);
    PutText(p.data() + 36, 32, identity.company, identity.unterminated);
    std::memcpy(p.data() + 68, identity.uniqueId, sizeof identity.uniqueId);
    PutText(p.data() + 76, 64, identity.firmware, identity.unterminated);
    p[140] = identity.maxHours;
    return p;
}

Packet HolterRecorder::InfoPacket2() const {
    Packet p{};
    if (hasPatientBlock) {
        // The block fills bytes 4 to 495, so the pace code at 496 follows it directly.
        std::memcpy(p.data() + 4, patientBlock.data(), patientBlock.size());
    } else {
        std::memset(p.data() + 4, 0xFF, patientBlock.size());
    }
    p[496] = paceCode;
    p[497] = static_cast<uint8_t>(leadConfig);
    p[500] = static_cast<uint8_t>(deviceType);
    p[507] = static_cast<uint8_t>(channels);
    // Low byte first: 500 is 0x1F4 and goes out as F4 01.
    p[508] = static_cast<uint8_t>(sampleRate & 0xFF);
    p[509] = static_cast<uint8_t>((sampleRate >> 8) & 0xFF);
    return p;
}

void HolterRecorder::QueueInfoPackets() {
    if (!infoOverride.empty()) {
        m_queue.insert(m_queue.end(), infoOverride.begin(), infoOverride.end());
        return;
    }
    m_queue.push_back(InfoPacket0());
    m_queue.push_back(InfoPacket1());
    m_queue.push_back(InfoPacket2());
}

// The byte is the low byte of the rate, and 512 and 256 both end in 00. A recorder at 256
// therefore stays at 256, while one at 500 goes to 512.
int RateOfWriteByte(uint8_t byte, int current) {
    switch (byte) {
    case 0xF4: return 500;
    case 0xFA: return 250;
    case 0x7D: return 125;
    case 0x80: return 128;
    case 0x00: return current == 512 || current == 256 ? current : 512;
    default: return 0;
    }
}

bool HolterRecorder::TakeCommand(const uint8_t* data, int length) {
    if (length < 2 || data[0] != 0xF8) return false;
    // Logged before the second byte is looked at, so unknown or malformed F8 commands are in the
    // list too.
    commands.emplace_back(data, data + length);
    switch (data[1]) {
    case 0xCC:
        m_streaming = false;
        // Packets of an earlier command that were not fetched are dropped, so the next IN transfer
        // starts with information packet 0.
        m_queue.clear();
        QueueInfoPackets();
        return true;
    case 0xAA:
        m_queue.clear();
        QueueInfoPackets();
        // The stream begins after the information packets because NextPacket empties the queue
        // first.
        m_streaming = true;
        return true;
    case 0xBB: {
        // The exact length keeps the fixed offsets below, up to 510, inside the transfer.
        if (length != 512 || std::memcmp(data + 2, kMarker, sizeof kMarker) != 0) return false;
        lastWriteInfo.assign(data, data + length);
        std::memcpy(patientBlock.data(), data + 6, patientBlock.size());
        hasPatientBlock = true;
        // Flips the lowest bit of the time text's fourteenth character, so a written '2' reads
        // back as '3'.
        if (garbleWrittenTime) patientBlock[148 + 13] ^= 0x01;
        paceCode = data[498];
        const int rate = RateOfWriteByte(data[510], sampleRate);
        if (rate) sampleRate = rate;
        // The command carries the date at 503 to 505 before the time at 506 to 508; the stamp
        // holds the time first.
        startStamp[0] = data[506];
        startStamp[1] = data[507];
        startStamp[2] = data[508];
        startStamp[3] = data[503];
        startStamp[4] = data[504];
        startStamp[5] = data[505];
        return true;
    }
    default:
        return false;
    }
}

bool HolterRecorder::NextPacket(Packet& packet) {
    if (!m_queue.empty()) {
        packet = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    if (m_streaming && m_source) {
        packet.fill(0);
        if (m_source(packet.data())) return true;
        // A source that has run dry is not asked again until another F8 AA.
        m_streaming = false;
    }
    return false;
}

}  // namespace holtersim
