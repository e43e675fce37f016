// DravABP_ReadZpkInfo_json on mutated record files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "DravABPDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On tmpfs where there is one: the summary may add a table, and its sync
    // is then cheap.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/fuzz_zpkinfo." + std::to_string(getpid()) + ".zpk";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    char answer[2048];
    DravABP_ReadZpkInfo_json(path.c_str(), answer, sizeof answer);
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    return 0;
}
