// The three recorder exports up to their dialogs: null paths, the open
// failure and its timing, the information read, the company and channel
// checks, and the device-information file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "HolterRig.h"
#include "pexolin/base/StringTable.h"

namespace holtertest {
namespace {

using pexolin::platform::kIdCancel;

// Runs the three recorder exports against the simulated recorder and checks what they leave
// behind: return code, boxes, log lines, codes posted to the host, and whether the process's one
// reader is still open. A test changes the rig first (a fault, an identity, bytes of the patient
// block), then calls an export, then reads the session and the log. SetUp renews the recorder, but
// NewSession renews just the dialog session, so rows of a table must overwrite or clear the rest
// themselves.
class DeviceExportsTest : public HolterExportTest {
protected:
    // The data import export on a.kmx and a.xml of the scratch folder.
    int ReadDataDialog() {
        return HolterReadDataDialog(Wide(scratch.File("a.kmx")).c_str(), Wide(scratch.File("a.xml")).c_str(), 19, 12,
                                    2);
    }

    // The data import dialog cancelled as soon as it shows: its runs.
    std::vector<holterui::DialogRun> CancelledImportRuns() {
        // The click has to be queued before the call, because ReadDataDialog does not return until
        // the dialog is over.
        session->Click(pexolin::kDataImportDialog, kIdCancel);
        EXPECT_EQ(ReadDataDialog(), PexolinDialogCancelled);
        return session->Runs();
    }
};

TEST_F(DeviceExportsTest, NullPathsAreLoggedOnlyAndLeaveTheRecorderAlone) {
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* message;
    } cases[] = {
        {"HolterReadDataDialog", [] { return HolterReadDataDialog(nullptr, L"x.xml", 19, 12, 2); },
         "pStrKmxFileFullPath or pStrPatientInfoXmlFullPath  is null"},
        {"HolterReadDataDialog", [] { return HolterReadDataDialog(L"x.kmx", nullptr, 19, 12, 2); },
         "pStrKmxFileFullPath or pStrPatientInfoXmlFullPath  is null"},
        {"HolterInitDialog", [] { return HolterInitDialog(nullptr); }, "pStrPatientInfoXmlFullPath is null"},
        {"HolterGetDeviceInfo", [] { return HolterGetDeviceInfo(nullptr); }, "pStrDeviceInfoXmlFullPath  is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and command list are emptied per row, so the exact comparison below sees this call
        // alone. An export that spoke to the recorder before testing its path would leave a
        // command.
        log.Clear();
        rig->recorder.commands.clear();
        EXPECT_EQ(c.call(), PexolinNullPath);
        EXPECT_EQ(log.Entries(),
                  std::vector<std::string>{pexolintest::LogCapture::Entry("Error", "Exports.cpp", c.name, c.message)});
        EXPECT_TRUE(rig->recorder.commands.empty());
    }
    EXPECT_TRUE(session->Boxes().empty());
    EXPECT_TRUE(session->Runs().empty());
}

// The rows bracket the limit: 2900 and 3000 ms post nothing and 3100 ms posts code 2, so an open
// of exactly 3000 ms is not yet slow.
TEST_F(DeviceExportsTest, SlowOpenFailureTellsTheHostBeforeTheBox) {
    struct Case {
        uint32_t elapsed;
        bool codeTwo;
    } cases[] = {{2900, false}, {3000, false}, {3100, true}};
    rig->devices[0].openFails = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        NewSession();
        posted.clear();
        uint32_t calls = 0;
        // This is 256 ticks short of the wrap: with 2900 elapsed the later reading is 2644, below
        // the first, and unsigned subtraction still gives 2900.
        uint32_t start = 0xFFFFFF00u;  // the tick count wraps during the open
        // The first reading is the start and later ones are the end, however often the export
        // looks at the clock.
        HookGuard clock(pexolin::SetTickClock, [&] { return calls++ == 0 ? start : start + c.elapsed; });
        EXPECT_EQ(ReadDataDialog(), PexolinCannotOpen);
        std::vector<Posted> codes = PostedCodes();
        if (c.codeTwo) {
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(codes[0].message, kHostMessage);
            EXPECT_EQ(codes[0].wParam, 2u);
            // The count was taken when the code arrived, so 0 proves the host heard before the box
            // went up.
            EXPECT_EQ(codes[0].boxesBefore, 0u);
        } else {
            EXPECT_TRUE(codes.empty());
        }
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"can't connect the holter device!"});
    }
    EXPECT_EQ(LogLinesWith("func:HolterReadDataDialog line:"), 3);
    EXPECT_EQ(LogLinesWith("OpenDevice failed for read"), 3);
}

TEST_F(DeviceExportsTest, OpenFailureOfEachExport) {
    rig->devices[0].openFails = true;
    EXPECT_EQ(HolterInitDialog(Wide(scratch.File("p.xml")).c_str()), PexolinCannotOpen);
    EXPECT_EQ(HolterGetDeviceInfo(Wide(scratch.File("d.xml")).c_str()), PexolinCannotOpen);
    EXPECT_EQ(LogLinesWith("func:HolterInitDialog line:"), 1);
    EXPECT_EQ(LogLinesWith("OpenDevice failed for write"), 1);
    EXPECT_EQ(LogLinesWith("OpenDevice failed for get device info"), 1);
    // Only the dialog export shows a box.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"can't connect the holter device!"});
}

TEST_F(DeviceExportsTest, CompanyDifferingOnlyInCaseIsRejectedAndClosed) {
    // A comparison that ignored case would accept this name and go on to a dialog; the empty
    // Runs() at the end shows that none opened.
    rig->recorder.identity.company = "vardik";
    EXPECT_EQ(ReadDataDialog(), PexolinRejected);
    // Checked between the two calls, so it is the first rejection that closed the shared reader,
    // not something the second export did.
    EXPECT_FALSE(pexolin::TheReadDevice().IsOpened());
    EXPECT_EQ(HolterInitDialog(Wide(scratch.File("a.xml")).c_str()), PexolinRejected);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"can't read data from the holter device!",
                                                    "can't read data from the holter device!"}));
    EXPECT_EQ(LogLinesWith("readed company name(vardik) is not the expected company name"), 2);
    // The expected name is a build setting and never reaches the log.
    EXPECT_EQ(LogLinesWith("VARDIK"), 0);
    EXPECT_TRUE(session->Runs().empty());
}

TEST_F(DeviceExportsTest, FailedInformationReadClosesTheRecorder) {
    // SetUp sets the transfer count back to 0, so this position holds whichever tests ran before.
    // The open itself succeeds, hence PexolinRejected below and not PexolinCannotOpen.
    rig->devices[0].AddFault(5, holtersim::TransferFault::Failure);  // the second information read
    EXPECT_EQ(HolterGetDeviceInfo(Wide(scratch.File("d.xml")).c_str()), PexolinRejected);
    EXPECT_FALSE(pexolin::TheReadDevice().IsOpened());
    EXPECT_EQ(LogLinesWith("func:HolterGetDeviceInfo line:"), 1);
    EXPECT_EQ(LogLinesWith("ReadPatienInfo failed"), 1);
    // A failed read gives a box in this export, although its failed open gives none.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"can't read data from the holter device!"});
}

TEST_F(DeviceExportsTest, ChannelLabelOfEachRecorderAndCancelWithoutCodeTwo) {
    struct Case {
        int reported;
        const char* label;
    } cases[] = {{3, "3Channel"}, {12, "12Channel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        NewSession();
        rig->recorder.channels = c.reported;
        std::vector<holterui::DialogRun> runs = CancelledImportRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].result, kIdCancel);
        EXPECT_EQ(pexolin::ToUtf8(runs[0].controls.at(pexolin::kIdcChannels).text), c.label);
        EXPECT_FALSE(pexolin::TheReadDevice().IsOpened());  // the dialog closed it
    }
    // NewSession leaves the posted codes alone, so this covers the cancels of both rows:
    // cancelling is not reported to the host.
    EXPECT_TRUE(PostedCodes().empty());
}

TEST_F(DeviceExportsTest, ReviewStateOfTheDataImportDialog) {
    rig->recorder.identity.model = "VT05 TEST";
    rig->recorder.paceCode = 0;
    rig->recorder.patientBlock[0] = 2;  // the recorder's block asks for high pace detection
    const char name[] = "Zhang";
    // sizeof counts the closing zero, so six bytes are written and the name ends there.
    std::memcpy(&rig->recorder.patientBlock[168], name, sizeof name);
    std::vector<holterui::DialogRun> runs = CancelledImportRuns();
    ASSERT_EQ(runs.size(), 1u);
    const auto& controls = runs[0].controls;
    EXPECT_EQ(pexolin::ToUtf8(controls.at(pexolin::kIdcName).text), "Zhang");
    EXPECT_EQ(controls.at(pexolin::kIdcName).textLimit, 63);
    EXPECT_EQ(controls.at(pexolin::kIdcImportNote).textLimit, 99);
    // Cancel came in the review state, so there is no duration yet, the convert and progress
    // controls are hidden, and OK is shown and enabled.
    EXPECT_EQ(pexolin::ToUtf8(controls.at(pexolin::kIdcDuration).text), "--:--:--");
    EXPECT_EQ(pexolin::ToUtf8(controls.at(pexolin::kIdcModelName).text), "VT05 TEST");
    EXPECT_TRUE(controls.at(pexolin::kIdcPaced).checked);
    EXPECT_FALSE(controls.at(pexolin::kIdcConvert).visible);
    EXPECT_FALSE(controls.at(pexolin::kIdcProgress).visible);
    EXPECT_TRUE(controls.at(pexolin::platform::kIdOk).visible);
    EXPECT_TRUE(controls.at(pexolin::platform::kIdOk).enabled);
    EXPECT_EQ(pexolin::ToUtf8(controls.at(pexolin::kIdcStatus).text), "");
    EXPECT_EQ(pexolin::ToUtf8(controls.at(pexolin::kIdcRecordFrom).pickerFormat), "yyyy-MM-dd HH:mm:ss");
    // The start stamp of packet 0: 2024-05-01 10:11:12.
    const pexolin::platform::PickerTime& from = controls.at(pexolin::kIdcRecordFrom).pickerTime;
    EXPECT_EQ(from.year, 2024);
    EXPECT_EQ(from.month, 5);
    EXPECT_EQ(from.day, 1);
    EXPECT_EQ(from.hour, 10);
    EXPECT_EQ(from.minute, 11);
    EXPECT_EQ(from.second, 12);
}

TEST_F(DeviceExportsTest, RecordFromDateRules) {
    struct Case {
        const char* name;
        // For example {10, 11, 12, 24, 5, 1} is 2024-05-01 10:11:12. A single byte in range, as
        // the 0x07 in the second row, does not make a stamp.
        uint8_t stamp[6];  // as packet 0 sends it: hour, minute, second, year - 2000, month, day
        const char* timeText;
        pexolin::platform::PickerTime expected;
    } cases[] = {
        {"valid stamp wins over the text", {10, 11, 12, 24, 5, 1}, "20230101000000_V001", {2024, 5, 1, 10, 11, 12}},
        {"no stamp: the block's text", {0xFF, 0xFF, 0x07, 0xFF, 0xFF, 0xFF}, "20240501083000_V001", {2024, 5, 1, 8, 30, 0}},
        {"30 February: the block's text", {0, 0, 0, 24, 2, 30}, "20240501083000_V001", {2024, 5, 1, 8, 30, 0}},
        {"neither: the time now", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "no date here_V001", {2025, 2, 3, 4, 5, 6}},
    };
    log.now = pexolin::platform::LocalTime{2025, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewSession();
        std::memcpy(rig->recorder.startStamp, c.stamp, 6);
        // The recorder is kept between rows, so the 20-byte field is emptied first. The last text
        // has 17 characters and would otherwise be followed by the final two of the 19-character
        // text before it.
        std::memset(&rig->recorder.patientBlock[148], 0, 20);
        std::memcpy(&rig->recorder.patientBlock[148], c.timeText, std::strlen(c.timeText));
        std::vector<holterui::DialogRun> runs = CancelledImportRuns();
        ASSERT_EQ(runs.size(), 1u);
        const pexolin::platform::PickerTime& t = runs[0].controls.at(pexolin::kIdcRecordFrom).pickerTime;
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  std::vector<int>({c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                    c.expected.minute, c.expected.second}));
    }
}

TEST_F(DeviceExportsTest, OlderLayoutBlockIsUpgradedBeforeUse) {
    // Older layout: ID at 8, name at 128, time text at 108 without "_V".
    rig->recorder.patientBlock.fill(0);
    std::memcpy(&rig->recorder.patientBlock[8], "ID7", 4);
    std::memcpy(&rig->recorder.patientBlock[108], "20240501083000", 15);
    std::memcpy(&rig->recorder.patientBlock[128], "Older Name", 11);
    // Without a valid stamp the date must come from the block's text, so hour 8 below shows that
    // 083000 was found at its older place. A valid stamp would hide that.
    std::memset(rig->recorder.startStamp, 0xFF, 6);
    std::vector<holterui::DialogRun> runs = CancelledImportRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(pexolin::ToUtf8(runs[0].controls.at(pexolin::kIdcName).text), "Older Name");
    EXPECT_EQ(pexolin::ToUtf8(runs[0].controls.at(pexolin::kIdcPatientId).text), "ID7");
    EXPECT_EQ(runs[0].controls.at(pexolin::kIdcRecordFrom).pickerTime.hour, 8);
}

TEST_F(DeviceExportsTest, DeviceInformationIsSavedAndTheRecorderStaysOpen) {
    std::string path = scratch.File("device.xml");
    EXPECT_EQ(HolterGetDeviceInfo(Wide(path).c_str()), PexolinOk);
    // Success leaves the reader open, unlike a rejection; TearDown closes it before the next test.
    EXPECT_TRUE(pexolin::TheReadDevice().IsOpened());
    std::ifstream in(path);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<Channels>8</Channels>"), std::string::npos);
    // xmllint gives 0 for a well-formed file. It has to be installed, since a shell that cannot
    // find it returns another status and fails the test.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

TEST_F(DeviceExportsTest, DeviceInformationThatCannotBeSavedStillGivesZero) {
    // The parent folders do not exist, so the file cannot be opened. The information was read all
    // the same, and the log alone tells of the lost file.
    EXPECT_EQ(HolterGetDeviceInfo(Wide(scratch.File("missing/folder/device.xml")).c_str()), PexolinOk);
    EXPECT_TRUE(pexolin::TheReadDevice().IsOpened());
    EXPECT_EQ(LogLinesWith("open device file("), 1);
    EXPECT_TRUE(session->Boxes().empty());
}

}  // namespace
}  // namespace holtertest
