// The two XML files: the device-information file written from a recorder's
// DeviceInfoRecord, and the patient file written from a PatientInfo and read
// back into one. Both are
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
//   <Holter>
//       <DeviceInfo> or <Patient> with one child element per value
//   </Holter>
//
// in UTF-8, written whole each time (a new document replaces the file).
// Paths are UTF-16 and reach the file system unconverted on Windows.
#ifndef PEXOLIN_XMLFILES_H
#define PEXOLIN_XMLFILES_H

#include <string>

#include "HolterSource/ReadDevice.h"
#include "pexolin/base/PatientModel.h"

class TiXmlElement;

namespace pexolin {

// One value element: written from text (with at most one attribute), or
// read into target when target is set.
struct XmlItem {
    char name[32] = {};
    WideText text;
    WideText* target = nullptr;
    char attributeName[32] = {};
    WideText attributeValue;

    // An item to write: its text, an attribute (null name for none) and the
    // element's name.
    static XmlItem ForWriting(const WideText& text, const char* attributeName, const WideText& attributeValue,
                              const char* elementName);
    // An item to read into a field of the record being filled.
    static XmlItem ForReading(const char* elementName, WideText* target);
};

// The record time travels in its own item: the date to write, or the date
// to fill when reading.
struct XmlDateItem {
    char name[32] = {};
    OleDate value;
    OleDate* target = nullptr;
};

// Writes the device-information file; false (logged) when the document
// cannot be built or the file cannot be written.
bool SaveDeviceInfo(const DeviceInfoRecord& record, const WideText& path);
// Writes the patient file; false (logged) on failure.
bool SavePatientInfo(PatientInfo info, const WideText& path);
// Reads the patient file into target: false when the file is missing,
// unreadable or malformed, or has "Holter" without "Patient"; true (target
// unchanged) when it has no "Holter" element. Values missing or empty in
// the file leave their fields as they are.
bool LoadPatientInfo(PatientInfo& target, const WideText& path);
// The same for the bytes of a patient file.
bool LoadPatientText(PatientInfo& target, const std::string& bytes);

// Appends "DeviceInfo" with its eight values; 0 for a null parent, else 1.
int WriteDeviceInfoElement(TiXmlElement* parent, const DeviceInfoRecord& record);
// Appends "Patient" with its fourteen values; 0 for a null parent, else 1.
int WritePatientElement(TiXmlElement* parent, const PatientInfo& info);
// Reads the first "Patient" child of parent into target; 1 when found.
int ReadPatientElement(PatientInfo& target, const TiXmlElement* parent);

void WriteItems(const XmlItem* items, int count, TiXmlElement* parent);
void ReadItems(const XmlItem* items, int count, const TiXmlElement* parent);
// "record_time" as "%04d-%02d-%02d %02d:%02d:%02d" (-1 for each number of
// an invalid date); reading takes "%d-%d-%d %d:%d:%d" with missing numbers
// 0, and a date that does not exist becomes 1900-01-01 12:00:00.
void WriteRecordTime(TiXmlElement* parent, const XmlDateItem& item);
void ReadRecordTime(const TiXmlElement* parent, const XmlDateItem& item);

}  // namespace pexolin

#endif
