// The download's bootloader calls on the library's own BSL_ functions.
#include "dravabp/firmware/BslCalls.h"

#include <vector>

namespace drav {

namespace {

// The BSL_ functions take writable texts they never change.
std::vector<char> Writable(const char* text) {
    // A null text becomes an empty string, so the copy below always has at least its terminator.
    std::string s(text ? text : "");
    // The range ends one past size(), so the terminating zero is copied too: "q" gives two chars.
    // Without it a library function reading to the zero would run off the end.
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

// Holds no state of its own. Text arguments go through Writable, whose copy lives until the
// library call has returned.
class LibraryBslCalls : public BslCalls {
public:
    void SetFamily(unsigned family) override { BSL_setFamily(family); }
    void SetCom(unsigned com) override { BSL_setCom(com); }
    int Initialize(const char* deviceString) override {
        std::vector<char> text = Writable(deviceString);
        return BSL_initialize_BSL(reinterpret_cast<unsigned char*>(text.data()));
    }
    void Close() override { BSL_close_BSL(); }
    DataBlock ReadTiText(const char* text, int bytes) override {
        std::vector<char> copy = Writable(text);
        return BSL_readTI_Text(copy.data(), bytes);
    }
    DataBlock DefaultPassword() override { return BSL_getDefaultPass(); }
    unsigned char RxPassword(const DataBlock& password) override { return BSL_RX_Password(password); }
    unsigned RxText(const char* text, bool fast) override {
        std::vector<char> copy = Writable(text);
        return BSL_RX_TXT(copy.data(), fast ? 1 : 0);
    }
    unsigned char LoadPc(uint32_t address) override { return BSL_LoadPC(address); }
    std::string VersionString() override {
        const unsigned char* text = BSL_TX_BSL_Version_String();
        // A null result becomes "ERROR", the text StartBsl tests for, because a std::string must
        // not be built from a null pointer.
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string("ERROR");
    }
    unsigned char EraseSegment(uint32_t address) override { return BSL_eraseSegment(address); }
    unsigned char RxDataBlockFast(const DataBlock& block) override { return BSL_RX_DataBlock_Fast(block); }
    unsigned char CrcCheck(uint32_t address, uint32_t length) override { return BSL_CRC_Check(address, length); }
    dataBuffer RxBuffer() override { return BSL_get_RX_Buffer(); }
};

// Not owned: whoever installs a table must keep it alive until SetBslCalls replaces it.
BslCalls* g_installed = nullptr;

}  // namespace

BslCalls& CurrentBslCalls() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static LibraryBslCalls library;
    return g_installed ? *g_installed : library;
}

void SetBslCalls(BslCalls* calls) { g_installed = calls; }

}  // namespace drav
