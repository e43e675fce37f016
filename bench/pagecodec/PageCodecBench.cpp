// bench_pagecodec: the page codec's cost. The floor is the same work on a
// plain file through the same kind of connection (the library's, through
// the codec's file-system layer with no key set); the ratio is encrypted
// time over plain time, for writing and for reading a 20 MB database
// (CodecWorkload.h). Beside it the same ratio of SQLCipher, measured by
// bench_pagecodec_yardstick in the same run; the goal is an overhead no
// larger than SQLCipher's.
//
// usage: bench_pagecodec [repetitions]   (default 3, best of them)
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CodecWorkload.h"
#include "dravabp/sqlaccess/CppSQLite3.h"

namespace {

// The folder of this program, where the yardstick is built too.
std::string OwnFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, static_cast<size_t>(n));
    return text.substr(0, text.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repetitions <= 0) {
        std::fprintf(stderr, "usage: %s [repetitions]\n", argv[0]);
        return 2;
    }
    std::string path = "/tmp/bench-pagecodec-" + std::to_string(getpid()) + ".db";
    codecbench::Opener open = [](const std::string& p) {
        sqlite3* db = nullptr;
        codecbench::Check(db, OpenSqlConnection(p.c_str(), &db), "open");
        return db;
    };
    std::printf("%d rows of 1000 bytes, best of %d runs\n", codecbench::kRows, repetitions);
    codecbench::Compare("codec", open, path, "PRAGMA key='bench password'", repetitions);

    std::string yardstick = OwnFolder() + "/bench_pagecodec_yardstick " + std::to_string(repetitions);
    std::fflush(stdout);
    if (std::system(yardstick.c_str()) != 0) std::printf("yardstick: not built or failed (needs libsqlcipher-dev)\n");
    return 0;
}
