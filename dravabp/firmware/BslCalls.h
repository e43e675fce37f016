// The bootloader library calls the firmware download makes, as one table so
// that tests can put a scripted bootloader in place of the library's own.
#ifndef DRAVABP_FIRMWARE_BSLCALLS_H
#define DRAVABP_FIRMWARE_BSLCALLS_H

#include <cstdint>
#include <string>

#include "DravBsl.h"

namespace drav {

class BslCalls {
public:
    virtual ~BslCalls() = default;
    virtual void SetFamily(unsigned family) = 0;
    virtual void SetCom(unsigned com) = 0;
    // 1: no such device; anything else: opened.
    virtual int Initialize(const char* deviceString) = 0;
    virtual void Close() = 0;
    virtual DataBlock ReadTiText(const char* text, int bytes) = 0;
    virtual DataBlock DefaultPassword() = 0;
    // 0: accepted.
    virtual unsigned char RxPassword(const DataBlock& password) = 0;
    // 0: every block sent.
    virtual unsigned RxText(const char* text, bool fast) = 0;
    virtual unsigned char LoadPc(uint32_t address) = 0;
    // The version text, "ERROR" when it could not be read.
    virtual std::string VersionString() = 0;
    // 0: erased.
    virtual unsigned char EraseSegment(uint32_t address) = 0;
    virtual unsigned char RxDataBlockFast(const DataBlock& block) = 0;
    // 0: the CRC is in the reply buffer.
    virtual unsigned char CrcCheck(uint32_t address, uint32_t length) = 0;
    virtual dataBuffer RxBuffer() = 0;
};

// The calls in force: the library's own BSL_ functions unless a test
// installed others.
BslCalls& CurrentBslCalls();
// nullptr puts the library's own back. Not thread-safe: tests call it while
// no library call runs.
void SetBslCalls(BslCalls* calls);

}  // namespace drav

#endif
