// Input: a key text. ParseHexKey must agree with a plain reading: accepted
// only when non-empty, of an even number of digits, all hexadecimal and
// fitting the output, and then giving two digits a byte.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravabp/pagecodec/PageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the pragma value ends at its first NUL
    size_t capacity = size % 7 == 0 ? text.size() / 2 : 64;
    std::vector<uint8_t> out(capacity + 1, 0xEE);
    int n = drav::pagecodec::ParseHexKey(text.c_str(), out.data(), capacity);

    bool allHex = !text.empty();
    for (char c : text) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
    bool valid = allHex && text.size() % 2 == 0 && text.size() / 2 <= capacity;
    if (valid != (n >= 0)) std::abort();
    if (out[capacity] != 0xEE) std::abort();  // nothing beyond the output
    if (!valid) return 0;
    if (static_cast<size_t>(n) != text.size() / 2) std::abort();
    for (size_t i = 0; i < text.size() / 2; ++i) {
        if (out[i] != std::stoul(text.substr(2 * i, 2), nullptr, 16)) std::abort();
    }
    return 0;
}
