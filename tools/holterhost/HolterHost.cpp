// holterhost: drives the Holter library as a host would, against the
// simulated Holter recorder in-process: initialise the recorder, read its
// recording into a data file with its patient XML, save the device
// information, then print the header fields of the data file. The dialogs
// are answered by the headless backend unless --gtk is given (then a person
// answers them on the display).
//
//   holterhost --out FOLDER [--gtk]
//
// Writes FOLDER/record.kmx, FOLDER/patient.xml, FOLDER/device.xml and
// FOLDER/payload.bin (the recording's payload bytes as the recorder sent
// them, to compare with the data file's body).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "Pexolin.h"
#include "holtersim/HolterRecorder.h"
#include "holtersim/RecordingStream.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/DialogTables.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/DialogHost.h"
#include "tools/holterui/HeadlessDialogHost.h"

namespace {

std::wstring Host(const std::string& utf8) { return pexolin::ToHostText(pexolin::Utf8ToCString(utf8.c_str())); }

void PrintNotice(void*, uint32_t message, uintptr_t wParam, intptr_t) {
    std::printf("host window: message 0x%X, code %u\n", message, static_cast<unsigned>(wParam));
}

uint32_t Get(const std::string& bytes, size_t offset, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
    return v;
}

void PrintHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 1900) {
        std::printf("data file too short: %zu bytes\n", file.size());
        return;
    }
    std::printf("data file %s: %zu bytes\n", path.c_str(), file.size());
    std::printf("  channels %u, rate %u, header size %u, version 0x%X\n", Get(file, 0, 2), Get(file, 2, 2),
                Get(file, 4, 2), Get(file, 6, 2));
    std::printf("  samples per channel %u, pace marks %u, event marks %u, beats %u\n", Get(file, 1860, 4),
                Get(file, 1864, 4), Get(file, 1868, 4), Get(file, 1876, 4));
    std::printf("  flags 0x%02X, filters %u %u %u, analysis leads %u %u %u\n", Get(file, 1872, 1), Get(file, 1873, 1),
                Get(file, 1874, 1), Get(file, 1875, 1), Get(file, 1880, 1), Get(file, 1881, 1), Get(file, 1882, 1));
    std::printf("  md5 stamp ");
    for (int i = 0; i < 16; ++i) std::printf("%02x", static_cast<uint8_t>(file[1884 + i]));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool gtk = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--gtk") == 0) gtk = true;
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: holterhost --out FOLDER [--gtk]\n");
        return 2;
    }

    // The simulated recorder goes in before the library's reader is built.
    std::vector<holtersim::SimDevice> devices(1);
    holtersim::HolterRecorder recorder;
    recorder.channels = 12;
    recorder.sampleRate = 500;
    recorder.leadConfig = 2;
    devices[0].recorder = &recorder;
    holtersim::ScopedSimUsbBridge bridge(devices);
    pexolin::TheReadDevice().SetSleep([](int) {});
    holtersim::RecordingPlan plan;
    plan.channels = 8;
    plan.dataPackets = 1000;
    plan.emptyRecords = 2;
    plan.emptyRunEvery = 100;
    plan.emptyRunLength = 50;
    plan.eventEvery = 2500;
    plan.sideFile = out + "/payload.bin";
    std::remove(plan.sideFile.c_str());
    holtersim::RecordingStream stream(plan);
    stream.ServeFrom(recorder);

    holterui::HeadlessSession session;
    if (!gtk) {
        session.Type(pexolin::kInitDialog, pexolin::kIdcName, u"张三 Zhang San");
        session.Type(pexolin::kInitDialog, pexolin::kIdcGender, u"Male");
        session.Type(pexolin::kInitDialog, pexolin::kIdcAge, u"58");
        session.Type(pexolin::kInitDialog, pexolin::kIdcPatientId, u"H-2024-0501");
        session.Type(pexolin::kInitDialog, pexolin::kIdcInitNote, u"24 h Holter, 复查");
        session.Click(pexolin::kInitDialog, pexolin::kIdcPaceHigh);
        // The first confirmation is declined (one Info line in the log), the second taken.
        session.Answer(pexolin::platform::kIdNo);
        session.Click(pexolin::kInitDialog, pexolin::platform::kIdOk);
        session.Click(pexolin::kInitDialog, pexolin::platform::kIdOk);
        session.Click(pexolin::kDataImportDialog, pexolin::platform::kIdOk);
        pexolin::platform::SetDialogHostFactory(session.Factory());
    }
    PexolinHostWindow window{&PrintNotice, nullptr};
    HolterRegisterDeviceNotification(&window, 0x8001);

    std::string patientXml = out + "/patient.xml";
    std::string kmx = out + "/record.kmx";
    std::string deviceXml = out + "/device.xml";
    int init = HolterInitDialog(Host(patientXml).c_str());
    std::printf("HolterInitDialog: %d\n", init);
    int read = HolterReadDataDialog(Host(kmx).c_str(), Host(patientXml).c_str(), 19, 12, 2);
    std::printf("HolterReadDataDialog: %d\n", read);
    int info = HolterGetDeviceInfo(Host(deviceXml).c_str());
    std::printf("HolterGetDeviceInfo: %d\n", info);
    for (const holterui::ShownBox& box : session.Boxes())
        std::printf("message box (dialog %d): %s -> %d\n", box.dialogId, pexolin::ToUtf8(box.text).c_str(), box.answer);
    std::printf("recorder served %d data packets, %lld samples per channel\n", stream.DataPacketsServed(),
                static_cast<long long>(stream.SamplesServed()));
    PrintHeader(kmx);
    pexolin::platform::SetDialogHostFactory(nullptr);
    return init == 0 && read == 0 && info == 0 ? 0 : 1;
}
