// abphost-json: drives a recorder through the library's JSON exports as a
// host application does. It opens the recorder on COM port N (on Linux the
// library finds its device through DRAVABP_COMPORTS), reads the system
// information, programs a recording, reads the system information again,
// reads every measurement out into a record file in FOLDER and prints the
// file's summary. Every JSON answer is printed as the library gave it.
//
// On Windows it loads DravABPDevice.dll at run time (LoadLibraryW and
// GetProcAddress), as the host applications do; elsewhere it links the
// shared library.
//
// usage: abphost-json --port N --out FOLDER
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DravABPDevice.h"

namespace {

constexpr unsigned kAnswerSize = 64 * 1024;

// The exports the host calls.
struct Exports {
    decltype(&DravABP_OpenDevice) OpenDevice = nullptr;
    decltype(&DravABP_CloseDevice) CloseDevice = nullptr;
    decltype(&DravABP_GetSystemInfo_json) GetSystemInfo_json = nullptr;
    decltype(&DravABP_Init_json) Init_json = nullptr;
    decltype(&DravABP_ReadData_json) ReadData_json = nullptr;
    decltype(&DravABP_ReadZpkInfo_json) ReadZpkInfo_json = nullptr;
};

#ifdef _WIN32
template <typename F>
bool Find(HMODULE module, const char* name, F* function) {
    *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *function != nullptr;
}

bool LoadExports(Exports* e) {
    HMODULE module = LoadLibraryW(L"DravABPDevice.dll");
    if (!module) return false;
    return Find(module, "DravABP_OpenDevice", &e->OpenDevice) &&
           Find(module, "DravABP_CloseDevice", &e->CloseDevice) &&
           Find(module, "DravABP_GetSystemInfo_json", &e->GetSystemInfo_json) &&
           Find(module, "DravABP_Init_json", &e->Init_json) &&
           Find(module, "DravABP_ReadData_json", &e->ReadData_json) &&
           Find(module, "DravABP_ReadZpkInfo_json", &e->ReadZpkInfo_json);
}
#else
bool LoadExports(Exports* e) {
    e->OpenDevice = DravABP_OpenDevice;
    e->CloseDevice = DravABP_CloseDevice;
    e->GetSystemInfo_json = DravABP_GetSystemInfo_json;
    e->Init_json = DravABP_Init_json;
    e->ReadData_json = DravABP_ReadData_json;
    e->ReadZpkInfo_json = DravABP_ReadZpkInfo_json;
    return true;
}
#endif

Exports g_lib;

// Text as the inside of a JSON string (Windows folders carry backslashes).
std::string JsonText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void Print(const char* title, const std::string& text) {
    std::printf("== %s\n%s", title, text.c_str());
    if (text.empty() || text.back() != '\n') std::printf("\n");
    std::fflush(stdout);
}

std::string Answer(const std::vector<char>& buffer, int length) {
    return std::string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

// The value of a string member in the library's answer layout ("Key" : "value").
std::string Member(const std::string& answer, const std::string& key) {
    std::string marker = "\"" + key + "\" : \"";
    std::string::size_type at = answer.find(marker);
    if (at == std::string::npos) return std::string();
    at += marker.size();
    return answer.substr(at, answer.find('"', at) - at);
}

int Fail(const char* what) {
    std::fprintf(stderr, "abphost-json: %s\n", what);
    if (g_lib.CloseDevice) g_lib.CloseDevice();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--out") outDir = argv[i + 1];
        else if (arg == "--port") port = std::atoi(argv[i + 1]);
    }
    if (port <= 0 || outDir.empty()) {
        std::fprintf(stderr, "usage: abphost-json --port N --out FOLDER\n");
        return 2;
    }

    if (!LoadExports(&g_lib)) return Fail("the library or one of its exports was not found");
    if (g_lib.OpenDevice(port, TransportVirtualCom) != 1) return Fail("the recorder did not open");
    std::printf("recorder opened on COM%d\n", port);

    std::vector<char> buffer(kAnswerSize);
    int n = g_lib.GetSystemInfo_json(buffer.data(), kAnswerSize);
    Print("DravABP_GetSystemInfo_json", Answer(buffer, n));

    // The patient name is UTF-8 ("UTF8":1 below); it passes byte for byte.
    const char* program =
        "{\"PatientName\":\"\xE7\x8E\x8B\xE8\x8A\xB3\",\"PatientID\":\"H2024-0815\",\"PatientSex\":\"F\","
        "\"PatientAge\":58,\"SampleMode\":0,\"SampleInterval\":15,\"DayTimeStart\":420,"
        "\"DayTimeEnd\":1320,\"SampleConfig\":\"15,30\",\"InitFLag\":207}";
    std::memset(buffer.data(), 0, kAnswerSize);
    g_lib.Init_json(program, 0, buffer.data(), kAnswerSize);
    Print("DravABP_Init_json", std::string(buffer.data()));

    // The recorder has been worn for a day; the host reads its state again.
    n = g_lib.GetSystemInfo_json(buffer.data(), kAnswerSize);
    Print("DravABP_GetSystemInfo_json", Answer(buffer, n));

    std::string readData = "{\"PatientName\":\"\xE7\x8E\x8B\xE8\x8A\xB3\",\"PatientID\":\"H2024-0815\",\"PatientSex\":\"F\","
                           "\"PatientAge\":58,\"UTF8\":1,\"StudyInstanceUID\":\"1.2.840.113619.2.55.3\","
                           "\"OutDir\":\"" + JsonText(outDir) + "\"}";
    n = g_lib.ReadData_json(readData.c_str(), 0, buffer.data(), kAnswerSize);
    std::string readAnswer = Answer(buffer, n);
    Print("DravABP_ReadData_json", readAnswer);
    g_lib.CloseDevice();

    std::string fileName = Member(readAnswer, "FileName");
    if (fileName.empty()) return Fail("the read-out wrote no record file");
    std::string path = outDir + "/" + fileName;
    n = g_lib.ReadZpkInfo_json(path.c_str(), buffer.data(), kAnswerSize);
    Print(("DravABP_ReadZpkInfo_json " + path).c_str(), Answer(buffer, n));
    return 0;
}
