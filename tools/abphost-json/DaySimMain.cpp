// abpsim-day: a simulated recorder on a new pseudo-terminal that records a
// day of measurements whenever it is programmed. It holds an earlier
// recording at start; writing the system information (command 2) stores the
// block and then fills the recorder with a day of about 80 measurements, day
// and night, as if it had been programmed 24 hours ago and worn since.
// Prints the tty path on the first line, then serves until SIGINT or SIGTERM.
//
// usage: abpsim-day [--records N] [--log FILE|-]   (the log gets every request)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"

namespace {

// The six time bytes moved back by one day (local time).
void DayEarlier(uint8_t t[6]) {
    struct tm fields = {};
    fields.tm_year = 100 + t[0];
    fields.tm_mon = t[1] - 1;
    fields.tm_mday = t[2];
    fields.tm_hour = t[3];
    fields.tm_min = t[4];
    fields.tm_sec = t[5];
    fields.tm_isdst = -1;
    time_t when = mktime(&fields) - 24 * 60 * 60;
    localtime_r(&when, &fields);
    t[0] = static_cast<uint8_t>(fields.tm_year % 100);
    t[1] = static_cast<uint8_t>(fields.tm_mon + 1);
    t[2] = static_cast<uint8_t>(fields.tm_mday);
    t[3] = static_cast<uint8_t>(fields.tm_hour);
    t[4] = static_cast<uint8_t>(fields.tm_min);
    t[5] = static_cast<uint8_t>(fields.tm_sec);
}

// Command 2: store the programmed block, then record the day.
std::vector<abpsim::ReplyFrame> ProgramAndRecord(abpsim::Recorder& r, const abpsim::Request& q,
                                                 const abpsim::SampleOptions& day) {
    if (q.payload.size() != drav::SystemInfoBlock::Size)
        return {abpsim::StatusReply(q, drav::StatusLengthError)};
    std::memcpy(r.systemInfo.bytes, q.payload.data(), drav::SystemInfoBlock::Size);
    uint8_t* t = r.systemInfo.bytes + drav::SystemInfoBlock::InitTime;
    DayEarlier(t);
    abpsim::SampleOptions options = day;
    options.startYear = 2000 + t[0];
    options.startMonth = t[1];
    options.startDay = t[2];
    options.startHour = t[3];
    options.startMinute = t[4];
    options.seed = day.seed + 1;
    r.records.clear();
    abpsim::AddSampleRecords(r, options);
    r.systemInfo.SetU16(drav::SystemInfoBlock::RecordCount, static_cast<uint16_t>(r.records.size()));
    return {abpsim::StatusReply(q, drav::StatusOk)};
}

}  // namespace

int main(int argc, char** argv) {
    abpsim::SampleOptions day;
    day.count = 80;
    day.dayIntervalMin = 15;
    day.nightIntervalMin = 30;
    std::string logPath;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && std::strcmp(argv[i], "--records") == 0) {
            day.count = std::atoi(argv[i + 1]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--log") == 0) {
            logPath = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: abpsim-day [--records N] [--log FILE|-]\n");
            return 2;
        }
    }

    abpsim::Recorder recorder;
    abpsim::SampleOptions earlier;
    earlier.count = 6;
    abpsim::FillSystemInfo(recorder, earlier);
    abpsim::FillOemInfo(recorder, "Drav Medical");
    abpsim::AddSampleRecords(recorder, earlier);
    recorder.SetHandler(drav::CmdSetSystemInfo, [day](abpsim::Recorder& r, const abpsim::Request& q) {
        return ProgramAndRecord(r, q, day);
    });

    return abpsim::ServeUntilSignal(recorder, "abpsim-day", logPath);
}
