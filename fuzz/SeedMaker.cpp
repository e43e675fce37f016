// Writes the large seed inputs of the fuzz targets at build time, so that
// megabytes of repeated text need not live in the tree:
//
//   fuzz_seed_maker <kind> <count> <output file>
//
// titext-sections   a block-size byte, then <count> bytes of TI-TXT made of
//                   one-byte sections ("@ADDR" and one byte each), and "q"
// xml-nesting       a patient file whose "Holter" element holds elements
//                   nested <count> levels deep
// xml-attributes    a patient file whose "Patient" element carries <count>
//                   attributes of distinct names
// xml-empty         a patient file of <count> bytes, nearly all of it empty
//                   elements
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kLetterCount = sizeof kLetters - 1;

std::string TiTextSections(size_t bytes) {
    const std::string end = "q\n";
    // A block size of 256 bytes: every section is still one block.
    std::string text(1, '\xFF');
    char section[32];
    for (unsigned address = 0x4400; text.size() + end.size() < bytes; ++address) {
        int n = std::snprintf(section, sizeof section, "@%X\n%02X\n", address & 0xFFFFFu, address & 0xFFu);
        if (text.size() + static_cast<size_t>(n) + end.size() > bytes) break;
        text.append(section, static_cast<size_t>(n));
    }
    return text + end;
}

std::string XmlNesting(size_t levels) {
    std::string text = kXmlDeclaration;
    text += "<Holter>";
    text.reserve(text.size() + levels * 7 + 16);
    for (size_t i = 0; i < levels; ++i) text += "<a>";
    for (size_t i = 0; i < levels; ++i) text += "</a>";
    return text + "</Holter>\n";
}

// Names of three letters, all distinct: 52^3 of them.
std::string XmlAttributes(size_t count) {
    std::string text = kXmlDeclaration;
    text += "<Holter><Patient";
    for (size_t i = 0; i < count; ++i) {
        const char name[] = {' ', kLetters[i / (kLetterCount * kLetterCount) % kLetterCount],
                             kLetters[i / kLetterCount % kLetterCount], kLetters[i % kLetterCount], '\0'};
        text += name;
        text += "=\"\"";
    }
    return text + "><Name>n</Name></Patient></Holter>\n";
}

std::string XmlEmpty(size_t bytes) {
    std::string text = kXmlDeclaration;
    text += "<Holter>";
    const std::string end = "</Holter>\n";
    while (text.size() + 4 + end.size() <= bytes) text += "<a/>";
    return text + end;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <kind> <count> <output file>\n", argv[0]);
        return 2;
    }
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    std::string text;
    if (std::strcmp(argv[1], "titext-sections") == 0) {
        text = TiTextSections(count);
    } else if (std::strcmp(argv[1], "xml-nesting") == 0) {
        text = XmlNesting(count);
    } else if (std::strcmp(argv[1], "xml-attributes") == 0) {
        if (count > kLetterCount * kLetterCount * kLetterCount) return 2;
        text = XmlAttributes(count);
    } else if (std::strcmp(argv[1], "xml-empty") == 0) {
        text = XmlEmpty(count);
    } else {
        std::fprintf(stderr, "unknown seed kind %s\n", argv[1]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
