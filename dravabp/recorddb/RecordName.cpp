// Identity text, time repair and base-36 digits of the record file's name.
#include "dravabp/recorddb/RecordName.h"

#include <vector>

#include "dravabp/common/DateTime.h"

namespace drav {

namespace {

// Produces the pieces of a record file's name: an identity text from device bytes, a repaired time
// and fixed-width base-36 numbers. DeviceIdText runs EncodeIdText into a scratch buffer and keeps
// the start of it. The alphabet repeats characters, so the text cannot be turned back into bytes:
// values 0 and 26 both give 'A'.
const char kIdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789012";
constexpr char kIdPad = '2';
constexpr int kLineLength = 76;
constexpr int kIdTextLength = 6;

// Ends a full line with CR LF before more characters are written.
void BreakFullLine(char* output, int& written, int& lineLength, bool lineBreaks) {
    // The break comes only when more output follows, so a text of exactly 76 characters gets none
    // at its end.
    if (!lineBreaks || lineLength < kLineLength) return;
    output[written++] = '\r';
    output[written++] = '\n';
    lineLength = 0;
}

}  // namespace

int EncodeIdText(char* output, const uint8_t* input, int start, int count, bool lineBreaks) {
    int written = 0;
    int lineLength = 0;
    const uint8_t* p = input + start;
    int left = count;
    // Three bytes become four 6-bit indexes: 01 02 03 gives 0, 16, 8, 3, written "AQID".
    for (; left >= 3; left -= 3, p += 3) {
        BreakFullLine(output, written, lineLength, lineBreaks);
        output[written++] = kIdAlphabet[p[0] >> 2];
        output[written++] = kIdAlphabet[((p[0] & 0x03) << 4) | (p[1] >> 4)];
        output[written++] = kIdAlphabet[((p[1] & 0x0F) << 2) | (p[2] >> 6)];
        output[written++] = kIdAlphabet[p[2] & 0x3F];
        lineLength += 4;
    }
    if (left > 0) {
        BreakFullLine(output, written, lineLength, lineBreaks);
        output[written++] = kIdAlphabet[p[0] >> 2];
        // One byte left gives two characters and two pads; two bytes give three and one.
        if (left == 1) {
            output[written++] = kIdAlphabet[(p[0] & 0x03) << 4];
            output[written++] = kIdPad;
        } else {
            output[written++] = kIdAlphabet[((p[0] & 0x03) << 4) | (p[1] >> 4)];
            output[written++] = kIdAlphabet[(p[1] & 0x0F) << 2];
        }
        output[written++] = kIdPad;
    }
    return written;
}

// The output needs room for 10 characters with the terminator. The input needs at least 6 bytes
// whatever start and count say, since bytes 4 and 5 are read from its beginning.
char* DeviceIdText(char* output, const uint8_t* input, int start, int count, bool lineBreaks) {
    // The encoding goes to a buffer of its own size; only its first six
    // characters make the identity text.
    int groups = count > 0 ? (count + 2) / 3 : 0;
    // Six characters per group cover its four and a possible line break. The 'A' filling supplies
    // what a short encoding lacks, so a count of 0 gives "AAAAAA".
    std::vector<char> encoded(static_cast<size_t>(groups) * 6 + kIdTextLength + 2, 'A');
    if (count > 0) EncodeIdText(encoded.data(), input, start, count, lineBreaks);
    for (int i = 0; i < kIdTextLength; ++i) output[i] = encoded[static_cast<size_t>(i)];
    output[6] = '-';
    output[7] = static_cast<char>(DigitChar(input[4]));
    output[8] = static_cast<char>(DigitChar(input[5]));
    output[9] = '\0';
    return output;
}

// Month and day fall back to 1, the time fields to 0. The day is checked against 31 for every
// month, and time[0] is left alone.
void FixDateTime(uint8_t time[6]) {
    if (time[1] == 0) time[1] = 1;
    if (time[2] == 0) time[2] = 1;
    if (time[1] > 12) time[1] = 1;
    if (time[2] > 31) time[2] = 1;
    if (time[5] > 60) time[5] = 0;
    if (time[4] > 60) time[4] = 0;
    if (time[3] > 24) time[3] = 0;
}

// Digits are filled from the right, with zeros in front: 37 in three digits is "011". Higher
// digits that do not fit are dropped, so 1296 in two digits is "00".
std::string ToBase36(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (digits <= 0) return std::string();
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<size_t>(i)] = kDigits[value % 36];
        value /= 36;
    }
    return text;
}

}  // namespace drav
