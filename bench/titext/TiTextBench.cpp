// Measures the host's read loop over a TI-TXT file of 16 MiB of one-byte
// sections: BSL_moreDataToRead_TextFile before every BSL_readTI_TextFile.
// The floor is the same file read in the same run without the question
// (BSL_readTI_TextFile until it gives no block), so the ratio shows what
// the look-ahead costs; before it looked ahead in place it copied the whole
// text each time. Prints both times and the ratio. Run: bench_titext.
#include <chrono>
#include <cstdio>
#include <string>

#include "DravBsl.h"
#include "bslsim/Bootloader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One read of the file; the blocks read, or 0 when it could not be opened.
size_t ReadFile(std::string& path, bool askFirst) {
    if (BSL_openTI_TextForRead(&path[0]) != 0) return 0;
    size_t blocks = 0;
    for (;;) {
        if (askFirst && !BSL_moreDataToRead_TextFile()) break;
        if (BSL_readTI_TextFile(256).numberOfBytes == 0) break;
        ++blocks;
    }
    BSL_closeTI_Text();
    return blocks;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "bench_titext_sections.txt";
    size_t sections = 0;
    const std::string text = bslsim::OneByteSectionsText(16u << 20, &sections);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    auto t0 = std::chrono::steady_clock::now();
    const size_t floorBlocks = ReadFile(path, false);
    const double floor = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const size_t loopBlocks = ReadFile(path, true);
    const double loop = Seconds(t0);
    std::remove(path.c_str());
    if (floorBlocks != sections || loopBlocks != sections) {
        std::fprintf(stderr, "read %zu and %zu of %zu sections\n", floorBlocks, loopBlocks, sections);
        return 1;
    }
    std::printf("TI-TXT of %zu bytes, %zu one-byte sections\n", text.size(), sections);
    std::printf("host loop (question before each block) %8.3f s\n", loop);
    std::printf("floor (blocks until none)              %8.3f s\n", floor);
    std::printf("ratio                                  %8.3f\n", floor > 0 ? loop / floor : 0.0);
    return 0;
}
