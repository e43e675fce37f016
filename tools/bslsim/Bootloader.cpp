// The simulated bootloader's memory and commands.
#include "bslsim/Bootloader.h"

#include <algorithm>
#include <cstdio>

namespace bslsim {

namespace {

// The password is the 32 bytes stored at the top of the first 64 KiB, 0xFFE0 to 0xFFFF. It is
// compared with live memory, so writing or erasing that range changes the password the next
// command 0x11 must carry.
const uint32_t kPasswordAddress = 0xFFE0;
const size_t kPasswordBytes = 32;
const size_t kDataPerReply = 61;  // 62 core bytes less the 0x3A
const uint8_t kStatusFlashFailed = 0x02;
const uint8_t kStatusLocked = 0x04;
const uint8_t kStatusPasswordWrong = 0x05;
const uint8_t kStatusUnknownCommand = 0x07;
const uint16_t kBufferSize = 260;

// Addresses arrive as three bytes, low byte first: 00 25 00 gives 0x2500.
uint32_t Address(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16; }

bool InFlash(uint32_t a) {
    return (a >= Bootloader::InfoStart && a < Bootloader::InfoEnd) ||
           (a >= Bootloader::MainStart && a < Bootloader::MainEnd);
}

}  // namespace

// CRC-16 with polynomial 0x1021, start value 0xFFFF, high bit first and no final inversion; the
// ASCII text "123456789" gives 0x29B1. An empty range returns 0xFFFF.
uint16_t MemoryCrc(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Builds TI-TXT text for 3328 bytes, 0x2500 to 0x31FF. The first four bytes are what command 0x19
// reports once the image is in memory; the rest follow a fixed pattern, e.g. byte 4 is 4 * 37 + 11
// = 0x9F. As 3328 is a multiple of 16, the last row ends with a line break and the closing q
// stands on its own line.
std::string SyntheticRamBslImage() {
    std::string text = "@2500\r\n";
    const int size = 3328;
    for (int i = 0; i < size; ++i) {
        static const uint8_t kVersion[4] = {0x00, 0x07, 0x07, 0x37};
        const unsigned value = i < 4 ? kVersion[i] : static_cast<unsigned>((i * 37 + 11) & 0xFF);
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", value);
        text += byte;
        text += (i % 16 == 15) ? "\r\n" : " ";
    }
    return text + "q";
}

// Packs as many one-byte sections as fit into maxBytes, at addresses 0, 1, 2 and so on, and
// returns their number through sections.
std::string OneByteSectionsText(size_t maxBytes, size_t* sections) {
    std::string text;
    text.reserve(maxBytes);
    *sections = 0;
    char section[24];
    for (;;) {
        const int n = std::snprintf(section, sizeof section, "@%X\n%02X\n", static_cast<unsigned>(*sections),
                                    static_cast<unsigned>(*sections * 7 & 0xFF));
        // The 2 reserves room for the closing "q\n".
        if (text.size() + static_cast<size_t>(n) + 2 > maxBytes) break;
        text.append(section, static_cast<size_t>(n));
        ++*sections;
    }
    return text + "q\n";
}

// RAM starts as zeros and flash as 0xFF, so a new device's password is 32 bytes of 0xFF.
Bootloader::Bootloader() : m_memory(MemorySize, 0x00) { EraseAll(); }

void Bootloader::EraseAll() {
    std::fill(m_memory.begin() + InfoStart, m_memory.begin() + InfoEnd, 0xFF);
    std::fill(m_memory.begin() + MainStart, m_memory.end(), 0xFF);
}

// Sets memory directly, without the flash rule of Write, so it can also turn 0 bits into 1. Bytes
// beyond the end of memory are dropped.
void Bootloader::Load(uint32_t address, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size() && address + i < MemorySize; ++i) m_memory[address + i] = bytes[i];
}

void Bootloader::EnterRom() {
    m_mode = BslMode::Rom;
    m_ramPending = false;
    m_unlocked = false;
    ++m_session;
}

void Bootloader::Leave(BslMode mode) {
    m_mode = mode;
    m_unlocked = false;
    ++m_session;
}

bool Bootloader::Open() {
    // Failed attempts count too, so absentAtOpens refers to attempts, not to successful opens.
    ++opens;
    if (m_unplugged || m_mode == BslMode::Application || faults.absentAtOpens.count(opens)) return false;
    // A jump to the RAM bootloader takes effect only here, at the next successful open. The new
    // bootloader starts locked, so the password has to be sent again.
    if (m_ramPending) {
        m_ramPending = false;
        m_mode = BslMode::Ram;
        m_unlocked = false;
    }
    return true;
}

void Bootloader::Write(uint32_t address, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        // A write running past the end keeps the bytes already stored and returns before the
        // watchdog check.
        if (a >= MemorySize) return;
        uint8_t value = data[i];
        if (static_cast<int64_t>(a) == faults.flipByteAt) value = static_cast<uint8_t>(~value);
        // Programming flash can only clear bits: 0xF0 written over 0x3C leaves 0x30. A segment
        // must be erased first to take arbitrary data. Addresses outside flash and RAM are
        // ignored.
        if (InFlash(a))
            m_memory[a] &= value;
        else if (a >= RamStart && a < RamEnd)
            m_memory[a] = value;
    }
    // 04 A5 into the watchdog register restarts the device.
    if (address <= WatchdogRegister && address + size >= WatchdogRegister + 2 &&
        data[WatchdogRegister - address] == 0x04 && data[WatchdogRegister - address + 1] == 0xA5)
        Leave(BslMode::Application);
}

void Bootloader::EraseSegment(uint32_t address) {
    uint32_t start, size;
    if (address >= InfoStart && address < InfoEnd) {
        size = 128;
    } else if (address >= MainStart && address < MainEnd) {
        size = 512;
    } else {
        return;
    }
    // Both sizes are powers of two, so the mask rounds down to the segment start: 0xFFFF with size
    // 512 gives 0xFE00.
    start = address & ~(size - 1);
    std::fill(m_memory.begin() + start, m_memory.begin() + start + size, 0xFF);
}

// Splits data into replies that each begin with 0x3A: 260 bytes become four replies of 61 data
// bytes and one of 16. Empty data gives no reply.
std::vector<Bytes> Bootloader::DataReplies(const Bytes& data) const {
    std::vector<Bytes> replies;
    for (size_t at = 0; at < data.size(); at += kDataPerReply) {
        Bytes reply{0x3A};
        const size_t n = std::min(kDataPerReply, data.size() - at);
        reply.insert(reply.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        replies.push_back(reply);
    }
    return replies;
}

// Handles one command, given without its outer framing. The password is dealt with first because
// both bootloaders accept it; after that the ROM knows only 0x1B and 0x17, and the RAM bootloader
// the full set in RamCommand.
std::vector<Bytes> Bootloader::Feed(const uint8_t* core, size_t size) {
    if (m_unplugged || m_mode == BslMode::Application || size == 0) return {};
    const uint8_t command = core[0];
    commands.push_back(command);
    if (command == 0x11) {
        // The length is tested first so that the comparison never reads beyond a short command.
        const bool right = size == 1 + kPasswordBytes && !faults.refusePasswords &&
                           std::equal(core + 1, core + 1 + kPasswordBytes, m_memory.begin() + kPasswordAddress);
        if (!right) {
            // A wrong password costs all flash contents, the stored password included, so 32 bytes
            // of 0xFF unlock the device afterwards.
            EraseAll();
            ++massErases;
            m_unlocked = false;
            return {Message(kStatusPasswordWrong)};
        }
        m_unlocked = true;
        return {Message(0)};
    }
    // Apart from these four, commands need a 3-byte address behind the command byte.
    if (size < 4 && command != 0x13 && command != 0x15 && command != 0x19 && command != 0x1A)
        return {Message(kStatusUnknownCommand)};
    const uint32_t address = size >= 4 ? Address(core + 1) : 0;
    if (m_mode == BslMode::Rom) {
        if (command != 0x1B && command != 0x17) return {Message(kStatusUnknownCommand)};
        // The ROM answers neither 0x1B nor 0x17, locked or not, so a sender cannot tell from
        // silence whether a write was taken.
        if (!m_unlocked) return {};
        if (command == 0x1B) {
            Write(address, core + 4, size - 4);
        } else if (address == RamBslStart) {
            m_ramPending = true;
            ++m_session;  // the ROM bootloader's USB session ends
        } else {
            Leave(BslMode::Application);
        }
        return {};
    }
    // While locked, the two commands that have no reply stay silent and the others report the
    // lock.
    if (!m_unlocked) return command == 0x1B || command == 0x17 ? std::vector<Bytes>{} : std::vector<Bytes>{Message(kStatusLocked)};
    return RamCommand(command, address, core + 4, size >= 4 ? size - 4 : 0);
}

std::vector<Bytes> Bootloader::RamCommand(uint8_t command, uint32_t address, const uint8_t* rest, size_t restSize) {
    switch (command) {
    case 0x10:
        Write(address, rest, restSize);
        return {Message(0)};
    case 0x1B:
        Write(address, rest, restSize);
        // The write that reaches the limit is still stored; with a limit of 3 the device vanishes
        // after the third. A negative limit turns this off.
        if (faults.unplugAfterFastWrites >= 0 && ++m_fastWrites >= faults.unplugAfterFastWrites) m_unplugged = true;
        return {};
    case 0x12:
        // Matches any address in the segment 0xFE00 to 0xFFFF, which also holds the password.
        if (faults.failEraseOfResetVector && (address & ~0x1FFu) == (0xFFFFu & ~0x1FFu))
            return {Message(kStatusFlashFailed)};
        EraseSegment(address);
        return {Message(0)};
    case 0x13:
        m_infoLocked = !m_infoLocked;
        return {Message(0)};
    case 0x15:
        // Unlike EraseAll, this leaves the information memory as it was.
        std::fill(m_memory.begin() + MainStart, m_memory.end(), 0xFF);
        return {Message(0)};
    case 0x16: {
        if (faults.refuseCrc || restSize < 2) return {Message(kStatusUnknownCommand)};
        // The length is low byte first, as is the CRC in the reply: 00 02 means 512 bytes.
        const uint32_t length = rest[0] | rest[1] << 8;
        if (address + length > MemorySize) return {Message(kStatusUnknownCommand)};
        const uint16_t crc = MemoryCrc(m_memory.data() + address, length);
        return {Bytes{0x3A, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}};
    }
    case 0x17:
        // Load PC at its own start restarts the RAM bootloader.
        if (address == RamBslStart) {
            m_ramPending = true;
            ++m_session;
        } else {
            Leave(BslMode::Application);
        }
        return {};
    case 0x18: {
        if (restSize < 2) return {Message(kStatusUnknownCommand)};
        const uint32_t length = rest[0] | rest[1] << 8;
        if (address + length > MemorySize) return {Message(kStatusUnknownCommand)};
        return DataReplies(Bytes(m_memory.begin() + address, m_memory.begin() + address + length));
    }
    case 0x19: {
        if (faults.versionUnanswered) return {Message(kStatusUnknownCommand)};
        // Read from memory, so the answer depends on the image that was loaded there.
        Bytes version(m_memory.begin() + 0x2500, m_memory.begin() + 0x2504);
        if (faults.wrongVersion) version[3] = 0x38;
        return {Bytes{0x3A, version[0], version[1], version[2], version[3]}};
    }
    case 0x1A:
        // 260 is 0x0104, sent as 04 01.
        return {Bytes{0x3A, static_cast<uint8_t>(kBufferSize), static_cast<uint8_t>(kBufferSize >> 8)}};
    default:
        return {Message(kStatusUnknownCommand)};
    }
}

}  // namespace bslsim
