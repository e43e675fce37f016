// Construction of the record types of the record file.
#include "dravabp/recorddb/RecordTypes.h"

namespace drav {

MeasureRecord::MeasureRecord() {
    static const char kReserve1[] = {char(150), char(130), char(100), char(85), char(100), char(70)};
    DayStart = 420;
    DayEnd = 1320;
    for (size_t i = 0; i < sizeof kReserve1; ++i) Reserve1[i] = kReserve1[i];
    Reserve3[0] = 1;
}

void MeasureRecord::Zero() { *this = MeasureRecord(Blank{}); }

}  // namespace drav
