// The recording read-out behind DravABP_ReadData_json: the request's patient
// fields, the read of every stored measurement and the answer.
#ifndef DRAVABP_API_JSONREADDATA_H
#define DRAVABP_API_JSONREADDATA_H

#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "dravabp/device/BpResultRecord.h"
#include "dravabp/device/RecorderBlocks.h"

class CDravABPDevice;

namespace drav {
namespace json {

// What a read-out request asks for besides the patient fields.
struct ReadDataRequest {
    bool utf8 = false;             // "UTF8" given as 1
    std::wstring studyInstanceUid;  // "StudyInstanceUID", empty when absent
    std::wstring outputFolder;      // "OutDir", empty when absent
};

// Writes the request's patient name, ID, sex and age into the block and
// returns the rest of the request.
ReadDataRequest ApplyReadDataRequest(const Json::Value& request, SystemInfoBlock& block);

// Result of reading the stored measurements.
enum class ReadOutStatus {
    Complete,       // every record number was tried
    NotResponding,  // three records in a row brought no reply at all
    WrongReplies,   // three records in a row brought no reply of their own (another
                    // record's, an error status, or none for some of them)
};

// Reads records 1..count with commands 18 and 3 into records, in order. A
// record whose result never arrived in three tries is left out and its
// 1-based number put into missing; a reply with a wrong checksum still
// carries this record's own values and is kept. A record keeps the page
// information of command 3 only when it names the record.
ReadOutStatus ReadOutRecords(CDravABPDevice& device, int count, BpResultList& records,
                             std::vector<int>& missing);

// The record from the recorder object's cached result: repairs the cached
// time, converts it and takes pressures, pulse and the code bytes.
BpResultRecord RecordFromResult(ResultBlock& result, int recordId);

// Writes a record file: block, records, file name (out), folder, study
// instance UID, UTF-8 mark; 0 written, 1 write failed, 5 open failed, 6 the
// existing file is not one the library wrote.
using RecordFileWriter = std::function<int(SystemInfoBlock&, const BpResultList&, std::string&,
                                           const std::wstring&, const std::wstring&, bool)>;

// The whole export with the record-file writer given; returns the answer
// bytes copied, 0 when the request is null or not valid JSON.
int ReadDataJson(const char* request, char* answer, unsigned int answerLength,
                 const RecordFileWriter& writer);

}  // namespace json
}  // namespace drav

#endif
