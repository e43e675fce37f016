// Report lengths from HID report descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dravabp/platform/HidReportDescriptor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Vendor page collection around the given items.
Bytes Collection(const Bytes& items) {
    // The bytes set a vendor usage page and a usage and then open a collection; the 0xC0 appended
    // below closes it. None of them declares a report, so the lengths come from the given items
    // alone.
    static const uint8_t head[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    Bytes d(sizeof head + items.size() + 1);
    std::copy(head, head + sizeof head, d.begin());
    std::copy(items.begin(), items.end(), d.begin() + sizeof head);
    d.back() = 0xC0;
    return d;
}

TEST(HidReportDescriptorTest, LengthsOfTypicalDescriptors) {
    struct Case {
        const char* name;
        Bytes descriptor;
        bool ok;
        uint32_t input;
        uint32_t output;
    };
    // A length is the bits of one report id rounded up to bytes, plus one id byte. For id 2 in the
    // third case, 32 fields of 8 bits and 4 of 1 bit make 260 bits, hence 33 bytes and a length of
    // 34. In the push case the output uses count 64 and gives 65; the pop brings back count 2, so
    // the input is 3.
    const Case cases[] = {
        {"recorder: id 0x3F, 63 bytes each way",
         Collection({0x85, 0x3F, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02}),
         true, 64, 64},
        {"no report id still counts one byte",
         Collection({0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x95, 0x04, 0x91, 0x02}), true, 9, 5},
        {"longest report id wins, bits add up within one id",
         Collection({0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02, 0x85, 0x02, 0x95, 0x20, 0x81, 0x02,
                     0x75, 0x01, 0x95, 0x04, 0x81, 0x02}),
         true, 34, 0},
        {"two-byte report count: 128 bytes",
         Collection({0x85, 0x3F, 0x75, 0x08, 0x96, 0x80, 0x00, 0x81, 0x02}), true, 129, 0},
        {"push and pop restore the globals",
         Collection({0x75, 0x08, 0x95, 0x02, 0xA4, 0x95, 0x40, 0x91, 0x02, 0xB4, 0x81, 0x02}), true, 3, 65},
        {"long item skipped", Collection({0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}),
         true, 2, 0},
        {"feature items do not count", Collection({0x75, 0x08, 0x95, 0x10, 0xB1, 0x02}), true, 0, 0},
        {"truncated item", Bytes{0x06, 0x00}, false, 0, 0},
        {"pop without push", Collection({0xB4}), false, 0, 0},
        {"truncated long item", Bytes{0xFE, 0x05, 0x10, 0x01}, false, 0, 0},
        {"empty", Bytes{}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drav::platform::HidReportLengths lengths;
        // The preset 77 shows that a failed parse leaves the caller's lengths alone, while a
        // successful one overwrites them even with 0, as for the empty descriptor.
        lengths.input = lengths.output = 77;
        EXPECT_EQ(c.ok, drav::platform::ParseHidReportLengths(c.descriptor.data(), c.descriptor.size(), &lengths));
        if (c.ok) {
            EXPECT_EQ(c.input, lengths.input);
            EXPECT_EQ(c.output, lengths.output);
        } else {
            EXPECT_EQ(77u, lengths.input);
        }
    }
}

}  // namespace
