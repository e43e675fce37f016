// TI-TXT parsing and formatting.
#include "dravabp/bsl/TiText.h"

#include <cstdio>
#include <cstring>

namespace drav {
namespace bsl {

namespace {

// Highest address the bootloader's three address bytes reach.
const uint32_t kMaxAddress = 0xFFFFFF;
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

void TiTextReader::SkipBlanks() {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
}

// "@" and up to six hexadecimal digits, ended by a blank or the text's end.
bool TiTextReader::ReadAddress() {
    // Steps over the '@' that Next has already seen.
    ++m_pos;
    uint32_t address = 0;
    int digits = 0;
    for (; m_pos < m_text.size() && !IsBlank(m_text[m_pos]); ++m_pos, ++digits) {
        int d = HexDigit(m_text[m_pos]);
        // A seventh digit is refused, so the address stays within 24 bits.
        if (d < 0 || digits >= 6) return false;
        address = address << 4 | static_cast<uint32_t>(d);
    }
    if (digits == 0) return false;
    m_address = address;
    m_inSection = true;
    return true;
}

// Two hexadecimal digits ended by a blank or the text's end.
bool TiTextReader::ReadByte(uint8_t* value) {
    if (m_pos + 2 > m_text.size()) return false;
    int high = HexDigit(m_text[m_pos]);
    int low = HexDigit(m_text[m_pos + 1]);
    if (high < 0 || low < 0) return false;
    // A run such as 3F1 is refused rather than split. The position moves only after all the checks
    // pass.
    if (m_pos + 2 < m_text.size() && !IsBlank(m_text[m_pos + 2])) return false;
    m_pos += 2;
    *value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// Collects one run of consecutive bytes and keeps the position for the next call. False means the
// end or an error, which Failed() tells apart.
bool TiTextReader::Next(int maxBytes, DataBlock* block) {
    std::memset(block, 0, sizeof *block);
    if (maxBytes < 1 || maxBytes > kMaxBlockBytes) maxBytes = kMaxBlockBytes;
    while (!m_ended && !m_failed) {
        SkipBlanks();
        if (m_pos >= m_text.size()) {
            m_ended = true;
            break;
        }
        const char c = m_text[m_pos];
        if (c == '@') {
            // The position still points at the '@', so the next call reads the address.
            if (block->numberOfBytes > 0) break;  // a new section starts a new block
            if (!ReadAddress()) m_failed = true;
            continue;
        }
        if (c == 'q' || c == 'Q') {
            m_ended = true;
            break;
        }
        // Tested before the byte is read, so it is kept for the next call: 20 bytes with a limit
        // of 16 come as 16 and then 4.
        if (block->numberOfBytes == static_cast<uint32_t>(maxBytes)) break;
        uint8_t value = 0;
        // After a byte at 0xFFFFFF the address is one too high, and a further byte fails.
        if (!m_inSection || m_address > kMaxAddress || !ReadByte(&value)) {
            m_failed = true;
            break;
        }
        if (block->numberOfBytes == 0) block->startAddr = m_address;
        block->data[block->numberOfBytes++] = value;
        ++m_address;
    }
    // Bytes collected before the error are dropped, and the flag makes later calls fail too.
    if (m_failed) {
        std::memset(block, 0, sizeof *block);
        return false;
    }
    return block->numberOfBytes > 0;
}

bool TiTextReader::HasMore() const {
    // Reading from a copy leaves the real position alone. A malformed next item also counts as no
    // more data.
    TiTextReader probe(*this);
    DataBlock block;
    return probe.Next(1, &block);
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
