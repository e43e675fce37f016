// DravABP_ReadZpkInfo_json on mutated record files. The file's bytes are
// served by the in-memory file layer, journal and all; only an empty entry
// of the same name stays on disk, for the library's test that the file
// exists.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DravABPDevice.h"
#include "MemoryVfs.h"

namespace {

std::string g_path;

void RemovePlaceholder() { std::remove(g_path.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memoryvfs::Install();
    g_path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_zpkinfo." +
             std::to_string(getpid()) + ".zpk";
    std::FILE* placeholder = std::fopen(g_path.c_str(), "wb");
    if (!placeholder || std::fclose(placeholder) != 0) std::abort();
    std::atexit(RemovePlaceholder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    memoryvfs::RemoveAll();
    memoryvfs::PutFile(g_path, data, size);
    char answer[2048];
    DravABP_ReadZpkInfo_json(g_path.c_str(), answer, sizeof answer);
    return 0;
}
