// TI-TXT, the text form of memory images that the bootloader library reads
// and writes: "@ADDR" lines (hexadecimal address) open a section, lines of
// two-digit hexadecimal bytes separated by blanks fill it, "q" ends the
// text. CR before line feeds and trailing blanks are allowed.
#ifndef DRAVABP_BSL_TITEXT_H
#define DRAVABP_BSL_TITEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DravBsl.h"

namespace drav {
namespace bsl {

// Walks a text block by block. A block holds at most maxBytes (1 to 256)
// consecutive bytes of one section.
class TiTextReader {
public:
    TiTextReader() = default;
    explicit TiTextReader(std::string text) : m_text(std::move(text)) {}

    // The next block; false at the end of the data or at a fault (Failed()).
    bool Next(int maxBytes, DataBlock* block);
    // True when Next would give another block. It looks ahead from the
    // current place without copying the text, so a read loop that asks
    // before every block stays linear.
    bool HasMore() const;
    bool Failed() const { return m_failed; }

private:
    // Each reads from *pos and, when it succeeds, moves *pos past what it read.
    size_t BlanksEnd(size_t pos) const;
    bool ReadAddress(size_t* pos, uint32_t* address) const;
    bool ReadByte(size_t* pos, uint8_t* value) const;

    std::string m_text;
    size_t m_pos = 0;
    uint32_t m_address = 0;
    bool m_inSection = false;
    bool m_ended = false;
    bool m_failed = false;
};

// Every block of a text (at most maxBytes each); false when it does not
// parse or holds no data.
bool ParseTiText(const std::string& text, int maxBytes, std::vector<DataBlock>* blocks);

// The TI-TXT text of length bytes at address, 16 bytes a line.
std::string FormatTiText(uint32_t address, const std::vector<uint8_t>& bytes);

}  // namespace bsl
}  // namespace drav

#endif
