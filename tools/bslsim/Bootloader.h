// Simulated MSP430 USB bootloader of the recorder: a memory image with
// flash, RAM and the watchdog register, answering the bootloader's commands
// as the ROM bootloader (password, fast write, load PC only) and, after load
// PC at 0x2504 and a re-open, as the RAM bootloader loaded at 0x2500.
// Transport-agnostic: it takes command bytes and gives reply bytes.
#ifndef BSLSIM_BOOTLOADER_H
#define BSLSIM_BOOTLOADER_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace bslsim {

using Bytes = std::vector<uint8_t>;

enum class BslMode {
    Rom,          // the ROM bootloader
    Ram,          // the RAM bootloader, started by load PC at 0x2504
    Application,  // left the bootloader: the recorder runs its firmware
};

// Faults on demand.
struct BslFaults {
    std::set<int> absentAtOpens;    // 1-based numbers of opens that find no device
    bool refusePasswords = false;   // every password is wrong (and erases)
    bool wrongVersion = false;      // the RAM bootloader reports 00.07.07.38
    bool versionUnanswered = false; // the version request gets an unknown-command reply
    bool refuseCrc = false;         // CRC requests are refused
    int64_t flipByteAt = -1;        // the byte written at this address is inverted
    bool failEraseOfResetVector = false;  // erasing the segment of 0xFFFF fails
    int unplugAfterFastWrites = -1; // gone after this many fast writes
};

class Bootloader {
public:
    static constexpr uint32_t MemorySize = 0x30000;
    static constexpr uint32_t InfoStart = 0x1800, InfoEnd = 0x1A00;    // 128-byte segments
    static constexpr uint32_t RamStart = 0x2400, RamEnd = 0x4400;
    static constexpr uint32_t MainStart = 0x4400, MainEnd = 0x30000;   // 512-byte segments
    static constexpr uint32_t RamBslStart = 0x2504;
    static constexpr uint32_t WatchdogRegister = 0x0120;

    Bootloader();

    // An open of the device: false when it is absent (unplugged, a fault, or
    // not in a bootloader). A successful open after load PC starts the RAM
    // bootloader.
    bool Open();
    // Takes one command's bytes; the replies' bytes (each one report).
    std::vector<Bytes> Feed(const uint8_t* core, size_t size);

    // Back into the ROM bootloader, locked (the recorder was sent there).
    void EnterRom();
    bool InBootloader() const { return m_mode != BslMode::Application; }
    BslMode Mode() const { return m_mode; }
    bool Unplugged() const { return m_unplugged; }
    // Number of the device's USB session; it changes when the device leaves
    // or restarts, which ends every open handle.
    int Session() const { return m_session; }

    // Memory: programming ANDs into flash, as real flash does.
    uint8_t At(uint32_t address) const { return m_memory[address]; }
    void Load(uint32_t address, const Bytes& bytes);
    void EraseAll();
    bool Unlocked() const { return m_unlocked; }

    BslFaults faults;
    int opens = 0;
    std::vector<uint8_t> commands;   // command codes in arrival order
    int massErases = 0;              // erases caused by a wrong password

private:
    void Write(uint32_t address, const uint8_t* data, size_t size);
    void EraseSegment(uint32_t address);
    Bytes Message(uint8_t status) const { return {0x3B, status}; }
    std::vector<Bytes> DataReplies(const Bytes& data) const;
    std::vector<Bytes> RamCommand(uint8_t command, uint32_t address, const uint8_t* rest, size_t restSize);
    void Leave(BslMode mode);

    std::vector<uint8_t> m_memory;
    BslMode m_mode = BslMode::Rom;
    bool m_ramPending = false;
    bool m_unlocked = false;
    bool m_unplugged = false;
    bool m_infoLocked = true;
    int m_session = 1;
    int m_fastWrites = 0;
};

// The CRC the bootloader forms: CRC-16/CCITT-FALSE.
uint16_t MemoryCrc(const uint8_t* data, size_t size);

// A RAM bootloader image of the real one's shape: TI-TXT of one section of
// 3,328 bytes at 0x2500 starting 00 07 07 37, 16 bytes a line.
std::string SyntheticRamBslImage();

// A TI-TXT text of sections of one byte each ("@ADDR", a line feed, the
// byte, a line feed) at addresses counting up from 0, as many as fit in
// maxBytes with the closing "q"; *sections receives their number.
std::string OneByteSectionsText(size_t maxBytes, size_t* sections);

}  // namespace bslsim

#endif
