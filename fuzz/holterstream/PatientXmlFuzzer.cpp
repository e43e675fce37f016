// Patient files of any content read back: the document is parsed as the
// file would be and its "Holter" element read into a patient record.
#include <tinyxml.h>

#include <string>

#include "pexolin/XmlFiles.h"

using namespace pexolin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) return 0;
    const TiXmlElement* root = document.FirstChildElement("Holter");
    if (root == nullptr) return 0;
    PatientInfo info;
    ReadPatientElement(info, root);
    return 0;
}
