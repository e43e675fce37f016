// abphost-json: drives a recorder through the library's JSON exports as a
// host application does. It opens the recorder on COM port N (on Linux the
// library finds its device through DRAVABP_COMPORTS), reads the system
// information, programs a recording, reads the system information again,
// reads every measurement out into a record file in FOLDER and prints the
// file's summary. Every JSON answer is printed as the library gave it.
//
// usage: abphost-json --port N --out FOLDER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DravABPDevice.h"

namespace {

constexpr unsigned kAnswerSize = 64 * 1024;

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
    DravABP_CloseDevice();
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

    if (DravABP_OpenDevice(port, TransportVirtualCom) != 1) return Fail("the recorder did not open");
    std::printf("recorder opened on COM%d\n", port);

    std::vector<char> buffer(kAnswerSize);
    int n = DravABP_GetSystemInfo_json(buffer.data(), kAnswerSize);
    Print("DravABP_GetSystemInfo_json", Answer(buffer, n));

    // The patient name is UTF-8 ("UTF8":1 below); it passes byte for byte.
    const char* program =
        "{\"PatientName\":\"\xE7\x8E\x8B\xE8\x8A\xB3\",\"PatientID\":\"H2024-0815\",\"PatientSex\":\"F\","
        "\"PatientAge\":58,\"SampleMode\":0,\"SampleInterval\":15,\"DayTimeStart\":420,"
        "\"DayTimeEnd\":1320,\"SampleConfig\":\"15,30\",\"InitFLag\":207}";
    std::memset(buffer.data(), 0, kAnswerSize);
    DravABP_Init_json(program, 0, buffer.data(), kAnswerSize);
    Print("DravABP_Init_json", std::string(buffer.data()));

    // The recorder has been worn for a day; the host reads its state again.
    n = DravABP_GetSystemInfo_json(buffer.data(), kAnswerSize);
    Print("DravABP_GetSystemInfo_json", Answer(buffer, n));

    std::string readData = "{\"PatientName\":\"\xE7\x8E\x8B\xE8\x8A\xB3\",\"PatientID\":\"H2024-0815\",\"PatientSex\":\"F\","
                           "\"PatientAge\":58,\"UTF8\":1,\"StudyInstanceUID\":\"1.2.840.113619.2.55.3\","
                           "\"OutDir\":\"" + outDir + "\"}";
    n = DravABP_ReadData_json(readData.c_str(), 0, buffer.data(), kAnswerSize);
    std::string readAnswer = Answer(buffer, n);
    Print("DravABP_ReadData_json", readAnswer);
    DravABP_CloseDevice();

    std::string fileName = Member(readAnswer, "FileName");
    if (fileName.empty()) return Fail("the read-out wrote no record file");
    std::string path = outDir + "/" + fileName;
    n = DravABP_ReadZpkInfo_json(path.c_str(), buffer.data(), kAnswerSize);
    Print(("DravABP_ReadZpkInfo_json " + path).c_str(), Answer(buffer, n));
    return 0;
}
