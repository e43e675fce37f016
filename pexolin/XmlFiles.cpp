// The device-information and patient XML files, built, printed and parsed
// with TinyXML.
#include "pexolin/XmlFiles.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pexolin/XmlShape.h"
#include "pexolin/base/Log.h"
#include "pexolin/platform/WideFile.h"

namespace pexolin {

namespace {

// Turns device and patient records into XML trees under a "Holter" root, and patient files back
// into records. Saving builds the whole tree in a local document and opens the output file only
// once that has succeeded. Loading collects the bytes under a size cap, normalises line ends,
// checks the shape, parses, and fills a copy that replaces the caller's record at the end. Both
// directions describe values as XmlItem entries matched by element name, so a name changed in
// WritePatientElement must change in ReadPatientElement too.
constexpr int kOptionStrings = 7;
// The parser steps over at most 4 bytes for one character, so a lead byte in the last place takes
// it at most 3 bytes past the text; 8 zeros cover that.
constexpr size_t kParsePadding = 8;
// A patient file is a few kilobytes; anything this large is not one.
constexpr size_t kMaxPatientFileBytes = 16u << 20;

// A null name leaves the field untouched, which in a fresh item means empty. Names longer than 31
// bytes are cut.
void CopyName(char (&field)[32], const char* name) {
    if (name == nullptr) return;
    std::strncpy(field, name, sizeof field - 1);
    // strncpy writes no terminator when the name fills all 31 bytes, so the last byte is set here.
    field[sizeof field - 1] = '\0';
}

std::string ToText(const WideText& text) { return ToUtf8(text); }

// The text of the first child element of that name, when its first child
// is a text node; null otherwise.
const char* ValueText(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* element = parent->FirstChildElement(name);
    if (element == nullptr) return nullptr;
    const TiXmlNode* child = element->FirstChild();
    if (child == nullptr || child->ToText() == nullptr) return nullptr;
    // The pointer belongs to the document's tree and is valid only while that node lives, so
    // callers convert or scan it at once.
    return child->Value();
}

std::string OptionName(int number) { return "OptionString" + std::to_string(number); }

// A new document with the declaration and the root element; the root is
// owned by the document.
TiXmlElement* StartDocument(TiXmlDocument& document) {
    // LinkEndChild takes over the node itself instead of cloning it, which is why nodes made with
    // new are never deleted in this code.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
    TiXmlElement* root = new TiXmlElement("Holter");
    document.LinkEndChild(root);
    return root;
}

// Prints the document to the path, replacing the file; false when any byte
// could not be written.
bool SaveDocument(TiXmlDocument& document, const WideText& path) {
    std::FILE* file = platform::OpenWideFile(path, "wb");
    if (file == nullptr) return false;
    bool ok = document.SaveFile(file);
    // The stream's error flag has to be read before fclose, after which the stream may no longer
    // be used.
    ok = std::ferror(file) == 0 && ok;
    // fclose stands first in the expression so the file is closed even when ok is already false.
    // It also flushes buffered bytes, so a full disk may show up only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

XmlItem XmlItem::ForWriting(const WideText& text, const char* attributeName, const WideText& attributeValue,
                            const char* elementName) {
    XmlItem item;
    CopyName(item.name, elementName);
    item.text = text;
    CopyName(item.attributeName, attributeName);
    item.attributeValue = attributeValue;
    return item;
}

// The item borrows target without owning it; the field must outlive the ReadItems call that fills
// it.
XmlItem XmlItem::ForReading(const char* elementName, WideText* target) {
    XmlItem item;
    CopyName(item.name, elementName);
    item.target = target;
    return item;
}

void WriteItems(const XmlItem* items, int count, TiXmlElement* parent) {
    for (int i = 0; i < count; ++i) {
        TiXmlElement* element = new TiXmlElement(items[i].name);
        parent->LinkEndChild(element);
        if (items[i].attributeName[0] != '\0')
            element->SetAttribute(items[i].attributeName, ToText(items[i].attributeValue).c_str());
        // The value goes in raw because TinyXML escapes characters such as '<' and '&' when
        // printing. An empty text still yields its element, but on reading that element has no
        // text child and the field is left alone.
        element->LinkEndChild(new TiXmlText(ToText(items[i].text).c_str()));
    }
}

void ReadItems(const XmlItem* items, int count, const TiXmlElement* parent) {
    for (int i = 0; i < count; ++i) {
        // With repeated elements of one name, the first one counts.
        const char* text = ValueText(parent, items[i].name);
        if (text != nullptr && items[i].target != nullptr) *items[i].target = Utf8ToCString(text);
    }
}

void WriteRecordTime(TiXmlElement* parent, const XmlDateItem& item) {
    const OleDate& date = item.value;
    // Six ints of at most 11 characters, five separators and the terminator need 72 bytes, so 96
    // hold even out-of-range numbers.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
    TiXmlElement* element = new TiXmlElement(item.name);
    parent->LinkEndChild(element);
    element->LinkEndChild(new TiXmlText(text));
}

void ReadRecordTime(const TiXmlElement* parent, const XmlDateItem& item) {
    const char* text = ValueText(parent, item.name);
    if (text == nullptr || item.target == nullptr) return;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Scanning stops at the first part that does not match and the rest stay 0: "2024-05-01 10:11"
    // gives 10:11:00. An invalid date written as "-001--1--1 -1:-1:-1" scans back as six times -1.
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    if (!item.target->SetDateTime(year, month, day, hour, minute, second)) *item.target = OleDate();
}

int WriteDeviceInfoElement(TiXmlElement* parent, const DeviceInfoRecord& record) {
    if (parent == nullptr) return 0;
    TiXmlElement* content = new TiXmlElement("DeviceInfo");
    parent->LinkEndChild(content);
    // The array order is the order of the elements in the file. The last entry alone carries an
    // attribute, giving for 24 hours <MaxRecordLength unit="hours">24</MaxRecordLength>.
    const XmlItem items[] = {
        XmlItem::ForWriting(IntToText(record.SampleRate(), false), nullptr, WideText(), "SampleRate"),
        XmlItem::ForWriting(IntToText(record.ChannelCount(), false), nullptr, WideText(), "Channels"),
        XmlItem::ForWriting(IntToText(record.DeviceType(), true), nullptr, WideText(), "HolterVersion"),
        XmlItem::ForWriting(Utf8FieldToText(record.model, sizeof record.model), nullptr, WideText(), "DeviceName"),
        XmlItem::ForWriting(Utf8FieldToText(record.company, sizeof record.company), nullptr, WideText(), "CompanyName"),
        XmlItem::ForWriting(BytesToHex(record.uniqueId), nullptr, WideText(), "UniqueID"),
        XmlItem::ForWriting(Utf8FieldToText(record.firmware, sizeof record.firmware), nullptr, WideText(),
                            "FirmwareVersion"),
        XmlItem::ForWriting(IntToText(record.MaxRecordHours(), false), "unit", u"hours", "MaxRecordLength"),
    };
    WriteItems(items, static_cast<int>(sizeof items / sizeof items[0]), content);
    return 1;
}

int WritePatientElement(TiXmlElement* parent, const PatientInfo& info) {
    if (parent == nullptr) return 0;
    TiXmlElement* content = new TiXmlElement("Patient");
    parent->LinkEndChild(content);
    const XmlItem texts[] = {
        XmlItem::ForWriting(info.Name, nullptr, WideText(), "Name"),
        XmlItem::ForWriting(info.Gender, nullptr, WideText(), "Gender"),
        XmlItem::ForWriting(info.ID, nullptr, WideText(), "ID"),
        XmlItem::ForWriting(info.Age, nullptr, WideText(), "Age"),
        XmlItem::ForWriting(info.Note, nullptr, WideText(), "Note"),
    };
    WriteItems(texts, static_cast<int>(sizeof texts / sizeof texts[0]), content);
    // The time is a date, not text, so it takes its own item between the two groups of texts; this
    // keeps record_time ahead of record_len in the file.
    XmlDateItem time;
    CopyName(time.name, "record_time");
    time.value = info.record_time;
    WriteRecordTime(content, time);
    const XmlItem length = XmlItem::ForWriting(info.record_len, nullptr, WideText(), "record_len");
    WriteItems(&length, 1, content);
    for (int n = 1; n <= kOptionStrings; ++n) {
        // OptionName returns a temporary string that lives to the end of this statement; that
        // suffices because the item copies the name into its own array.
        const XmlItem option = XmlItem::ForWriting(info.OptionString(n), nullptr, WideText(), OptionName(n).c_str());
        WriteItems(&option, 1, content);
    }
    return 1;
}

int ReadPatientElement(PatientInfo& target, const TiXmlElement* parent) {
    const TiXmlElement* content = parent == nullptr ? nullptr : parent->FirstChildElement("Patient");
    if (content == nullptr) return 0;
    // The items point straight into target, so each value found is stored at once and fields
    // without one keep their content.
    const XmlItem texts[] = {
        XmlItem::ForReading("Name", &target.Name), XmlItem::ForReading("Gender", &target.Gender),
        XmlItem::ForReading("ID", &target.ID),     XmlItem::ForReading("Age", &target.Age),
        XmlItem::ForReading("Note", &target.Note),
    };
    ReadItems(texts, static_cast<int>(sizeof texts / sizeof texts[0]), content);
    XmlDateItem time;
    CopyName(time.name, "record_time");
    time.target = &target.record_time;
    ReadRecordTime(content, time);
    const XmlItem length = XmlItem::ForReading("record_len", &target.record_len);
    ReadItems(&length, 1, content);
    for (int n = 1; n <= kOptionStrings; ++n) {
        // The address of OptionString(n) is the destination, so the accessor must return a
        // reference to the stored field. Numbers run from 1 to 7, as in writing.
        const XmlItem option = XmlItem::ForReading(OptionName(n).c_str(), &target.OptionString(n));
        ReadItems(&option, 1, content);
    }
    return 1;
}

bool SaveDeviceInfo(const DeviceInfoRecord& record, const WideText& path) {
    TiXmlDocument document;
    if (WriteDeviceInfoElement(StartDocument(document), record) == 1 && SaveDocument(document, path)) return true;
    PEX_LOG(LogError, "open device file(%s) failed", ToUtf8(path).c_str());
    return false;
}

bool SavePatientInfo(PatientInfo info, const WideText& path) {
    TiXmlDocument document;
    if (WritePatientElement(StartDocument(document), info) == 1 && SaveDocument(document, path)) return true;
    PEX_LOG(LogError, "open patient file(%s) failed", ToUtf8(path).c_str());
    return false;
}

bool LoadPatientText(PatientInfo& target, const std::string& bytes) {
    // Line ends become line feeds, as the XML library's own file loading
    // does. Zero bytes follow the text: the library steps over a multi-byte
    // character whole even when the text ends inside it, and must land on a
    // terminator there instead of reading past the buffer.
    std::string text;
    // Normalising never lengthens the text, so this one reservation also covers the padding.
    text.reserve(bytes.size() + kParsePadding);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            // A carriage return with its line feed counts as one line end: "a\r\nb\rc" becomes
            // "a\nb\nc".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text += bytes[i];
        }
    }
    // A file the parser would nest, search or grow without bound in is no
    // patient file.
    if (!IsWithinXmlShape(text)) return false;
    // The zeros are added after the shape check, which therefore sees only the file's own
    // characters.
    text.append(kParsePadding, '\0');
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // An empty or all-blank file also ends here, since TinyXML reports a document without content
    // as an error.
    if (document.Error()) return false;
    const TiXmlElement* root = document.FirstChildElement("Holter");
    if (root == nullptr) return true;
    // The record is filled in a copy, so a file without "Patient" changes nothing.
    PatientInfo filled = target;
    if (ReadPatientElement(filled, root) != 1) return false;
    target = filled;
    return true;
}

bool LoadPatientInfo(PatientInfo& target, const WideText& path) {
    std::FILE* file = platform::OpenRegularFileForReading(path);
    if (file == nullptr) return false;
    std::string bytes;
    char chunk[4096];
    size_t got;
    // The size is tested before each append, so the buffer exceeds the cap by at most one chunk of
    // 4096 bytes. A file of exactly 16 MiB is still accepted.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= kMaxPatientFileBytes)
        bytes.append(chunk, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, so a
    // partly read file is not parsed.
    const bool read = std::ferror(file) == 0 && bytes.size() <= kMaxPatientFileBytes;
    std::fclose(file);
    return read && LoadPatientText(target, bytes);
}

}  // namespace pexolin
