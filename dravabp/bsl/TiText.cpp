// TI-TXT parsing and formatting.
#include "dravabp/bsl/TiText.h"
#include "dravabp/bsl/BslAddress.h"

#include <cstdio>
#include <cstring>

namespace drav {
namespace bsl {

namespace {

// Also replaces a requested block size outside 1 to 256.
const int kMaxBlockBytes = 256;

// Gives -1 for any other character, which callers must test before shifting the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t TiTextReader::BlanksEnd(size_t pos) const {
    while (pos < m_text.size() && IsBlank(m_text[pos])) ++pos;
    return pos;
}

// "@" and up to six hexadecimal digits, ended by a blank or the text's end.
bool TiTextReader::ReadAddress(size_t* pos, uint32_t* address) const {
    size_t at = *pos + 1;
    uint32_t value = 0;
    int digits = 0;
    for (; at < m_text.size() && !IsBlank(m_text[at]); ++at, ++digits) {
        int d = HexDigit(m_text[at]);
        if (d < 0 || digits >= 6) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    if (digits == 0) return false;
    *address = value;
    *pos = at;
    return true;
}

// Two hexadecimal digits ended by a blank or the text's end.
bool TiTextReader::ReadByte(size_t* pos, uint8_t* value) const {
    const size_t at = *pos;
    if (at + 2 > m_text.size()) return false;
    int high = HexDigit(m_text[at]);
    int low = HexDigit(m_text[at + 1]);
    if (high < 0 || low < 0) return false;
    if (at + 2 < m_text.size() && !IsBlank(m_text[at + 2])) return false;
    *pos = at + 2;
    *value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

bool TiTextReader::Next(int maxBytes, DataBlock* block) {
    std::memset(block, 0, sizeof *block);
    if (maxBytes < 1 || maxBytes > kMaxBlockBytes) maxBytes = kMaxBlockBytes;
    while (!m_ended && !m_failed) {
        m_pos = BlanksEnd(m_pos);
        if (m_pos >= m_text.size()) {
            m_ended = true;
            break;
        }
        const char c = m_text[m_pos];
        if (c == '@') {
            if (block->numberOfBytes > 0) break;  // a new section starts a new block
            if (ReadAddress(&m_pos, &m_address))
                m_inSection = true;
            else
                m_failed = true;
            continue;
        }
        if (c == 'q' || c == 'Q') {
            m_ended = true;
            break;
        }
        if (block->numberOfBytes == static_cast<uint32_t>(maxBytes)) break;
        uint8_t value = 0;
        if (!m_inSection || !InAddressSpace(m_address, 1) || !ReadByte(&m_pos, &value)) {
            m_failed = true;
            break;
        }
        if (block->numberOfBytes == 0) block->startAddr = m_address;
        block->data[block->numberOfBytes++] = value;
        ++m_address;
    }
    if (m_failed) {
        std::memset(block, 0, sizeof *block);
        return false;
    }
    return block->numberOfBytes > 0;
}

// The same walk as Next up to its first byte, on a position of its own.
bool TiTextReader::HasMore() const {
    if (m_ended || m_failed) return false;
    size_t pos = m_pos;
    uint32_t address = m_address;
    bool inSection = m_inSection;
    for (;;) {
        pos = BlanksEnd(pos);
        if (pos >= m_text.size()) return false;
        const char c = m_text[pos];
        if (c == 'q' || c == 'Q') return false;
        if (c != '@') break;
        if (!ReadAddress(&pos, &address)) return false;
        inSection = true;
    }
    uint8_t value = 0;
    return inSection && InAddressSpace(address, 1) && ReadByte(&pos, &value);
}

bool ParseTiText(const std::string& text, int maxBytes, std::vector<DataBlock>* blocks) {
    blocks->clear();
    TiTextReader reader(text);
    DataBlock block;
    while (reader.Next(maxBytes, &block)) blocks->push_back(block);
    // One error discards the blocks before it, so callers do not send part of a text.
    if (reader.Failed()) blocks->clear();
    return !blocks->empty();
}

std::string FormatTiText(uint32_t address, const std::vector<uint8_t>& bytes) {
    // Exactly fits the longest address, '@' with six digits and the terminator.
    char line[8];
    std::snprintf(line, sizeof line, "@%04X", static_cast<unsigned>(address));
    std::string text = std::string(line) + "\r\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(line, sizeof line, "%02X", bytes[i]);
        text += line;
        // Sixteen bytes go on a line, and the last byte ends its line: 18 bytes make lines of 16
        // and 2.
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? "\r\n" : " ";
    }
    return text + "q\r\n";
}

}  // namespace bsl
}  // namespace drav
