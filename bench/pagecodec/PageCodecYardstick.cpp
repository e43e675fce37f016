// bench_pagecodec_yardstick: the work of bench_pagecodec on SQLCipher's
// engine (a different file format), plain against keyed, as the measure the
// page codec's overhead is held against. Run by bench_pagecodec.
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
    codecbench::Compare("sqlcipher", open, path, "PRAGMA key='bench password'", repetitions);
    return 0;
}
