// The read-out of every stored measurement into a list of records and the
// answer of DravABP_ReadData_json.
#include "dravabp/api/JsonReadData.h"

#include <cstring>

#include "dravabp/api/JsonAnswer.h"
#include "dravabp/api/JsonRequest.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/FrameProtocol.h"
#include "dravabp/platform/Clock.h"

namespace drav {
namespace json {

namespace {

constexpr int kResultTries = 3;         // command 18 per record
constexpr int kRetryPauseMs = 100;      // after each failed command 18
constexpr int kSilentRecordsLimit = 3;  // records in a row without a reply end the read

// What the tries of command 18 for one record brought.
enum class ResultReply {
    Valid,      // a whole, checked reply for this record
    OwnValues,  // no valid reply, but the cache holds this record's values (bad checksum)
    Answered,   // the recorder answered, but never with this record's result
    Silent,     // no reply at all
};

// True when the last exchange stored a result for record number r.
bool StoredResultFor(const CDravABPDevice& device, int r) {
    const ReplyOutcome& reply = device.LastReply();
    return reply.stored && reply.answersCommand && device.GetReplyHeader().param2 == r;
}

ResultReply ReadResult(CDravABPDevice& device, int r) {
    bool answered = false;
    bool ownValues = false;
    for (int attempt = 0; attempt < kResultTries; ++attempt) {
        int ok = device.SendCommand(CmdGetStoredResult, 0, static_cast<uint16_t>(r), nullptr, 0, 0);
        const ReplyOutcome& reply = device.LastReply();
        if (reply.headerFound) answered = true;
        if (reply.stored) ownValues = StoredResultFor(device, r);
        if (ok == 1 && ownValues) return ResultReply::Valid;
        platform::SleepMs(kRetryPauseMs);
    }
    if (ownValues) return ResultReply::OwnValues;
    return answered ? ResultReply::Answered : ResultReply::Silent;
}

// Command 3 for record number r: true when its page information arrived and
// names record r, so that no other measurement's header is stored under r.
bool ReadPageInfo(CDravABPDevice& device, int r) {
    if (device.SendCommand(CmdGetPageInfo, 0, static_cast<uint16_t>(r), nullptr, 0, 0) != 1) return false;
    return device.GetPageInfo().U16(PageInfo::RecordNumber) == r;
}

Json::Value MissingList(const std::vector<int>& missing) {
    Json::Value list(Json::arrayValue);
    for (int r : missing) list.append(r);
    return list;
}

}  // namespace

ReadDataRequest ApplyReadDataRequest(const Json::Value& request, SystemInfoBlock& block) {
    std::string text;
    int number = 0;
    char field[SystemInfoBlock::PatientTextLen];
    if (RequestText(request, "PatientName", text)) {
        PutPatientText(text, field);
        std::memcpy(block.bytes + SystemInfoBlock::PatientName, field, sizeof field);
    }
    if (RequestText(request, "PatientID", text)) {
        PutPatientText(text, field);
        std::memcpy(block.bytes + SystemInfoBlock::PatientID, field, sizeof field);
    }
    block.bytes[SystemInfoBlock::PatientSex] = 0;
    if (RequestText(request, "PatientSex", text))
        block.bytes[SystemInfoBlock::PatientSex] = SexCode(text);
    if (RequestInt(request, "PatientAge", number))
        block.bytes[SystemInfoBlock::PatientAge] = static_cast<uint8_t>(number);

    ReadDataRequest result;
    result.utf8 = RequestInt(request, "UTF8", number) && number == 1;
    if (RequestText(request, "StudyInstanceUID", text)) result.studyInstanceUid = NarrowToWide(text);
    if (RequestText(request, "OutDir", text)) result.outputFolder = NarrowToWide(text);
    return result;
}

BpResultRecord RecordFromResult(ResultBlock& result, int recordId) {
    BpResultRecord record;
    const uint8_t* b = result.bytes;
    record.SBP = GetI16(b + ResultBlock::SBP);
    record.MBP = GetI16(b + ResultBlock::MBP);
    record.DBP = GetI16(b + ResultBlock::DBP);
    record.PR = GetI16(b + ResultBlock::PR);
    record.Reserved[2] = static_cast<uint8_t>(FixResultTime(result.bytes + ResultBlock::Time));
    DateTime time(2000 + b[0], b[1], b[2], b[3], b[4], b[5]);
    record.MeasureTime = time.GetTime();
    record.Voltage = b[ResultBlock::Voltage];
    record.Code = b[ResultBlock::Code];
    record.Quality = b[ResultBlock::Quality];
    record.PageCnt = 0;
    record.RecordID = recordId;
    record.Reserved[0] = b[ResultBlock::Extra];
    return record;
}

ReadOutStatus ReadOutRecords(CDravABPDevice& device, int count, BpResultList& records,
                             std::vector<int>& missing) {
    int silentInARow = 0;
    int unansweredInARow = 0;  // without this record's own reply: silent, another record, an error
    for (int i = 0; i < count; ++i) {
        const int r = i + 1;
        ResultReply reply = ReadResult(device, r);
        if (reply == ResultReply::Answered || reply == ResultReply::Silent) {
            missing.push_back(r);
            silentInARow = reply == ResultReply::Silent ? silentInARow + 1 : 0;
            ++unansweredInARow;
            if (silentInARow >= kSilentRecordsLimit) return ReadOutStatus::NotResponding;
            if (unansweredInARow >= kSilentRecordsLimit) return ReadOutStatus::WrongReplies;
            continue;
        }
        silentInARow = 0;
        unansweredInARow = 0;
        BpResultRecord record = RecordFromResult(device.GetResultRecord(), i);
        if (reply == ResultReply::Valid && ReadPageInfo(device, r)) {
            record.PageInfo.reset(new uint8_t[PageInfo::Size]);
            std::memcpy(record.PageInfo.get(), device.GetPageInfo().bytes, PageInfo::Size);
        }
        records.push_back(std::move(record));
    }
    // A recorder silent for every one of fewer than three records has stopped too.
    if (records.empty() && count > 0 && silentInARow == count) return ReadOutStatus::NotResponding;
    return ReadOutStatus::Complete;
}

int ReadDataJson(const char* request, char* answer, unsigned int answerLength,
                 const RecordFileWriter& writer) {
    if (!request) return 0;
    CDravABPDevice& device = TheDevice();
    if (!device.IsOpened())
        return SendAnswer(RetAnswer(-2, "Device is not opened"), answer, answerLength);
    Json::Value root;
    if (!ParseRequest(request, root)) return 0;

    SystemInfoBlock& block = device.GetSystemInfoBlock();
    ReadDataRequest options = ApplyReadDataRequest(root, block);
    const int count = block.U16(SystemInfoBlock::RecordCount);

    BpResultList records;
    std::vector<int> missing;
    ReadOutStatus status = ReadOutRecords(device, count, records, missing);
    if (status == ReadOutStatus::NotResponding)
        return SendAnswer(RetAnswer(-4, "Device not responding"), answer, answerLength);
    if (status == ReadOutStatus::WrongReplies)
        return SendAnswer(RetAnswer(-4, "Device not responding with the records asked for"), answer,
                          answerLength);
    if (records.empty()) return SendAnswer(RetAnswer(-3, "Empty Data"), answer, answerLength);

    std::string fileName;
    int code = writer(block, records, fileName, options.outputFolder, options.studyInstanceUid,
                      options.utf8);
    if (code != 0) return SendAnswer(RetAnswer(-10 - code, "ReadData failed"), answer, answerLength);
    Json::Value result = RetAnswer(0, "ReadData Ok");
    result["RetParam"]["FileName"] = fileName;
    if (!missing.empty()) result["RetParam"]["MissingRecords"] = MissingList(missing);
    return SendAnswer(result, answer, answerLength);
}

}  // namespace json
}  // namespace drav
