// Upper-case hexadecimal of bytes, as SQL's hex() gives it.
#ifndef TESTS_SUPPORT_HEXTEXT_H
#define TESTS_SUPPORT_HEXTEXT_H

#include <string>

inline std::string HexText(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

#endif
