// The fuzz input read front to back as the values a target needs; reads past
// the end give zeros and empty texts, so every input is a valid run.
#ifndef FUZZ_DRAVABP_FUZZINPUT_H
#define FUZZ_DRAVABP_FUZZINPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }
    size_t Left() const { return m_size - m_at; }

    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint64_t U64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }

    // Copies up to count bytes; the number copied.
    size_t Take(void* out, size_t count) {
        size_t n = std::min(count, Left());
        if (n > 0) std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return n;
    }
    // Fills the object's bytes, zero where the input ends.
    template <class T>
    void Fill(T& object) {
        std::memset(&object, 0, sizeof object);
        Take(&object, sizeof object);
    }
    // A text of a length byte's worth of bytes (at most max).
    std::string Text(size_t max = 255) {
        size_t n = std::min<size_t>(Byte(), max);
        std::string text(std::min(n, Left()), '\0');
        Take(&text[0], text.size());
        return text;
    }
    // The rest of the input.
    std::string Rest() {
        std::string text(Left(), '\0');
        Take(&text[0], text.size());
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

#endif
