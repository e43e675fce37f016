// Patient files of any content read back with the rules of the patient
// file: parsed, and its "Holter" element read into a patient record.
#include <string>

#include "pexolin/XmlFiles.h"

using namespace pexolin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatientInfo info;
    LoadPatientText(info, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
