// The message digest that stamps a data file: MD5 as RFC 1321 defines it,
// kept as a value (state words, bit count, input buffer, digest and a
// finalized flag) so that a file can be fed to it piece by piece.
#ifndef HOLTERSOURCE_MD5_H
#define HOLTERSOURCE_MD5_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace pexolin {

class MD5 {
public:
    static constexpr int DigestSize = 16;

    // Starts from the standard initial state with nothing counted.
    MD5();

    // Adds bytes to the message. After finalize() it writes
    // "MD5::update:  Can't update a finalized digest!" to stderr and adds nothing.
    void update(const uint8_t* bytes, size_t length);
    // Adds the file from its current position to its end, in reads of 1024
    // bytes, stopping at the first read that gives nothing; the file stays
    // open. False when the file could not be read to its end (a null file or
    // a read error), so a caller never stamps a digest of part of a file.
    bool update(FILE* file);
    // Pads and closes the message. A second call writes
    // "MD5::finalize:  Already finalized this digest!" and changes nothing.
    void finalize();
    // A new copy of the 16-byte digest owned by the caller, or null (with a
    // line to stderr) before finalize().
    std::unique_ptr<uint8_t[]> raw_digest() const;

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_ = 0;
    uint8_t buffer_[64] = {};
    uint8_t digest_[DigestSize] = {};
    bool finalized_ = false;
};

}  // namespace pexolin

#endif
