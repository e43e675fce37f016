// Construction of the record types of the record file.
#include "dravabp/recorddb/RecordTypes.h"

namespace drav {

MeasureRecord::MeasureRecord() {
    DayStart = 420;
    DayEnd = 1320;
    SetDefaultReserve1();
    Reserve3[0] = 1;
}

void MeasureRecord::SetDefaultReserve1() {
    static const uint8_t kReserve1[] = {150, 130, 100, 85, 100, 70};
    for (size_t i = 0; i < sizeof kReserve1; ++i) Reserve1[i] = static_cast<char>(kReserve1[i]);
}

void MeasureRecord::Zero() { *this = MeasureRecord(Blank{}); }

}  // namespace drav
