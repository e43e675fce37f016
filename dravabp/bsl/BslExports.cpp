// The BSL_ exports: the host side of the MSP430 USB bootloader on the
// library's own protocol code (UsbBsl) and TI-TXT reader.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DravBsl.h"
#include "dravabp/bsl/BslAddress.h"
#include "dravabp/bsl/TiText.h"
#include "dravabp/bsl/UsbBsl.h"
#include "dravabp/common/Crc16.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/platform/BinaryFile.h"
#include "dravabp/platform/DeviceNotification.h"
#include "dravabp/platform/HidPort.h"

using namespace drav;
using namespace drav::bsl;

namespace drav {
namespace {

// Lets a host program, read back and check the memory of an MSP430 through its USB bootloader. One
// shared state holds the chosen family and transport, the device, the TI-TXT file being read and
// the version string. A host normally initializes with a device string, sends the password and
// then transfers blocks or whole texts. The exports build the command bytes and leave transport
// and replies to UsbBsl, while file data passes through TiTextReader on its way to the device and
// FormatTiText on its way back.
const unsigned kFamilyF5xx = 3;
const unsigned kComUsbHid = 2;
const uint32_t kPasswordAddress = 0xFFE0;
// Data bytes that fit one report after the command code and address.
const size_t kChunkBytes = kMaxCore - 4;
// Largest memory read per command (a DataBlock's worth).
const uint32_t kReadChunk = 256;
// The largest length that the two length bytes of LengthCommand can carry.
const uint32_t kMaxCrcLength = 0xFFFF;
// HID interfaces BSL_NumOfUSBDevices looks at.
const int kInterfacesSearched = 128;
// 16 MiB, tested before memory for the text is allocated.
const size_t kMaxTextFile = 16u << 20;
const char* const kVersionError = "ERROR";

// The initial family and transport are the pair BSL_initialize_BSL accepts, so a host may skip
// both setters. The version buffer lives here because its address is handed to the host and must
// outlast the call.
struct BslState {
    unsigned family = kFamilyF5xx;
    unsigned com = kComUsbHid;
    UsbBsl device;
    TiTextReader file;
    bool fileOpen = false;
    char version[48] = {};
};

// Created on first use and then shared by all the exports, so there is one device and one open
// text file at a time.
BslState& State() {
    static BslState state;
    return state;
}

// "PID=0x200,VID=0x2047,DEVICEINDEX=0": keys in any case, hexadecimal ids.
bool ParseDeviceString(const char* text, uint16_t* vid, uint16_t* pid, int* index) {
    // Outputs may already be partly written when this returns false, so callers must not use them
    // then.
    if (!text) return false;
    bool haveVid = false, havePid = false;
    *index = 0;
    std::string s(text);
    size_t start = 0;
    // After the last item start becomes size + 1, which ends the loop. Empty items, as from a
    // trailing comma, are skipped.
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (value.empty()) return false;
        char* stop = nullptr;
        // Base 16 takes an optional 0x, so 0x2047 and 2047 mean the same id, while the index is
        // decimal. The stop check refuses trailing characters.
        unsigned long number = std::strtoul(value.c_str(), &stop, key == "DEVICEINDEX" ? 10 : 16);
        if (*stop != '\0' || number > 0xFFFF) return false;
        if (key == "VID") {
            *vid = static_cast<uint16_t>(number);
            haveVid = true;
        } else if (key == "PID") {
            *pid = static_cast<uint16_t>(number);
            havePid = true;
        } else if (key == "DEVICEINDEX") {
            *index = static_cast<int>(number);
        } else {
            return false;
        }
    }
    // The index may be left out and is then 0; both ids are required.
    return haveVid && havePid;
}

bool ReadTextFile(const char* fileName, std::string* text) {
    if (!fileName) return false;
    platform::FileHandle file = platform::OpenForReading(fileName);
    if (!file) return false;
    int64_t size = platform::FileSize(file.get());
    // The negative case is tested first, since the cast would turn it into a huge size.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxTextFile) return false;
    text->assign(static_cast<size_t>(size), '\0');
    // A short read is a failure. An empty file succeeds here with an empty text, in which the
    // parser then finds no data.
    return std::fread(&(*text)[0], 1, text->size(), file.get()) == text->size();
}

// A block with zero bytes is how the reading exports say that there is no data.
DataBlock EmptyBlock() {
    DataBlock block;
    std::memset(&block, 0, sizeof block);
    return block;
}

bool UsableBlock(const DataBlock& block) {
    return block.numberOfBytes >= 1 && block.numberOfBytes <= sizeof block.data &&
           InAddressSpace(block.startAddr, block.numberOfBytes);
}

// Sends a block in pieces that fit a report; with replies each piece's
// status counts.
unsigned char SendBlock(const DataBlock& block, bool fast) {
    if (!UsableBlock(block)) return BSL_BAD_ARGUMENT;
    UsbBsl& device = State().device;
    // Each piece carries its own address, startAddr plus the bytes already sent, so the pieces do
    // not depend on one another.
    for (size_t at = 0; at < block.numberOfBytes; at += kChunkBytes) {
        const size_t n = std::min<size_t>(kChunkBytes, block.numberOfBytes - at);
        std::vector<uint8_t> core =
            AddressedCommand(fast ? CmdRxDataBlockFast : CmdRxDataBlock, block.startAddr + static_cast<uint32_t>(at));
        core.resize(4 + n);
        std::memcpy(core.data() + 4, block.data + at, n);
        // The fast form only sends, so a refusal by the bootloader does not show up here. In both
        // forms the first error ends the block, with earlier pieces already sent.
        unsigned char result = fast ? device.Send(core) : device.Exchange(core);
        if (result != 0) return result;
    }
    return 0;
}

// The whole text is parsed before anything is sent.
unsigned SendText(const std::string& text, bool fast) {
    // Tested before parsing, so a closed device is reported even when the text is bad as well.
    if (!State().device.IsOpen()) return BSL_NOT_OPEN;
    std::vector<DataBlock> blocks;
    // Blocks hold at most 256 bytes. A text without any data bytes also fails here.
    if (!ParseTiText(text, 256, &blocks)) return BSL_FILE_FAILED;
    for (const DataBlock& block : blocks) {
        unsigned char result = SendBlock(block, fast);
        if (result != 0) return result;
    }
    return 0;
}

// Appends the length after the command and address, low byte first: 256 becomes 00 01.
std::vector<uint8_t> LengthCommand(uint8_t command, uint32_t address, uint32_t length) {
    std::vector<uint8_t> core = AddressedCommand(command, address);
    core.resize(6);
    core[4] = static_cast<uint8_t>(length);
    core[5] = static_cast<uint8_t>(length >> 8);
    return core;
}

unsigned char SimpleCommand(uint8_t command) { return State().device.Exchange({command}); }

// The bootloader's CRC of length bytes at address.
unsigned char DeviceCrc(uint32_t address, uint32_t length, uint16_t* crc) {
    if (length == 0 || length > kMaxCrcLength || !InAddressSpace(address, length)) return BSL_BAD_ARGUMENT;
    std::vector<uint8_t> data;
    unsigned char result = State().device.ExchangeData(LengthCommand(CmdCrcCheck, address, length), 2, &data);
    if (result == 0) *crc = static_cast<uint16_t>(data[0] | data[1] << 8);
    return result;
}

}  // namespace
}  // namespace drav

extern "C" {

DRAVABP_API void DRAVABP_CALL BSL_setFamily(unsigned int family) {
    // The comma expression stores the value and then yields 0, giving the lambda an int to return.
    // The value is not judged until BSL_initialize_BSL compares it.
    GuardExport(0, [family] { return State().family = family, 0; });
}

DRAVABP_API void DRAVABP_CALL BSL_setCom(unsigned int com) {
    GuardExport(0, [com] { return State().com = com, 0; });
}

// Returns 0 on success and 1 on failure, the reverse of the bool from Open.
DRAVABP_API int DRAVABP_CALL BSL_initialize_BSL(unsigned char* deviceString) {
    return GuardExport(1, [deviceString] {
        BslState& state = State();
        // Closing comes first, so a call that fails also ends the previous connection.
        state.device.Close();
        uint16_t vid = 0, pid = 0;
        int index = 0;
        if (state.family != kFamilyF5xx || state.com != kComUsbHid ||
            !ParseDeviceString(reinterpret_cast<const char*>(deviceString), &vid, &pid, &index))
            return 1;
        return state.device.Open(vid, pid, index) ? 0 : 1;
    });
}

// Ends only the device connection; family, transport and the open text file stay as they are.
DRAVABP_API void DRAVABP_CALL BSL_close_BSL(void) {
    GuardExport(0, [] { return State().device.Close(), 0; });
}

DRAVABP_API void DRAVABP_CALL BSL_SetVerbose(unsigned int verbose) {
    GuardExport(0, [verbose] { return State().device.SetVerbose(verbose != 0), 0; });
}

DRAVABP_API DataBlock DRAVABP_CALL BSL_readTI_Text(char* text, int bytes) {
    return GuardExport(EmptyBlock(), [text, bytes] {
        DataBlock block = EmptyBlock();
        if (!text) return block;
        // Each call starts a new reader, so the same text gives its first block every time.
        // Reading on from block to block needs the file functions.
        TiTextReader reader(text);
        reader.Next(bytes, &block);
        return block;
    });
}

DRAVABP_API DataBlock DRAVABP_CALL BSL_getDefaultPass(void) {
    return GuardExport(EmptyBlock(), [] {
        DataBlock block = EmptyBlock();
        std::memset(block.data, 0xFF, kPasswordBytes);
        block.numberOfBytes = kPasswordBytes;
        block.startAddr = kPasswordAddress;
        return block;
    });
}

DRAVABP_API int DRAVABP_CALL BSL_openTI_TextForRead(char* fileName) {
    return GuardExport(static_cast<int>(BSL_FILE_FAILED), [fileName] {
        BslState& state = State();
        // Cleared first, so a failed open does not leave the previous file readable.
        state.fileOpen = false;
        std::string text;
        if (!ReadTextFile(fileName, &text)) return static_cast<int>(BSL_FILE_FAILED);
        // The whole text is held in memory, and later reads do not go back to the disk.
        state.file = TiTextReader(std::move(text));
        state.fileOpen = true;
        return 0;
    });
}

DRAVABP_API DataBlock DRAVABP_CALL BSL_readTI_TextFile(int bytes) {
    return GuardExport(EmptyBlock(), [bytes] {
        DataBlock block = EmptyBlock();
        // Reading continues where the last call stopped. No open file, the end of the data and a
        // syntax error all give the same empty block.
        if (State().fileOpen) State().file.Next(bytes, &block);
        return block;
    });
}

DRAVABP_API int DRAVABP_CALL BSL_moreDataToRead_TextFile(void) {
    return GuardExport(0, [] { return State().fileOpen && State().file.HasMore() ? 1 : 0; });
}

DRAVABP_API void DRAVABP_CALL BSL_closeTI_Text(void) {
    GuardExport(0, [] {
        // Assigning an empty reader drops the loaded text as well as the position.
        State().file = TiTextReader();
        State().fileOpen = false;
        return 0;
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_Password(DataBlock password) {
    return GuardExport(static_cast<unsigned char>(BSL_BAD_ARGUMENT), [&password]() -> unsigned char {
        if (password.numberOfBytes != static_cast<uint32_t>(kPasswordBytes)) return BSL_BAD_ARGUMENT;
        // The fill value matters only for the first byte, the command code; the password
        // overwrites the rest.
        std::vector<uint8_t> core(1 + kPasswordBytes, CmdRxPassword);
        std::memcpy(core.data() + 1, password.data, kPasswordBytes);
        return State().device.Exchange(core);
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_DataBlock(DataBlock block) {
    return GuardExport(static_cast<unsigned char>(BSL_BAD_ARGUMENT), [&block] { return SendBlock(block, false); });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_DataBlock_Fast(DataBlock block) {
    return GuardExport(static_cast<unsigned char>(BSL_BAD_ARGUMENT), [&block] { return SendBlock(block, true); });
}

DRAVABP_API unsigned int DRAVABP_CALL BSL_RX_TXT(char* text, unsigned char fast) {
    return GuardExport(static_cast<unsigned>(BSL_FILE_FAILED), [text, fast] {
        // A null text is a bad argument, while a malformed one is reported as a failed file.
        return text ? SendText(text, fast != 0) : static_cast<unsigned>(BSL_BAD_ARGUMENT);
    });
}

DRAVABP_API unsigned int DRAVABP_CALL BSL_RX_TXT_File(char* fileName, unsigned char fast) {
    return GuardExport(static_cast<unsigned>(BSL_FILE_FAILED), [fileName, fast] {
        std::string text;
        // The file is read before the device is looked at, so an unreadable file is reported even
        // with no device open.
        if (!ReadTextFile(fileName, &text)) return static_cast<unsigned>(BSL_FILE_FAILED);
        return SendText(text, fast != 0);
    });
}

DRAVABP_API unsigned int DRAVABP_CALL BSL_TX_TXT_File(char* fileName, unsigned int address, unsigned int length) {
    return GuardExport(static_cast<unsigned>(BSL_FILE_FAILED), [fileName, address, length]() -> unsigned {
        if (!fileName || length == 0 || !InAddressSpace(address, length)) return BSL_BAD_ARGUMENT;
        std::vector<uint8_t> memory;
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = std::min(kReadChunk, length - done);
            std::vector<uint8_t> data;
            unsigned char result = State().device.ExchangeData(LengthCommand(CmdTxDataBlock, address + done, n), n, &data);
            if (result != 0) return result;
            memory.insert(memory.end(), data.begin(), data.end());
            done += n;
        }
        const std::string text = FormatTiText(address, memory);
        platform::FileHandle file = platform::OpenForWriting(fileName);
        if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return BSL_FILE_FAILED;
        return std::fflush(file.get()) == 0 ? 0u : static_cast<unsigned>(BSL_FILE_FAILED);
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_LoadPC(uint32_t address) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [address]() -> unsigned char {
        if (!InAddressSpace(address, 0)) return BSL_BAD_ARGUMENT;
        return State().device.Send(AddressedCommand(CmdLoadPc, address));
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseSegment(uint32_t address) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [address]() -> unsigned char {
        if (!InAddressSpace(address, 0)) return BSL_BAD_ARGUMENT;
        return State().device.Exchange(AddressedCommand(CmdEraseSegment, address));
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseMainOrInfo(uint32_t) { return BSL_NOT_SERVED; }

DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseCheck(uint32_t address, uint32_t length) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [address, length]() -> unsigned char {
        uint16_t crc = 0;
        // This also refuses lengths above 0xFFFF, which bounds the loop below.
        unsigned char result = DeviceCrc(address, length, &crc);
        if (result != 0) return result;
        Crc16 erased;
        erased.Reset(0xFFFF);
        // The host computes the CRC of the same number of 0xFF bytes and compares, so the memory
        // itself need not be transferred.
        for (uint32_t i = 0; i < length; ++i) erased.Update(0xFF);
        return crc == erased.Value() ? 0 : BSL_NOT_ERASED;
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_setMemOffset(uint32_t) { return BSL_NOT_SERVED; }

DRAVABP_API unsigned char DRAVABP_CALL BSL_CRC_Check(uint32_t address, uint32_t length) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [address, length] {
        uint16_t crc = 0;
        // Only the status is returned; the CRC value stays in the local variable.
        return DeviceCrc(address, length, &crc);
    });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_massErase(void) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [] { return SimpleCommand(CmdMassErase); });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_toggleInfo(void) {
    return GuardExport(static_cast<unsigned char>(BSL_TRANSPORT_FAILED), [] { return SimpleCommand(CmdToggleInfo); });
}

DRAVABP_API unsigned char DRAVABP_CALL BSL_changeBaudRate(unsigned int) { return BSL_NOT_SERVED; }

DRAVABP_API int DRAVABP_CALL BSL_TX_BufferSize(void) {
    return GuardExport(-1, [] {
        std::vector<uint8_t> data;
        // -1 cannot be mistaken for a size, because two bytes give at most 65535.
        if (State().device.ExchangeData({CmdTxBufferSize}, 2, &data) != 0) return -1;
        return data[0] | data[1] << 8;
    });
}

DRAVABP_API unsigned char* DRAVABP_CALL BSL_TX_BSL_Version_String(void) {
    BslState& state = State();
    // Written first, so any failure below leaves this text in place. The full version line takes
    // 36 characters and a terminator, which fits the 48 bytes.
    std::snprintf(state.version, sizeof state.version, "%s", kVersionError);
    GuardExport(0, [&state] {
        std::vector<uint8_t> v;
        if (state.device.ExchangeData({CmdTxBslVersion}, 4, &v) == 0)
            std::snprintf(state.version, sizeof state.version, "Vendor:[%02X],CI:[%02X],API:[%02X],PI:[%02X]", v[0],
                          v[1], v[2], v[3]);
        return 0;
    });
    // The host gets the shared buffer itself: it must not free it, and the next call overwrites
    // it.
    return reinterpret_cast<unsigned char*>(state.version);
}

DRAVABP_API dataBuffer DRAVABP_CALL BSL_get_RX_Buffer(void) {
    dataBuffer empty;
    std::memset(&empty, 0, sizeof empty);
    return GuardExport(empty, [&empty] {
        dataBuffer buffer = empty;
        const std::vector<uint8_t>& reply = State().device.LastReply();
        buffer.size = static_cast<uint32_t>(std::min(reply.size(), sizeof buffer.data));
        if (buffer.size) std::memcpy(buffer.data, reply.data(), buffer.size);
        return buffer;
    });
}

DRAVABP_API int DRAVABP_CALL BSL_NumOfUSBDevices(unsigned short vid, unsigned short pid) {
    // Does not use the shared state, so it works before a device is initialized.
    return GuardExport(0, [vid, pid] { return platform::CountHidDevices(vid, pid, kInterfacesSearched); });
}

DRAVABP_API int DRAVABP_CALL BSL_RegisterUSBDeviceNotification(void* window) {
    // The bool is turned into 0 for success and 1 for failure.
    return GuardExport(1, [window] { return platform::RegisterHidNotification(window) ? 0 : 1; });
}

DRAVABP_API int DRAVABP_CALL BSL_UnRegisterUSBDeviceNotification(void) {
    return GuardExport(1, [] { return platform::UnregisterHidNotification() ? 0 : 1; });
}

}  // extern "C"
