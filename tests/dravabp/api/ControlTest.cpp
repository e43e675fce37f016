// The control and system-information exports against the simulated
// recorder: the command-2 block of DravABP_Init byte for byte, the system
// information and OEM text only from a fresh reply, flags, codes.
#include <functional>

#include "ControlFixture.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/FrameProtocol.h"

using drav::SystemInfoBlock;
using B = drav::SystemInfoBlock;

namespace {

using BlockEdit = std::function<void(SystemInfoBlock&)>;
using InfoEdit = std::function<void(SystemInfo&)>;

// A SystemInfo unlike the recorder's block in every field.
SystemInfo HostInfo() {
    // The structure is zeroed first because the name and ID are copied without a terminator. After
    // the memset their remaining bytes are zero, which is what SetText later expects in the block.
    SystemInfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.PatientName, "Anna", 4);
    std::memcpy(info.PatientID, "P-77", 4);
    info.PatientSex = 2;
    info.PatientAge = 44;
    info.PatientValue = 0x1234;
    info.PatientValue2 = 0xBEEF;
    // Mode 0 with interval 20 and configuration bytes 40 to 49 is the neutral start. The cases
    // change just the fields they are about, so a value such as 3 or 4 in a configuration byte
    // comes from the case itself.
    info.SampleMode = 0;
    info.SampleInterval = 20;
    info.DayStart = 480;
    info.DayEnd = 1380;
    for (int i = 0; i < 10; ++i) info.SampleConfig[i] = static_cast<uint8_t>(40 + i);
    return info;
}

// Replaces a 16-byte text field. The whole field is cleared before the copy, otherwise the tail of
// a longer old text would stay behind the new one. The text must be at most 16 bytes, since
// nothing here limits the copy.
void SetText(SystemInfoBlock& b, int offset, const char* text) {
    std::memset(b.bytes + offset, 0, 16);
    std::memcpy(b.bytes + offset, text, std::strlen(text));
}

// The fields of the host's info that flags 0x3F and 0x80 merge.
void ExpectPatientAndDay(SystemInfoBlock& b) {
    // The sampling fields are left out because they depend on flag 0x40 and on the mode. The case
    // that uses flags 0xFF adds them itself.
    SetText(b, B::PatientName, "Anna");
    SetText(b, B::PatientID, "P-77");
    b.bytes[B::PatientSex] = 2;
    b.bytes[B::PatientAge] = 44;
    b.SetU16(B::PatientValue, 0x1234);
    b.SetU16(B::PatientValue2, 0xBEEF);
    b.SetU16(B::DayStart, 480);
    b.SetU16(B::DayEnd, 1380);
}

}  // namespace

class Control : public SimRecorderTest {};

// Each case: how the recorder's block starts, the host's info (or none) and
// flags, and how the sent block differs from the recorder's block after the
// rules every Init applies (patient cleared, time stamped, base rolled).
TEST_F(Control, InitSendsTheMergedAndCheckedBlock) {
    // recorderBlock edits the simulated recorder before it is opened, info edits a fresh HostInfo,
    // and expected is applied last, on top of the common rules. The info edit also runs when
    // withInfo is false, but Init then gets a null pointer and the result is unused.
    struct Case {
        const char* name;
        BlockEdit recorderBlock;
        bool withInfo;
        InfoEdit info;
        unsigned flags;
        BlockEdit expected;
    };
    const BlockEdit none = [](SystemInfoBlock&) {};
    const InfoEdit same = [](SystemInfo&) {};
    // Numbers behind the later cases: day start 1500 - 1440 = 60; a window of 600 to 630 falls
    // back to 420 and 1320, as does an end before the start. Base 100 + 200 records = 300, less
    // 256 is 44. Base 300 with 5 records gives 5, not 49, so a base that large does not enter the
    // sum. 255 + 65535 = 65790, less 65536 is 254. RecordSetting2 keeps 126 and 300, but 100
    // becomes 296 and not the nearest accepted value.
    const Case cases[] = {
        {"null info, all flags", none, false, same, 0xFF, none},
        {"info, flags 0", none, true, same, 0x00, none},
        {"info, flags 0xFF, mode 0", none, true, same, 0xFF,
         [](SystemInfoBlock& b) {
             ExpectPatientAndDay(b);
             // In mode 0 the interval is merged and the host's configuration bytes 40 to 49 are
             // not, so an interval edit is the whole sampling change expected here.
             b.bytes[B::SampleInterval] = 20;
         }},
        {"only the name", none, true, same, 0x01,
         [](SystemInfoBlock& b) { SetText(b, B::PatientName, "Anna"); }},
        {"other bits ignored", none, true, same, 0xFFFFFF00u, none},
        {"mode 1 raises small configuration bytes", none, true,
         [](SystemInfo& i) { i.SampleMode = 1; i.SampleConfig[1] = 3; i.SampleConfig[3] = 4; }, 0x40,
         [](SystemInfoBlock& b) {
             // Modes 1 and 2 take over just configuration bytes 1 and 3. The host's interval 20
             // and its other eight configuration bytes must not show up in the sent block.
             b.bytes[B::SampleMode] = 1;
             // Values below 5 are replaced by a default that depends on the position: 3 in byte 1
             // becomes 15, and 4 in byte 3 becomes 30.
             b.bytes[B::SampleConfig + 1] = 15;
             b.bytes[B::SampleConfig + 3] = 30;
         }},
        {"mode 2 keeps configuration bytes of 5 and more", none, true,
         [](SystemInfo& i) { i.SampleMode = 2; i.SampleConfig[1] = 5; i.SampleConfig[3] = 99; }, 0x40,
         [](SystemInfoBlock& b) {
             b.bytes[B::SampleMode] = 2;
             // 5 is the smallest value that is kept, so this case and the 4 in the case before it
             // pin both sides of the limit.
             b.bytes[B::SampleConfig + 1] = 5;
             b.bytes[B::SampleConfig + 3] = 99;
         }},
        {"mode 3 with interval 5", none, true,
         [](SystemInfo& i) { i.SampleMode = 3; i.SampleInterval = 5; }, 0x40,
         [](SystemInfoBlock& b) {
             // Mode 3 is taken over with interval 5 but refused as a whole with interval 6: the
             // next case expects even the mode byte to stay as the recorder had it.
             b.bytes[B::SampleMode] = 3;
             b.bytes[B::SampleInterval] = 5;
             // Mode 3 is the one case here in which all ten configuration bytes travel to the
             // recorder.
             for (int i = 0; i < 10; ++i) b.bytes[B::SampleConfig + i] = static_cast<uint8_t>(40 + i);
         }},
        {"mode 3 with interval 6 changes nothing", none, true,
         [](SystemInfo& i) { i.SampleMode = 3; i.SampleInterval = 6; }, 0x40, none},
        {"mode 7 becomes 8", none, true, [](SystemInfo& i) { i.SampleMode = 7; }, 0x40,
         [](SystemInfoBlock& b) { b.bytes[B::SampleMode] = 8; }},
        {"mode 0 interval below 5", none, true, [](SystemInfo& i) { i.SampleInterval = 4; }, 0x40,
         [](SystemInfoBlock& b) { b.bytes[B::SampleInterval] = 15; }},
        {"mode 0 interval 5 stays", none, true, [](SystemInfo& i) { i.SampleInterval = 5; }, 0x40,
         [](SystemInfoBlock& b) { b.bytes[B::SampleInterval] = 5; }},
        {"day start 1500", none, true, [](SystemInfo& i) { i.DayStart = 1500; i.DayEnd = 1320; }, 0x80,
         [](SystemInfoBlock& b) { b.SetU16(B::DayStart, 60); b.SetU16(B::DayEnd, 1320); }},
        {"day window within one hour", none, true, [](SystemInfo& i) { i.DayStart = 600; i.DayEnd = 630; }, 0x80,
         [](SystemInfoBlock& b) { b.SetU16(B::DayStart, 420); b.SetU16(B::DayEnd, 1320); }},
        {"day end before start", [](SystemInfoBlock& b) { b.SetU16(B::DayStart, 1300); b.SetU16(B::DayEnd, 400); },
         false, same, 0, [](SystemInfoBlock& b) { b.SetU16(B::DayStart, 420); b.SetU16(B::DayEnd, 1320); }},
        {"base 100 and 200 records", [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 100); b.SetU16(B::RecordCount, 200); },
         false, same, 0, [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 44); }},
        {"base 300 and 5 records", [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 300); b.SetU16(B::RecordCount, 5); },
         false, same, 0, [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 5); }},
        {"base 255 and 65535 records wraps at 16 bits",
         [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 255); b.SetU16(B::RecordCount, 65535); },
         false, same, 0, [](SystemInfoBlock& b) { b.SetU16(B::RecordBase, 254); }},
        {"setting 100", [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 100); }, false, same, 0,
         [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 296); }},
        {"setting 301", [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 301); }, false, same, 0,
         [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 300); }},
        {"setting 126", [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 126); }, false, same, 0,
         [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 126); }},
        {"setting 300", [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 300); }, false, same, 0,
         [](SystemInfoBlock& b) { b.SetU16(B::RecordSetting2, 300); }},
        {"byte 64 below 24", [](SystemInfoBlock& b) { b.bytes[B::RecordSetting1] = 23; }, false, same, 0,
         [](SystemInfoBlock& b) { b.bytes[B::RecordSetting1] = 24; }},
        {"zero calibration", [](SystemInfoBlock& b) { b.SetF32(B::Slope, 0.0f); b.SetF32(B::Offset, 0.0f); },
         false, same, 0,
         [](SystemInfoBlock& b) { b.SetF32(B::Slope, 1.02685f); b.SetF32(B::Offset, -186.98f); }},
        {"slope -0.0 is a zero", [](SystemInfoBlock& b) { b.SetF32(B::Slope, -0.0f); b.SetF32(B::Offset, -0.0f); },
         false, same, 0,
         [](SystemInfoBlock& b) { b.SetF32(B::Slope, 1.02685f); b.SetF32(B::Offset, -186.98f); }},
        {"negative slope stays", [](SystemInfoBlock& b) { b.SetF32(B::Slope, -1.5f); b.SetF32(B::Offset, 1e-30f); },
         false, same, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block is refilled for each case because a successful Init leaves its merged block in
        // the simulated recorder, and the next case would otherwise start from that.
        FillBlock(recorder.systemInfo);
        c.recorderBlock(recorder.systemInfo);
        // The copy has to be taken before Init, which overwrites recorder.systemInfo. Taken later,
        // it would compare the result with itself.
        SystemInfoBlock expected = recorder.systemInfo;
        // Open comes after the block edit because, called without arguments, it also reads the
        // system information. That read brings the edited block into the device's cache, which
        // Init then merges into.
        Open();

        SystemInfo info = HostInfo();
        c.info(info);
        // The time is read before the call and compared to the second below, so the test depends
        // on the fixture's clock standing still while Init runs.
        const int64_t now = clock.clock.WallSeconds();
        EXPECT_EQ(DravABP_Init(c.withInfo ? &info : nullptr, c.flags), 1);

        // What every Init does, then what this case adds.
        std::memset(expected.bytes + B::PatientName, 0, 32);
        // The patient fields are cleared even when the host passes an info whose flags do not
        // select them. With flags 0x01, for example, the name is the new one while ID, sex and age
        // are zero.
        expected.bytes[B::PatientSex] = 0;
        expected.bytes[B::PatientAge] = 0;
        expected.SetU16(B::PatientValue, 0);
        expected.SetU16(B::PatientValue2, 0);
        drav::DateTime stamp(now);
        // InitTime is six plain binary bytes, from year down to second. The year keeps its last
        // two digits to fit a byte: 2024 % 100 = 24.
        const uint8_t time[6] = {static_cast<uint8_t>(stamp.Year() % 100), static_cast<uint8_t>(stamp.Month()),
                                 static_cast<uint8_t>(stamp.Day()), static_cast<uint8_t>(stamp.Hour()),
                                 static_cast<uint8_t>(stamp.Minute()), static_cast<uint8_t>(stamp.Second())};
        std::memcpy(expected.bytes + B::InitTime, time, 6);
        expected.SetU16(B::RecordCount, 0);  // the base cases set their base
        // The case's edit runs after the common rules so that it can put back what they cleared,
        // such as the patient name.
        c.expected(expected);

        std::vector<abpsim::Request> sent = RequestsOf(drav::CmdSetSystemInfo);
        // Both size checks are ASSERTs because the loop below indexes the request and its 128
        // payload bytes. A failure ends the whole test, including the cases still to come.
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].payload.size(), 128u);
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(sent[0].payload[i], expected.bytes[i]) << "byte " << i;
        // The recorder now holds the block, and so does the cache.
        EXPECT_EQ(0, std::memcmp(recorder.systemInfo.bytes, expected.bytes, 128));
        // The cache is compared as well because a later Init starts from it and not from the
        // recorder. If the two drifted apart, the next call would send outdated fields.
        EXPECT_EQ(0, std::memcmp(drav::TheDevice().GetSystemInfoBlock().bytes, expected.bytes, 128));
        // Closing makes the next pass open and read again, so that its block edit reaches the
        // cache.
        DravABP_CloseDevice();
    }
}

TEST_F(Control, InitNeedsTheSystemInformationFirst) {
    // The second argument false opens the recorder without reading its system information. Init
    // then has no block to merge into and must refuse, with or without a host info, before
    // anything goes over the line.
    Open(TransportVirtualCom, false);
    EXPECT_EQ(DravABP_Init(nullptr, 0xFF), 0);
    SystemInfo info = HostInfo();
    EXPECT_EQ(DravABP_Init(&info, 0xFF), 0);
    EXPECT_TRUE(recorder.Requests().empty());
    DravABP_CloseDevice();
    EXPECT_EQ(DravABP_Init(nullptr, 0), 0);
}

TEST_F(Control, InitReturnsTheRecorderAnswer) {
    Open();
    // The simulated recorder answers the set command with an error status, so the request is sent
    // but Init has to return 0.
    AddFault(drav::CmdSetSystemInfo, abpsim::FaultKind::Status, drav::StatusBadParameter);
    EXPECT_EQ(DravABP_Init(nullptr, 0), 0);
    // The cache keeps the edits whatever the answer.
    EXPECT_EQ(drav::TheDevice().GetSystemInfoBlock().bytes[B::PatientName], 0);
    EXPECT_EQ(drav::TheDevice().GetSystemInfoBlock().U16(B::RecordCount), 0);
}

TEST_F(Control, SystemInfoCopiesTheBlockFields) {
    // 321 does not fit in one byte, so the check below fails if just the low byte (65) is copied.
    recorder.systemInfo.SetU16(B::RecordCount, 321);
    Open(TransportVirtualCom, false);
    SystemInfo info;
    // The 0xCC filling makes a field that the call forgot to write differ from its expected value.
    // Zeroed memory would hide this for SampleMode, which is expected to be 0.
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(DravABP_GetSystemInfo(&info), 1);
    const SystemInfoBlock& b = recorder.systemInfo;
    EXPECT_EQ(info.RecordCount, 321);
    EXPECT_EQ(0, std::memcmp(info.InitTime, b.bytes + B::InitTime, 6));
    // Name and ID fill their 16 bytes completely and leave no room for a terminator, so they are
    // compared by length and must not be treated as C strings.
    EXPECT_EQ(0, std::memcmp(info.PatientName, "OLDPATIENTNAME16", 16));
    EXPECT_EQ(0, std::memcmp(info.PatientID, "ID-0123456789ABC", 16));
    EXPECT_EQ(info.PatientSex, 1);
    EXPECT_EQ(info.PatientAge, 61);
    EXPECT_EQ(info.PatientValue, 170);
    EXPECT_EQ(info.PatientValue2, 65);
    EXPECT_EQ(info.SampleMode, 0);
    EXPECT_EQ(info.SampleInterval, 15);
    EXPECT_EQ(info.DayStart, 420);
    EXPECT_EQ(info.DayEnd, 1320);
    EXPECT_EQ(0, std::memcmp(info.SampleConfig, b.bytes + B::SampleConfig, 10));
    EXPECT_EQ(RequestsOf(drav::CmdGetSystemInfo).size(), 1u);
    // Init now works.
    EXPECT_EQ(DravABP_Init(nullptr, 0), 1);
}

// A reply that did not store a block leaves SystemInfoRead clear and the
// caller's structure untouched.
TEST_F(Control, SystemInfoOnlyFromAFreshReply) {
    // The meaning of value depends on kind: a payload length, a parameter, a command code or a
    // status. The silent case has no use for it.
    struct Case { const char* name; abpsim::FaultKind kind; int value; };
    const Case cases[] = {
        {"payload cut short", abpsim::FaultKind::CutPayload, 60},
        {"wrong length parameter", abpsim::FaultKind::Param2, 100},
        {"reply to another command", abpsim::FaultKind::WrongCommand, drav::CmdGetPageInfo},
        {"no reply", abpsim::FaultKind::Silence, 0},
        {"status 5", abpsim::FaultKind::Status, drav::StatusNoData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(TransportVirtualCom, false);
        // Faults of the previous case are dropped before the new one is added, so that each pass
        // meets a single kind of failure.
        recorder.ClearFaults();
        AddFault(drav::CmdGetSystemInfo, c.kind, c.value);
        SystemInfo info;
        std::memset(&info, 0xCC, sizeof info);
        EXPECT_EQ(DravABP_GetSystemInfo(&info), 0);
        // Two bytes, one at the start and one further in, stand for the whole structure. Either
        // would change if a zeroed or partly received block were copied out.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&info)[0], 0xCC);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&info)[61], 0xCC);
        // The zeroed cache was not taken for the recorder's block.
        EXPECT_EQ(DravABP_Init(nullptr, 0), 0);
        EXPECT_TRUE(RequestsOf(drav::CmdSetSystemInfo).empty());
        DravABP_CloseDevice();
    }
}

TEST_F(Control, SystemInfoNeedsAnOpenRecorderAndAStructure) {
    SystemInfo info;
    EXPECT_EQ(DravABP_GetSystemInfo(&info), 0);
    Open(TransportVirtualCom, false);
    EXPECT_EQ(DravABP_GetSystemInfo(nullptr), 0);
    // Neither call may send anything: the first had no open recorder and the second was refused
    // for its null pointer before a request was built.
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(Control, OemText) {
    // The expected result is the smallest of the length byte, 28 and the buffer length: 200 with a
    // buffer of 64 gives 28, and 11 with a buffer of 5 gives 5.
    struct Case { const char* name; int lengthByte; int bufferLength; int expected; };
    const Case cases[] = {
        {"length byte", 11, 64, 11},
        {"at most 28 bytes", 200, 64, 28},
        {"at most the buffer", 11, 5, 5},
        {"empty text", 0, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.oemInfo.Clear();
        // Byte 3 holds the text length and the text starts at byte 4. The length must be read as
        // unsigned: 200 taken as a signed byte would be -56 and miss the limit of 28.
        recorder.oemInfo.bytes[3] = static_cast<uint8_t>(c.lengthByte);
        std::memcpy(recorder.oemInfo.bytes + 4, "DravMed OEM text of 28 bytes", 28);
        Open(TransportVirtualCom, false);
        // At 64 bytes the array is larger than the longest result of 28, so the byte just past the
        // text can be checked in every case.
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(DravABP_GetOemInfo(buffer, c.bufferLength), c.expected);
        // Both strings are built with an explicit length because the export adds no terminator.
        // With length 11 the text compared is "DravMed OEM".
        EXPECT_EQ(std::string(buffer, c.expected), std::string("DravMed OEM text of 28 bytes", c.expected));
        EXPECT_EQ(buffer[c.expected], '#');  // no terminating zero
        DravABP_CloseDevice();
    }
}

TEST_F(Control, OemTextRefusesBadArgumentsAndStaleReplies) {
    recorder.oemInfo.bytes[3] = 4;
    std::memcpy(recorder.oemInfo.bytes + 4, "Drav", 4);
    char buffer[8];
    EXPECT_EQ(DravABP_GetOemInfo(buffer, 8), 0);  // not open
    Open(TransportVirtualCom, false);
    EXPECT_EQ(DravABP_GetOemInfo(nullptr, 8), 0);
    std::memset(buffer, '#', sizeof buffer);
    // Zero and negative lengths are refused before a request is sent. A length of -1 that reached
    // a copy as an unsigned size would be enormous.
    EXPECT_EQ(DravABP_GetOemInfo(buffer, 0), 0);
    EXPECT_EQ(DravABP_GetOemInfo(buffer, -1), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_TRUE(recorder.Requests().empty());

    // One good read fills the cache; a later reply of 43 bytes stores nothing
    // and must not hand out the old text.
    ASSERT_EQ(DravABP_GetOemInfo(buffer, 8), 4);
    abpsim::Fault fault;
    fault.command = drav::CmdGetOemInfo;
    fault.kind = abpsim::FaultKind::Raw;
    // The payload has 33 bytes while the frame is built with 32 as a parameter, so the reply is
    // one byte too long. It is otherwise a reply to the right command.
    abpsim::Bytes payload(33, 0);
    fault.bytes = abpsim::BuildFrame(drav::CmdGetOemInfo, 0, 32, 0, payload);
    recorder.AddFault(fault);
    std::memset(buffer, '#', sizeof buffer);
    // Without the check for a fresh reply this call would return 4 and "Drav" from the cache that
    // the good read filled.
    EXPECT_EQ(DravABP_GetOemInfo(buffer, 8), 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST_F(Control, StatusCommands) {
    // Closed: nothing is sent.
    EXPECT_EQ(DravABP_Reboot(), 0);
    EXPECT_EQ(DravABP_SyncTime(), 0);
    EXPECT_EQ(DravABP_RecordStart(), 0);
    EXPECT_TRUE(recorder.Requests().empty());

    Open(TransportVirtualCom, false);
    EXPECT_EQ(DravABP_Reboot(), 1);
    EXPECT_EQ(recorder.reboots, 1);
    // A reboot command leaves the connection open on the host side, which lets the test go on
    // without a new Open.
    EXPECT_EQ(DravABP_IsDeviceOpened(), 1);

    clock.clock.SetWallSeconds(1709281815);  // 2024-03-01 08:30:15 UTC
    EXPECT_EQ(DravABP_SyncTime(), 1);
    // The bytes are binary, not decimal digits packed in hexadecimal: year 24 is 0x18, minute 30
    // is 0x1E and second 15 is 0x0F.
    const uint8_t sent[6] = {0x18, 0x03, 0x01, 0x08, 0x1E, 0x0F};
    EXPECT_EQ(0, std::memcmp(recorder.clock, sent, 6));
    // SyncTime writes the same six bytes into the cached block as well, here even though the
    // system information was not read.
    EXPECT_EQ(0, std::memcmp(drav::TheDevice().GetSystemInfoBlock().bytes + B::InitTime, sent, 6));

    // Recording start only over infrared.
    EXPECT_EQ(DravABP_RecordStart(), 0);
    EXPECT_FALSE(recorder.recording);
    EXPECT_TRUE(RequestsOf(drav::CmdStartRecord).empty());

    AddFault(drav::CmdReboot, abpsim::FaultKind::Status, drav::StatusCommandError);
    EXPECT_EQ(DravABP_Reboot(), 0);
}

TEST_F(Control, RecordStartByLink) {
    struct Case { int type; int result; };
    for (const Case& c : {Case{TransportInfrared, 1}, Case{TransportBluetooth, 0}, Case{TransportSerial, 0}}) {
        SCOPED_TRACE(c.type);
        // The simulator keeps this flag between passes. Infrared runs first and sets it, so
        // without the reset the Bluetooth and serial cases would see a recording they did not
        // start.
        recorder.recording = false;
        Open(c.type, false);
        EXPECT_EQ(DravABP_RecordStart(), c.result);
        EXPECT_EQ(recorder.recording, c.result == 1);
        // The result doubles as the expected number of requests: over the other links the call
        // must fail without sending the command.
        EXPECT_EQ(RequestsOf(drav::CmdStartRecord).size(), static_cast<size_t>(c.result));
        DravABP_CloseDevice();
    }
}

TEST_F(Control, FlagTypes) {
    // onWhenSet tells the polarity. For types 4 and 6 it is false: switching the flag on clears
    // the bit, and a clear bit reads as 1.
    struct Case { int type; int byte; uint8_t bit; bool onWhenSet; };
    const Case cases[] = {
        {1, 122, 0x80, true}, {2, 122, 0x01, true}, {3, 122, 0x10, true}, {4, 122, 0x02, false},
        {5, 122, 0x04, true}, {6, 122, 0x20, false}, {7, 124, 0x80, true},
    };
    Open();
    // This has to be a reference. The test writes start values through it and expects SetFlag and
    // GetFlag to work on the same bytes.
    SystemInfoBlock& cache = drav::TheDevice().GetSystemInfoBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Starting from all bits clear and from all bits set shows both a neighbouring bit set by
        // mistake and one cleared by mistake.
        for (uint8_t start : {uint8_t(0x00), uint8_t(0xFF)}) {
            cache.bytes[122] = cache.bytes[124] = start;
            DravABP_SetFlag(c.type, 1);
            EXPECT_EQ(DravABP_GetFlag(c.type), 1);
            EXPECT_EQ((cache.bytes[c.byte] & c.bit) != 0, c.onWhenSet);
            // Or-ing the flag's own bit into both sides takes it out of the comparison. Type 4
            // switched on from 0xFF leaves 0xFD, and 0xFD | 0x02 equals 0xFF.
            EXPECT_EQ(cache.bytes[c.byte] | c.bit, start | c.bit);  // other bits kept
            DravABP_SetFlag(c.type, 0);
            EXPECT_EQ(DravABP_GetFlag(c.type), 0);
            EXPECT_EQ((cache.bytes[c.byte] & c.bit) != 0, !c.onWhenSet);
            DravABP_SetFlag(c.type, 7);  // any non-zero value is on
            EXPECT_EQ(DravABP_GetFlag(c.type), 1);
        }
    }
    // Other types change nothing and read 0.
    cache.bytes[122] = 0x5A;
    cache.bytes[124] = 0x00;
    // 0 and 8 lie directly outside the valid types 1 to 7. The mixed pattern 0x5A in byte 122
    // would show a stray set as well as a stray clear.
    for (int type : {0, 8, -1, 1000}) {
        DravABP_SetFlag(type, 1);
        EXPECT_EQ(DravABP_GetFlag(type), 0);
    }
    EXPECT_EQ(cache.bytes[122], 0x5A);
    EXPECT_EQ(cache.bytes[124], 0x00);

    // The flags travel with the next Init.
    cache.bytes[122] = 0;
    DravABP_SetFlag(1, 1);
    DravABP_SetFlag(7, 1);
    // No info and no merge flags are given, so the two bits reach the recorder purely because Init
    // sends the cached block.
    ASSERT_EQ(DravABP_Init(nullptr, 0), 1);
    EXPECT_EQ(recorder.systemInfo.bytes[122], 0x80);
    EXPECT_EQ(recorder.systemInfo.bytes[124], 0x80);
}

TEST_F(Control, FlagsAfterCloseReadTheZeroedBlock) {
    Open();
    // Both settings are chosen to differ from what a zeroed block gives: type 1 goes from 1 back
    // to 0, and type 4 from 0 back to 1.
    DravABP_SetFlag(1, 1);
    DravABP_SetFlag(4, 0);
    DravABP_CloseDevice();
    const int expected[8] = {0, 0, 0, 0, 1, 0, 1, 0};  // types 4 and 6: bit clear is on
    for (int type = 0; type <= 7; ++type) EXPECT_EQ(DravABP_GetFlag(type), expected[type]) << type;
    // Setting needs no connection.
    DravABP_SetFlag(2, 1);
    EXPECT_EQ(DravABP_GetFlag(2), 1);
    EXPECT_EQ(drav::TheDevice().GetSystemInfoBlock().bytes[122], 0x01);
    // SetFlag changes the cached block alone. The recorder learns of it with the next Init.
    EXPECT_TRUE(RequestsOf(drav::CmdSetSystemInfo).empty());
}

TEST(ControlCodes, VersionCode) { EXPECT_EQ(DravABP_GetVersionCode(), 20230606); }

TEST(ControlCodes, QualityCode) {
    // Only the low eight bits of the argument count: 257 and -255 both reduce to 1 and give 64,
    // and 256 reduces to 0 and gives 0.
    struct Case { int quality; int code; };
    const Case cases[] = {
        {0, 0}, {1, 64}, {2, 65}, {3, 66}, {4, 67}, {8, 2}, {16, 3}, {24, 5}, {32, 1},
        {34, 3}, {128, 4}, {7, 5}, {5, 4}, {96, 3}, {160, 4}, {255, 5}, {257, 64}, {-255, 64}, {0x100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DravABP_GetQualityCode(c.quality), c.code) << c.quality;
    // The sweep guards the values not listed above. 222 of the 256 low bytes must give 5, so 34
    // give some other code, and a combination that moves in or out of 5 changes the sum.
    int fives = 0;
    for (int b = 0; b < 256; ++b) fives += DravABP_GetQualityCode(b) == 5;
    EXPECT_EQ(fives, 222);
}
