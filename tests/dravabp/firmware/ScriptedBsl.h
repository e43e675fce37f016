// A scripted stand-in for the bootloader library calls of the download: it
// logs each call, answers from queues the test fills, and keeps what the
// fast writes put into a memory so that its CRCs show a bad write.
#ifndef TESTS_DRAVABP_FIRMWARE_SCRIPTEDBSL_H
#define TESTS_DRAVABP_FIRMWARE_SCRIPTEDBSL_H

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dravabp/common/Crc16.h"
#include "dravabp/firmware/BslCalls.h"
#include "dravabp/firmware/FirmwareDownload.h"

// Plays the bootloader for a download under test. Calls pass through Log, which records them in
// order, and then answer success, a fixed value or the next entry of a queue. Block writes land in
// m_written, CrcCheck computes a checksum over what was stored there, and RxBuffer hands that
// checksum back, so a CRC request has to come before the reply that carries it. A byte flipped on
// the way in therefore shows up as a checksum mismatch, with no answer scripted for it.
// ScopedScriptedBsl puts such an object in place for the length of a scope.
class ScriptedBsl : public drav::BslCalls {
public:
    static constexpr const char* kGoodVersion = "Vendor:[00],CI:[07],API:[07],PI:[37]";

    std::vector<std::string> calls;
    std::deque<int> initResults;               // default 0 (opened)
    std::deque<unsigned char> passwordResults; // default 0 (accepted)
    std::deque<std::string> versions;          // default kGoodVersion
    std::deque<unsigned> resetResults;         // default 0
    // Returned for an erase at 0xFFFF only; erases at other addresses answer 0.
    unsigned char resetVectorErase = 0;
    std::set<uint32_t> refusedCrc;             // addresses whose CRC request is refused
    std::set<uint32_t> flippedWrites;          // addresses whose first byte is written wrongly
    std::function<void(const std::string&)> onCall;
    bool yieldEachCall = false;

    void SetFamily(unsigned family) override { Log("family " + std::to_string(family)); }
    void SetCom(unsigned com) override { Log("com " + std::to_string(com)); }
    int Initialize(const char* deviceString) override {
        Log(std::string("init ") + deviceString);
        return Take(initResults, 0);
    }
    void Close() override { Log("close"); }
    DataBlock ReadTiText(const char* text, int bytes) override {
        Log(std::string("read text ") + (std::strcmp(text, drav::kBlankPasswordText) == 0 ? "password" : "?") + " " +
            std::to_string(bytes));
        return Password(0xA);
    }
    DataBlock DefaultPassword() override {
        Log("default password");
        return Password(0xB);
    }
    // Tells the two passwords apart by their first byte, the mark that ReadTiText (0xA) or
    // DefaultPassword (0xB) put there.
    unsigned char RxPassword(const DataBlock& password) override {
        Log(password.data[0] == 0xA ? "password A" : "password B");
        return Take(passwordResults, static_cast<unsigned char>(0));
    }
    unsigned RxText(const char* text, bool fast) override {
        const bool reset = std::strcmp(text, drav::kResetText) == 0;
        const bool image = !reset && text == drav::RamBslImage();
        Log(std::string("text ") + (reset ? "reset" : image ? "image" : "?") + (fast ? " fast" : ""));
        return reset ? Take(resetResults, 0u) : 0u;
    }
    unsigned char LoadPc(uint32_t address) override {
        Log("load pc " + Hex(address));
        return 0;
    }
    std::string VersionString() override {
        Log("version");
        return Take(versions, std::string(kGoodVersion));
    }
    unsigned char EraseSegment(uint32_t address) override {
        Log("erase " + Hex(address));
        return address == 0xFFFF ? resetVectorErase : 0;
    }
    unsigned char RxDataBlockFast(const DataBlock& block) override {
        Log("write " + Hex(block.startAddr));
        std::vector<uint8_t> bytes(block.data, block.data + block.numberOfBytes);
        // Inverts the first byte of the stored copy while the write itself still reports success:
        // 0x03 is kept as 0xFC, and only the later CRC gives it away.
        if (flippedWrites.count(block.startAddr)) bytes[0] ^= 0xFF;
        m_written[block.startAddr] = bytes;
        return 0;
    }
    unsigned char CrcCheck(uint32_t address, uint32_t length) override {
        Log("crc " + Hex(address) + " " + std::to_string(length));
        // A refusal leaves m_crc as it was, so RxBuffer would still deliver the checksum of the
        // previous accepted request.
        if (refusedCrc.count(address)) return 7;
        std::vector<uint8_t>& bytes = m_written[address];
        // Bytes beyond the written ones count as 0xFF. After a 256-byte write, a request for 512
        // bytes covers the data and 256 bytes of 0xFF; an address never written gives 0xFF
        // throughout.
        bytes.resize(length, 0xFF);
        m_crc = drav::Crc16::Of(bytes.data(), bytes.size());
        return 0;
    }
    dataBuffer RxBuffer() override {
        Log("rx buffer");
        dataBuffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.size = 3;
        buffer.data[0] = 0x3A;
        // Low byte first: a checksum of 0x1234 goes out as 0x34, 0x12.
        buffer.data[1] = static_cast<uint8_t>(m_crc);
        buffer.data[2] = static_cast<uint8_t>(m_crc >> 8);
        return buffer;
    }

    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v));
        return text;
    }

private:
    // The entry is in calls before onCall runs, and the public methods take their answer only
    // after Log returns. A callback can therefore still change the answer to the very call it is
    // told about.
    void Log(const std::string& call) {
        calls.push_back(call);
        if (onCall) onCall(call);
        if (yieldEachCall) std::this_thread::yield();
    }
    // Uses up one scripted answer per call and gives the fallback once the queue is empty. With
    // {5, 0} the first call gets 5, the second 0, and later ones the fallback.
    template <class T>
    static T Take(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
    static DataBlock Password(uint8_t mark) {
        DataBlock block;
        std::memset(&block, 0xFF, sizeof block.data);
        block.data[0] = mark;
        block.numberOfBytes = 32;
        // 32 bytes from 0xFFE0 end exactly at 0xFFFF.
        block.startAddr = 0xFFE0;
        return block;
    }

    std::map<uint32_t, std::vector<uint8_t>> m_written;
    uint16_t m_crc = 0;
};

// Installs the scripted calls and a RAM bootloader image for one test.
class ScopedScriptedBsl {
public:
    // Keeps its own copy of the image because only a pointer to it is registered. The ScriptedBsl
    // is not copied, so it must outlive this object.
    explicit ScopedScriptedBsl(ScriptedBsl& bsl, const std::string& image = "@2500\r\n00 07 07 37\r\nq\r\n")
        : m_image(image) {
        drav::SetBslCalls(&bsl);
        drav::SetRamBslImage(&m_image);
    }
    // The destructor body runs before m_image is destroyed, so the registered pointer is withdrawn
    // while the string still exists.
    ~ScopedScriptedBsl() {
        drav::SetBslCalls(nullptr);
        drav::SetRamBslImage(nullptr);
    }

private:
    std::string m_image;
};

#endif
