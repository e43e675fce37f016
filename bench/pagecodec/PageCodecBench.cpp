// bench_pagecodec: the page codec's cost. The floor is the same work on a
// plain file through the same kind of connection (the library's, through
// the codec's file-system layer with no key set); the ratio is encrypted
// time over plain time, for writing and for reading a 20 MB database
// (CodecWorkload.h). Beside it the same ratios of SQLCipher over its own
// plain engine, with and without its HMAC, measured by
// bench_pagecodec_yardstick in the same run. Our format has no MAC, so the
// goal is a ratio no larger than SQLCipher's without HMAC, for writing and
// for reading.
//
// usage: bench_pagecodec [repetitions]   (default 3, best of them)
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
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
        codecbench::Check(db, drav::sqlaccess::OpenSqlConnection(p.c_str(), &db), "open");
        return db;
    };
    std::printf("%d rows of 1000 bytes, pages of %d bytes, best of %d runs\n", codecbench::kRows,
                codecbench::kPageSize, repetitions);
    const std::string pageSize = codecbench::PageSizePragma();
    codecbench::Times plain = codecbench::Best(open, path, pageSize, repetitions);
    codecbench::Times encrypted = codecbench::Best(open, path, "PRAGMA key='bench password';" + pageSize, repetitions);
    codecbench::Report("codec", plain, encrypted);
    std::map<std::string, std::pair<double, double>> ratios;
    ratios["codec"] = {encrypted.writeMs / plain.writeMs, encrypted.readMs / plain.readMs};

    // The yardstick's lines are shown as they are; its ratio lines are kept.
    std::string yardstick = OwnFolder() + "/bench_pagecodec_yardstick " + std::to_string(repetitions);
    std::fflush(stdout);
    FILE* out = popen(yardstick.c_str(), "r");
    char line[256];
    while (out && std::fgets(line, sizeof line, out)) {
        std::fputs(line, stdout);
        char arm[64];
        double write = 0, read = 0;
        if (std::sscanf(line, "ratio %63s %lf %lf", arm, &write, &read) == 3) ratios[arm] = {write, read};
    }
    if (!out || pclose(out) != 0 || !ratios.count("sqlcipher-no-hmac")) {
        std::printf("yardstick: not built or failed (needs libsqlcipher-dev)\n");
        return 0;
    }
    std::printf("\nencrypted / plain    write    read\n");
    for (const char* arm : {"codec", "sqlcipher", "sqlcipher-no-hmac"}) {
        std::printf("%-18s %7.2f %7.2f\n", arm, ratios[arm].first, ratios[arm].second);
    }
    const auto& goal = ratios["sqlcipher-no-hmac"];
    std::printf("goal, codec at most sqlcipher-no-hmac: write %s, read %s\n",
                ratios["codec"].first <= goal.first ? "met" : "missed",
                ratios["codec"].second <= goal.second ? "met" : "missed");
    return 0;
}
