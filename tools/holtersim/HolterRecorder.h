// Simulated Holter recorder: takes the commands that arrive on its OUT
// endpoint (F8 CC, F8 AA, F8 BB) and queues the 2048-byte packets it
// answers with on its IN endpoint. Transport-agnostic: the in-process USB
// bridge and the usbdevfs server both feed it commands and take packets.
#ifndef HOLTERSIM_HOLTERRECORDER_H
#define HOLTERSIM_HOLTERRECORDER_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace holtersim {

using Bytes = std::vector<uint8_t>;
constexpr int kPacketBytes = 2048;
using Packet = std::array<uint8_t, kPacketBytes>;

// Fills the next stream packet after the head of a stream; false when the
// recorder has nothing more to send (IN transfers then time out).
using StreamSource = std::function<bool(uint8_t* packet)>;

// The identity packet (information packet 1 with AA BB CC DD).
struct Identity {
    std::string model = "SIM-HOLTER";
    std::string company = "VARDIK";
    uint8_t uniqueId[8] = {0x00, 0x0A, 0xFF, 0x10, 0x00, 0x00, 0x00, 0x01};
    std::string firmware = "SIM firmware 2.1";
    uint8_t maxHours = 24;  // byte 140
    // Texts fill their whole field, without a terminator, when set.
    bool unterminated = false;
};

class HolterRecorder {
public:
    HolterRecorder();

    // What the information packets say.
    uint8_t startStamp[6] = {10, 11, 12, 24, 5, 1};   // hour, minute, second, year-2000, month, day
    uint8_t secondStamp[6] = {13, 14, 15, 24, 5, 2};  // packet 1 when no identity is sent
    bool sendIdentity = true;
    Identity identity;
    int deviceType = 1;      // packet 2 byte 500
    int channels = 12;       // packet 2 byte 507 (3, 12 or anything)
    int sampleRate = 500;    // packet 2 bytes 508-509
    int leadConfig = 0;      // packet 2 byte 497
    uint8_t paceCode = 0;    // packet 2 byte 496
    bool hasPatientBlock = true;  // false: byte 4 of packet 2 is 0xFF
    std::array<uint8_t, 492> patientBlock{};
    // Changes the time text of a written block before it is stored, so that
    // the read-back differs (a recorder that did not take the write).
    bool garbleWrittenTime = false;

    // When not empty, sent in place of the three information packets (any
    // number of them, any bytes).
    std::vector<Packet> infoOverride;

    // Every command received, in order, and the last write-information one.
    std::vector<Bytes> commands;
    Bytes lastWriteInfo;

    // The recording served after the head of a stream (none: nothing).
    void SetStreamSource(StreamSource source) { m_source = std::move(source); }

    // Takes one OUT transfer; false when it is no command of the recorder
    // (it is ignored, as the recorder does).
    bool TakeCommand(const uint8_t* data, int length);
    // The next packet for an IN transfer; false when none is ready.
    bool NextPacket(Packet& packet);
    // Packets queued and not yet taken (the stream's are made on demand).
    size_t QueuedPackets() const { return m_queue.size(); }

    // The three information packets as the recorder would send them now.
    Packet InfoPacket0() const;
    Packet InfoPacket1() const;
    Packet InfoPacket2() const;

private:
    void QueueInfoPackets();

    std::deque<Packet> m_queue;
    bool m_streaming = false;
    StreamSource m_source;
};

// The rate a write-information command's rate byte stands for (0 for a byte
// that names none): F4 500, FA 250, 7D 125, 80 128, 00 512 or 256 (the
// recorder keeps its rate then, unless it is neither).
int RateOfWriteByte(uint8_t byte, int current);

}  // namespace holtersim

#endif
