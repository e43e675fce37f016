// A patient block of any bytes (cut or zero-padded to 492): the layout test,
// the upgrade of an older block, the reader into the patient record and the
// writer back into a block.
#include <cstring>

#include "pexolin/base/PatientModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexolin::PatientBlock block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(&block, data, size < sizeof block ? size : sizeof block);
    if (!pexolin::IsCurrentPatientBlock(block)) {
        const pexolin::PatientBlock older = block;
        pexolin::UpgradePatientBlock(older, block);
    }
    pexolin::PatientInfo info;
    pexolin::OleDate date;
    pexolin::ParseRecordTimeText(block.recordTime[19] == 0 ? block.recordTime : "", date);
    pexolin::BlockToPatientInfo(block, info);
    pexolin::PatientBlock again;
    std::memset(&again, 0, sizeof again);
    pexolin::PatientInfoToBlock(info, again);
    // A block the library wrote reads back to a record that writes the
    // same block again.
    pexolin::PatientInfo back;
    pexolin::BlockToPatientInfo(again, back);
    pexolin::PatientBlock twice;
    std::memset(&twice, 0, sizeof twice);
    pexolin::PatientInfoToBlock(back, twice);
    if (std::memcmp(&again, &twice, sizeof again) != 0) __builtin_trap();
    return 0;
}
