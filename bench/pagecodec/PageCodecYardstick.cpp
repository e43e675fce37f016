// bench_pagecodec_yardstick: the work of bench_pagecodec on SQLCipher's
// engine (a different file format), plain against keyed, as the measure the
// page codec's overhead is held against. Two keyed arms: SQLCipher as it
// comes (with its per-page HMAC), and with the HMAC off, which is what our
// format (no MAC) is to be compared with. All three use the same page size
// as our arms. Run by bench_pagecodec.
//
// usage: bench_pagecodec_yardstick [repetitions]
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CodecWorkload.h"

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repetitions <= 0) return 2;
    std::string path = "/tmp/bench-pagecodec-yardstick-" + std::to_string(getpid()) + ".db";
    codecbench::Opener open = [](const std::string& p) {
        sqlite3* db = nullptr;
        codecbench::Check(db, sqlite3_open(p.c_str(), &db), "open");
        return db;
    };
    const std::string key = "PRAGMA key='bench password';" + codecbench::PageSizePragma("cipher_page_size");
    codecbench::Times plain = codecbench::Best(open, path, codecbench::PageSizePragma(), repetitions);
    codecbench::Report("sqlcipher", plain, codecbench::Best(open, path, key, repetitions));
    codecbench::Report("sqlcipher-no-hmac", plain,
                       codecbench::Best(open, path, key + "PRAGMA cipher_use_hmac=OFF;", repetitions));
    return 0;
}
