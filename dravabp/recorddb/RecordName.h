// The record file's name: the recorder identity text, the repair of the
// initialisation time and base-36 digits.
#ifndef DRAVABP_RECORDDB_RECORDNAME_H
#define DRAVABP_RECORDDB_RECORDNAME_H

#include <cstdint>
#include <string>

namespace drav {

// Encodes count bytes of input from start in the Base64 bit layout over the
// alphabet of capital letters and digits; with lineBreaks a line of 76
// characters is ended by CR LF. Returns the characters written (no NUL);
// output must hold 4 characters per started group of 3 bytes and 2 per line.
int EncodeIdText(char* output, const uint8_t* input, int start, int count, bool lineBreaks);

// The 9-character identity text ("YWJJZA-A5") of count identity bytes and a
// NUL, written into output (at least 10 characters). Returns output.
char* DeviceIdText(char* output, const uint8_t* input, int start, int count, bool lineBreaks);

// Repairs six time bytes (years since 2000, month, day, hour, minute,
// second) in place: month and day 0 or out of range become 1; a second or
// minute above 60 and an hour above 24 become 0.
void FixDateTime(uint8_t time[6]);

// The digits least significant digits of value in base 36, leading zeros kept.
std::string ToBase36(uint32_t value, int digits);

}  // namespace drav

#endif
