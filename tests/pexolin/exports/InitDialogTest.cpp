// The initialisation dialog through HolterInitDialog: confirmation, the
// pace byte, the time written, the read-back check and the patient file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "HolterRig.h"

namespace holtertest {
namespace {

using pexolin::platform::kIdCancel;
using pexolin::platform::kIdNo;
using pexolin::platform::kIdOk;
using pexolin::platform::kIdYes;

// A file that cannot be opened gives an empty string, so a check that some text is absent would
// pass without any file. Pair such checks with one for text that must be there.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class InitDialogTest : public HolterExportTest {
protected:
    // Returns only when the dialog has ended, so each test queues its typing, answers and clicks
    // in session first, down to the click that closes the dialog.
    int Run() { return HolterInitDialog(Wide(xml).c_str()); }
    std::string xml = scratch.File("patient.xml");
};

TEST_F(InitDialogTest, PaceChoicesAreWrittenAsTheBlocksFirstByte) {
    // The two bytes agree for off and low and differ only for high (2 against 0xAF), so the third
    // row is the one that shows a mix-up between them.
    struct Case {
        int radio;
        uint8_t blockByte;
        uint8_t paceCode;
    } cases[] = {{pexolin::kIdcPaceOff, 0, 0}, {pexolin::kIdcPaceLow, 1, 1}, {pexolin::kIdcPaceHigh, 2, 0xAF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        // The box check below expects exactly two texts, so each case needs a session of its own.
        NewSession();
        session->Type(pexolin::kInitDialog, pexolin::kIdcName, u"王小明");
        session->Click(pexolin::kInitDialog, c.radio);
        // No answer is queued for the Yes/No box; the session then takes it as yes, and the write
        // goes ahead.
        session->Click(pexolin::kInitDialog, kIdOk);
        // One-digit parts show the zero padding in both forms: 20240305070809 in the identity and
        // 2024-03-05 07:08:09 in the file.
        log.now = pexolin::platform::LocalTime{2024, 3, 5, 7, 8, 9};
        EXPECT_EQ(Run(), PexolinOk);
        const holtersim::Bytes& command = rig->recorder.lastWriteInfo;
        // The size is asserted first because the checks below index as far as byte 510.
        ASSERT_EQ(command.size(), 512u);
        // The patient block starts at byte 6 of the command, so its offset 148 is command byte 154
        // and its offset 168 is byte 174.
        EXPECT_EQ(command[6], c.blockByte);
        EXPECT_EQ(command[498], c.paceCode);
        // 500 is 0x1F4, and this is its low byte.
        EXPECT_EQ(command[510], 0xF4);  // nothing selects a rate: 500
        // The identity has 19 characters; with its terminator it fills offsets 148 to 167, right
        // up to the name at 168.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&command[6 + 148])), "20240305070809_V001");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&command[6 + 168])), "王小明");
        EXPECT_EQ((std::vector<std::string>{"This operation will overwrite the information in the holter device, are you sure?",
                                            "The operation succssed!"}),
                  BoxTexts());
        EXPECT_EQ(session->Boxes()[0].kind, pexolin::platform::BoxKind::YesNo);
        EXPECT_NE(ReadText(xml).find("<record_time>2024-03-05 07:08:09</record_time>"), std::string::npos);
        EXPECT_FALSE(pexolin::TheReadDevice().IsOpened());  // the dialog closed it
    }
    EXPECT_EQ(std::system(("xmllint --noout '" + xml + "'").c_str()), 0);
}

TEST_F(InitDialogTest, FieldsStartFromThePatientFileAndPaceFromOff) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dialog reads it.
    std::ofstream(xml) << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                          "<Holter><Patient><Name>Wang</Name><Gender>Female</Gender><ID>P-7</ID>"
                          "<Age>61</Age><Note>n</Note><record_len>01:00:00</record_len>"
                          "<OptionString5>kept out</OptionString5></Patient></Holter>\n";
    // The recorder already holds pace 2. The dialog must ignore it, start from off and write 0.
    rig->recorder.patientBlock[0] = 2;
    session->Click(pexolin::kInitDialog, kIdOk);
    EXPECT_EQ(Run(), PexolinOk);
    std::vector<holterui::DialogRun> runs = session->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(pexolin::ToUtf8(runs[0].controls.at(pexolin::kIdcName).text), "Wang");
    EXPECT_EQ(pexolin::ToUtf8(runs[0].controls.at(pexolin::kIdcGender).text), "Female");
    EXPECT_TRUE(runs[0].controls.at(pexolin::kIdcPaceOff).checked);
    EXPECT_EQ(rig->recorder.lastWriteInfo[6], 0);
    // Only the five texts and the new time are carried into the saved file.
    std::string saved = ReadText(xml);
    // This also proves the file was written, without which the two absence checks below would mean
    // nothing.
    EXPECT_NE(saved.find("<Name>Wang</Name>"), std::string::npos);
    EXPECT_EQ(saved.find("kept out"), std::string::npos);
    EXPECT_EQ(saved.find("01:00:00"), std::string::npos);
}

TEST_F(InitDialogTest, HostilePatientFilesOpenAnEmptyDialog) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"nested 50,000 levels",
         [](const std::string& path) {
             std::ofstream out(path);
             // The name comes before the nesting and every tag is closed, so an empty name field
             // shows that the whole file was turned down, not read up to the deep part.
             out << "<Holter><Patient><Name>Deep</Name>";
             for (int i = 0; i < 50000; ++i) out << "<a>";
             for (int i = 0; i < 50000; ++i) out << "</a>";
             out << "</Patient></Holter>";
         }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewSession();
        // mkfifo fails on a path that exists, so the file of the case before has to go first.
        std::remove(xml.c_str());
        c.make(xml);
        session->Click(pexolin::kInitDialog, kIdCancel);
        // A FIFO with no writer blocks a plain open for reading, so a loader that opened it that
        // way would hang here, not fail.
        EXPECT_EQ(Run(), PexolinDialogCancelled);
        std::vector<holterui::DialogRun> runs = session->Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].controls.at(pexolin::kIdcName).text, u"");
    }
    std::remove(xml.c_str());
}

TEST_F(InitDialogTest, AnsweringNoWritesNothing) {
    session->Type(pexolin::kInitDialog, pexolin::kIdcName, u"Typed");
    session->Answer(kIdNo);
    session->Click(pexolin::kInitDialog, kIdOk);
    // Answering no leaves the dialog open, so the script needs this click to end it.
    session->Click(pexolin::kInitDialog, kIdCancel);
    EXPECT_EQ(Run(), PexolinDialogCancelled);
    EXPECT_TRUE(rig->recorder.lastWriteInfo.empty());
    EXPECT_EQ(LogLinesWith("Info\t"), 1);
    EXPECT_EQ(LogLinesWith("func:CPrepareDeviceWnd::OnBnClickedOk line:"), 1);
    EXPECT_EQ(LogLinesWith("user not choice write info"), 1);
    EXPECT_EQ(pexolin::ToUtf8(session->Runs()[0].controls.at(pexolin::kIdcName).text), "Typed");
}

TEST_F(InitDialogTest, FailedWriteClosesTheRecorderAndEveryRetryFails) {
    // The time read back then differs from the time written, which fails the first attempt.
    rig->recorder.garbleWrittenTime = true;
    session->Click(pexolin::kInitDialog, kIdOk);
    session->Click(pexolin::kInitDialog, kIdOk);
    session->Click(pexolin::kInitDialog, kIdCancel);
    EXPECT_EQ(Run(), PexolinDialogCancelled);
    std::vector<std::string> boxes = BoxTexts();
    // Each attempt shows two boxes: the question (0 and 2) and then the failure (1 and 3).
    ASSERT_EQ(boxes.size(), 4u);
    // The three escaped bytes are the UTF-8 form of the full-width exclamation mark.
    EXPECT_EQ(boxes[1], "The operation fails\xEF\xBC\x81Please re-insert the holter device!");
    EXPECT_EQ(boxes[3], boxes[1]);
    EXPECT_EQ(LogLinesWith("WritePatienInfo failed"), 2);
    EXPECT_EQ(LogLinesWith("not open device"), 1);  // the retry finds the recorder closed
}

TEST_F(InitDialogTest, TextOverItsLimitFailsTheExchange) {
    // Twenty characters are one over the limit of 19. The exchange fails before the question is
    // asked, so the limit message is the only box.
    session->Type(pexolin::kInitDialog, pexolin::kIdcAge, std::u16string(20, u'9'));
    session->Click(pexolin::kInitDialog, kIdOk);
    session->Click(pexolin::kInitDialog, kIdCancel);
    EXPECT_EQ(Run(), PexolinDialogCancelled);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter no more than 19 characters."});
    EXPECT_EQ(LogLinesWith("UpdateData failed"), 1);
    EXPECT_TRUE(rig->recorder.lastWriteInfo.empty());
}

}  // namespace
}  // namespace holtertest
