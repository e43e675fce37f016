// The device-information and patient XML files: what they hold (read with
// xmllint), round trips, and the rules of reading the patient file back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "pexolin/LogCapture.h"
#include "pexolin/XmlFiles.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

using namespace pexolin;

namespace {

// Saves patient and device records to scratch files and checks them from two sides: xmllint reads
// the XML independently, and LoadPatientInfo reads patient files back. The outside view matters
// because a mistake made alike in writing and reading would survive a round trip. Loading works on
// a target that already has values, so many tests fill it first to tell a kept field from an
// overwritten one. The remaining tests cover inputs that must fail without blocking or changing
// the target, and the log entries of failed saves.
WideText W(const std::string& utf8) { return Utf8ToCString(utf8.c_str()); }

// Error output is merged into the result, so a failed query returns xmllint's message and the
// comparison shows it. Both arguments are quoted because expressions hold brackets, parentheses
// and asterisks that the shell would interpret. One trailing newline is removed, as xmllint ends
// its output with it.
std::string XPath(const std::string& path, const std::string& expression) {
    ToolResult result = RunTool("xmllint --xpath " + ShellQuote(expression) + " " + ShellQuote(path) + " 2>&1");
    if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
    return result.output;
}

bool WellFormed(const std::string& path) {
    return RunTool("xmllint --noout " + ShellQuote(path) + " 2>&1").status == 0;
}

// Holds characters that XML has to escape (&, < and quotes) and Chinese text, so a round trip
// covers escaping and encoding. ExtraText1 is filled although the file does not carry it.
PatientInfo SamplePatient() {
    PatientInfo info;
    info.Name = W("Zhang San & <Li>");
    info.Gender = W("\xE7\x94\xB7");  // a gender name in Chinese
    info.ID = W("P-0042");
    info.Age = W("57");
    info.Note = W("pace \"high\"");
    info.record_time = OleDate(2024, 5, 1, 10, 11, 12);
    info.record_len = W("23:59:58");
    // OptionString gives access to a field that can be assigned, and its numbers start at 1.
    for (int n = 1; n <= 7; ++n) info.OptionString(n) = W("option " + std::to_string(n));
    info.ExtraText1 = W("not in the file");
    return info;
}

class XmlFiles : public testing::Test {
protected:
    WideText PathOf(const std::string& name) { return W(scratch.File(name)); }
    ScratchFolder scratch;
};

}  // namespace

TEST_F(XmlFiles, PatientFileHoldsTheFourteenValuesInOrderAndReadsBack) {
    const std::string path = scratch.File("patient.xml");
    PatientInfo written = SamplePatient();
    ASSERT_TRUE(SavePatientInfo(written, W(path)));
    ASSERT_TRUE(WellFormed(path));
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/Name)"), "Zhang San & <Li>");
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/record_time)"), "2024-05-01 10:11:12");
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/OptionString7)"), "option 7");
    // Five text fields, the record's time and length, and seven options make 14. The positions
    // checked next put the time and length right after the first five.
    EXPECT_EQ(XPath(path, "count(/Holter/Patient/*)"), "14");
    EXPECT_EQ(XPath(path, "name(/Holter/Patient/*[6])"), "record_time");
    EXPECT_EQ(XPath(path, "name(/Holter/Patient/*[7])"), "record_len");
    // The declaration is exactly 56 bytes long, so this compares it byte for byte from the start
    // of the file.
    ToolResult head = RunTool("head -c 56 " + ShellQuote(path));
    EXPECT_EQ(head.output, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>");

    PatientInfo read;
    ASSERT_TRUE(LoadPatientInfo(read, W(path)));
    EXPECT_EQ(read.Name, written.Name);
    EXPECT_EQ(read.Gender, written.Gender);
    EXPECT_EQ(read.ID, written.ID);
    EXPECT_EQ(read.Age, written.Age);
    EXPECT_EQ(read.Note, written.Note);
    EXPECT_EQ(read.record_time, written.record_time);
    EXPECT_EQ(read.record_len, written.record_len);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(read.OptionString(n), written.OptionString(n));
    // The written patient had a text here, so an empty field shows that the file left it out.
    EXPECT_TRUE(read.ExtraText1.empty());
}

// In UTF-16 this character is a surrogate pair. Encoding the two halves separately would give two
// three-byte sequences, which are not valid UTF-8.
TEST_F(XmlFiles, NameBeyondTheBasicPlaneIsOneFourByteSequence) {
    const std::string path = scratch.File("patient.xml");
    PatientInfo info;
    info.Name = W("\xF0\x9F\x98\x80 Wang");  // U+1F600
    ASSERT_TRUE(SavePatientInfo(info, W(path)));
    EXPECT_TRUE(WellFormed(path));
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/Name)"), "\xF0\x9F\x98\x80 Wang");
    PatientInfo read;
    ASSERT_TRUE(LoadPatientInfo(read, W(path)));
    EXPECT_EQ(read.Name, info.Name);
}

// A date without a time reads as midnight, while a text that is no valid date gives the default
// date. The load itself still succeeds in both cases.
TEST_F(XmlFiles, RecordTimeRules) {
    struct Case {
        const char* text;
        OleDate expected;
    } cases[] = {
        {"2023-02-30 08:00:00", OleDate()},  // 30 February: 1900-01-01 12:00:00
        {"2023-02-28", OleDate(2023, 2, 28, 0, 0, 0)},
        {"2024-02-29 23:59:59", OleDate(2024, 2, 29, 23, 59, 59)},
        {"-001--1--1 -1:-1:-1", OleDate()},
        {"garbage", OleDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = scratch.Write("t.xml", std::string("<?xml version=\"1.0\"?><Holter><Patient><record_time>") +
                                                      c.text + "</record_time></Patient></Holter>");
        PatientInfo read;
        // Differs from every expected value, so a load that left the field alone would fail the
        // comparison.
        read.record_time = OleDate(2000, 1, 1, 1, 1, 1);
        ASSERT_TRUE(LoadPatientInfo(read, W(path)));
        EXPECT_EQ(read.record_time, c.expected);
        EXPECT_EQ(read.record_time.GetHour(), c.expected.GetHour());
    }
}

TEST_F(XmlFiles, InvalidRecordTimeIsWrittenAsMinusOnesAndReadsAsTheDefaultDate) {
    const std::string path = scratch.File("patient.xml");
    PatientInfo info;
    // The invalid date's parts are written as -1: the year padded with zeros to four places gives
    // -001, and the others fill their two places as -1. Reading that text back does not restore
    // the invalid state but gives the default date.
    info.record_time.SetInvalid();
    ASSERT_TRUE(SavePatientInfo(info, W(path)));
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/record_time)"), "-001--1--1 -1:-1:-1");
    PatientInfo read;
    read.record_time = OleDate(2020, 1, 1, 0, 0, 0);
    ASSERT_TRUE(LoadPatientInfo(read, W(path)));
    EXPECT_EQ(read.record_time, OleDate());
}

// An empty element counts as no value and leaves the target's field as it was, so loading cannot
// clear a field. Callers who want only the file's data need a fresh PatientInfo.
TEST_F(XmlFiles, EmptyOrMissingValuesKeepTheTargetsFields) {
    const std::string path = scratch.File("patient.xml");
    PatientInfo info = SamplePatient();
    info.Name.clear();
    ASSERT_TRUE(SavePatientInfo(info, W(path)));
    EXPECT_EQ(XPath(path, "count(/Holter/Patient/Name)"), "1");  // written even when empty
    PatientInfo read;
    read.Name = W("kept");
    ASSERT_TRUE(LoadPatientInfo(read, W(path)));
    EXPECT_EQ(read.Name, W("kept"));
    EXPECT_EQ(read.ID, info.ID);

    // Name is absent here, and Age starts with an element before its text; both fields must keep
    // the sample's values.
    std::string partial = scratch.Write("partial.xml", "<Holter><Patient><ID>X1</ID><Age><b/>3</Age></Patient></Holter>");
    PatientInfo some = SamplePatient();
    ASSERT_TRUE(LoadPatientInfo(some, W(partial)));
    EXPECT_EQ(some.ID, W("X1"));
    EXPECT_EQ(some.Age, W("57"));  // first child is not text
    EXPECT_EQ(some.Name, SamplePatient().Name);
}

// A true result does not prove that a patient was read: a well-formed file without a Holter
// element succeeds and changes nothing, while Holter without Patient fails. The last two rows end
// on a lead byte, E0 announcing two more bytes and F0 three, so a reader that trusted it would run
// past the end of the text.
TEST_F(XmlFiles, LoadOutcomes) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        bool result;
    } cases[] = {
        {"missing file", nullptr, false},
        {"empty file", "", false},
        {"malformed", "<Holter><Patient><Name>x</Patient>", false},
        {"no Holter element", "<Other><Patient><Name>x</Name></Patient></Other>", true},
        {"Holter without Patient", "<Holter><DeviceInfo/></Holter>", false},
        {"ends inside a character", "<Holter><Patient><Name>Zh\xE0", false},
        {"name ends inside a character", "<Holter><Patient><\xF0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.content ? scratch.Write("load.xml", c.content) : scratch.File("none.xml");
        PatientInfo target = SamplePatient();
        EXPECT_EQ(LoadPatientInfo(target, W(path)), c.result);
        // Holds for failed and successful rows alike, as none of them supplies a usable name.
        EXPECT_EQ(target.Name, SamplePatient().Name);
    }
    PatientInfo target;
    EXPECT_FALSE(LoadPatientInfo(target, WideText()));
}

TEST_F(XmlFiles, OnlyARegularFileIsReadAndAFifoDoesNotBlock) {
    const std::string fifo = scratch.File("fifo.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Runs on its own thread so that a blocked open can be noticed here. The async policy is
    // needed: a deferred call would never become ready and would run inside get().
    std::future<bool> load = std::async(std::launch::async, [&] {
        PatientInfo target;
        return LoadPatientInfo(target, W(fifo));
    });
    if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer lets the waiting open go, so that the test can end.
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails at once if the FIFO has no reader, so the
        // descriptor may be negative. Closing it gives the reader an end of file.
        if (writer >= 0) close(writer);
        ADD_FAILURE() << "the load waited for a writer of the FIFO";
    }
    // get() waits for the load to finish, so a blocked one has to be released before this line.
    EXPECT_FALSE(load.get());
    // A folder has no content to read as a file, and /dev/zero never ends, so reading it to its
    // end would not return.
    for (const std::string& other : {scratch.Path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(other);
        PatientInfo target;
        EXPECT_FALSE(LoadPatientInfo(target, W(other)));
    }
}

TEST_F(XmlFiles, SavingTwiceLeavesOnlyTheSecondDocument) {
    // Starts with 5000 bytes of junk. Any of it left behind the closing tag would make the file
    // ill-formed, so saving has to drop the old content, not just write over its beginning.
    const std::string path = scratch.Write("patient.xml", std::string(5000, 'x'));
    PatientInfo first = SamplePatient();
    ASSERT_TRUE(SavePatientInfo(first, W(path)));
    PatientInfo second;
    second.Name = W("second");
    ASSERT_TRUE(SavePatientInfo(second, W(path)));
    EXPECT_TRUE(WellFormed(path));
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/Name)"), "second");
    // The first patient had an ID and the second has none, so nothing of the first may remain.
    EXPECT_EQ(XPath(path, "string(/Holter/Patient/ID)"), "");
}

TEST_F(XmlFiles, DeviceInfoFile) {
    const std::string path = scratch.File("device.xml");
    DeviceInfoRecord record{};
    record.SetSampleRate(500);
    record.SetChannelCount(8);  // a recorder that reports 12
    record.SetDeviceType(5);
    record.SetMaxRecordHours(24);
    const uint8_t id[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(record.uniqueId, id, sizeof id);
    // The sizes here and for the firmware include the terminator: five letters plus one, and six
    // characters plus one.
    std::memcpy(record.model, "VT20B", 6);
    // Fills the field to its last byte, so the writer must stop at the field's size; the expected
    // value is 32 letters long.
    std::memset(record.company, 'C', sizeof record.company);  // no terminator in its field
    std::memcpy(record.firmware, "FW 1.0", 7);
    ASSERT_TRUE(SaveDeviceInfo(record, W(path)));
    ASSERT_TRUE(WellFormed(path));
    // The rows stand in the order the elements have in the file, which the loop checks by
    // position. The device type 5 appears as the two-digit text 05, and the eight id bytes as 16
    // hexadecimal digits.
    struct Field {
        const char* element;
        std::string value;
    } fields[] = {
        {"SampleRate", "500"},      {"Channels", "8"},          {"HolterVersion", "05"},
        {"DeviceName", "VT20B"},    {"CompanyName", std::string(32, 'C')},
        {"UniqueID", "0123456789ABCDEF"}, {"FirmwareVersion", "FW 1.0"}, {"MaxRecordLength", "24"},
    };
    // XPath positions start at 1. The increment sits in the second check of the loop, so that
    // check must run once per row.
    int position = 1;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.element);
        EXPECT_EQ(XPath(path, std::string("string(/Holter/DeviceInfo/") + f.element + ")"), f.value);
        EXPECT_EQ(XPath(path, "name(/Holter/DeviceInfo/*[" + std::to_string(position++) + "])"), f.element);
    }
    EXPECT_EQ(XPath(path, "string(/Holter/DeviceInfo/MaxRecordLength/@unit)"), "hours");
}

TEST_F(XmlFiles, FolderOutsideTheAnsiCodePageWorksAndAnUnwritablePathFails) {
    // Mixes Chinese letters with a character beyond the Basic Multilingual Plane, so a path forced
    // through a narrower encoding would not find the folder.
    std::string folder = scratch.File("\xE7\x97\x85\xE4\xBA\xBA-\xF0\x9F\x98\x80");
    ASSERT_EQ(RunTool("mkdir " + ShellQuote(folder)).status, 0);
    PatientInfo info = SamplePatient();
    ASSERT_TRUE(SavePatientInfo(info, W(folder + "/p.xml")));
    PatientInfo read;
    EXPECT_TRUE(LoadPatientInfo(read, W(folder + "/p.xml")));
    EXPECT_EQ(read.Name, info.Name);
    // Has to exist before the failing saves below, whose messages it collects.
    pexolintest::LogCapture log;
    // Saving does not create a missing parent folder; it returns false and logs the path.
    EXPECT_FALSE(SavePatientInfo(info, W(scratch.File("no-such-folder/p.xml"))));
    EXPECT_FALSE(SaveDeviceInfo(DeviceInfoRecord{}, W(scratch.File("no-such-folder/d.xml"))));
    const std::vector<std::string> expected = {
        pexolintest::LogCapture::Entry("Error", "XmlFiles.cpp", "SavePatientInfo",
                                       "open patient file(" + scratch.File("no-such-folder/p.xml") + ") failed"),
        pexolintest::LogCapture::Entry("Error", "XmlFiles.cpp", "SaveDeviceInfo",
                                       "open device file(" + scratch.File("no-such-folder/d.xml") + ") failed"),
    };
    // The whole list is compared, so an additional entry or a changed order fails as well.
    EXPECT_EQ(log.Entries(), expected);
}
