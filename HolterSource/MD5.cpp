// RFC 1321 MD5, with the notices this system writes when the digest is used
// out of order.
#include "HolterSource/MD5.h"

#include <cstring>

#include "pexolin/base/Bytes.h"

namespace pexolin {

namespace {

// Computes an MD5 digest over data supplied in pieces. Both update forms feed bytes through the
// 64-byte buffer_ into Transform, which folds each full block into state_. The low part of
// bitCount_ also tells how full buffer_ is, so the two must stay in step. finalize pads through
// update and stores the digest, after which raw_digest can hand out copies.
constexpr size_t kFileReadBytes = 1024;

// Per-step shift amounts and sine-derived constants of the four rounds.
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; the kShift entries run from 4 to
// 23.
uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

MD5::MD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::Transform(const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = GetLe32(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words in its own order: this one starts with words 1, 6 and
            // 11, the next with 5, 8 and 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Computed before the four words rotate, because it needs their old values; the sums wrap
        // modulo 2^32 as MD5 requires.
        uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the previous state, not replacing it, chains this block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5::update(const uint8_t* bytes, size_t length) {
    if (finalized_) {
        std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
        return;
    }
    // Must be read before the count grows. After 70 bytes the count is 560 bits, so 70 & 63 = 6
    // bytes are waiting.
    size_t held = static_cast<size_t>((bitCount_ >> 3) & 63);
    bitCount_ += static_cast<uint64_t>(length) << 3;
    size_t offset = 0;
    if (held != 0) {
        size_t take = 64 - held;
        if (length < take) {
            std::memcpy(buffer_ + held, bytes, length);
            return;
        }
        std::memcpy(buffer_ + held, bytes, take);
        Transform(buffer_);
        offset = take;
    }
    for (; offset + 64 <= length; offset += 64) Transform(bytes + offset);
    // The buffer is empty here, so the tail goes to its start. With 60 bytes held and 10 added, 4
    // complete the block and 6 are kept.
    if (offset < length) std::memcpy(buffer_, bytes + offset, length - offset);
}

bool MD5::update(FILE* file) {
    if (file == nullptr) return false;
    uint8_t chunk[kFileReadBytes];
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        update(chunk, got);
    }
    // A zero read can mean end or error, and only ferror tells them apart. Bytes read before an
    // error stay in the digest.
    return std::ferror(file) == 0;
}

void MD5::finalize() {
    if (finalized_) {
        std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
        return;
    }
    uint8_t length[8];
    // The length is captured before padding, because the padding also goes through update and
    // raises bitCount_.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));
    static const uint8_t kPadding[64] = {0x80};
    size_t held = static_cast<size_t>((bitCount_ >> 3) & 63);
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 held it adds 53;
    // with 56 held it adds 64, the full size of kPadding.
    update(kPadding, held < 56 ? 56 - held : 120 - held);
    update(length, sizeof length);
    for (int i = 0; i < 4; ++i) PutLe32(digest_ + 4 * i, state_[i]);
    std::memset(buffer_, 0, sizeof buffer_);
    // Set last, since update refuses input once it is true.
    finalized_ = true;
}

std::unique_ptr<uint8_t[]> MD5::raw_digest() const {
    if (!finalized_) {
        std::fputs("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> copy(new uint8_t[DigestSize]);
    std::memcpy(copy.get(), digest_, DigestSize);
    return copy;
}

}  // namespace pexolin
