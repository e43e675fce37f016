// The styled answer writer and the copy of an answer into the host's buffer.
#include "dravabp/api/JsonAnswer.h"

#include <cstring>
#include <vector>

namespace drav {
namespace json {

namespace {

constexpr unsigned kRightMargin = 74;  // arrays at least this long break into lines
constexpr int kIndentSize = 3;

// A text in double quotes. Quote, backslash and control characters are
// escaped as JSON requires; every other byte, also 0x80 and above, is kept.
std::string QuoteText(const char* text, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length + 2);
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        // The unsigned type matters: as a negative char, a byte of 0x80 or above would pass the
        // test below 0x20 and be escaped instead of kept.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// The state of one rendering, laid out as the styled writer lays it out.
class StyledAnswerWriter {
public:
    std::string Write(const Json::Value& root) {
        m_document.clear();
        m_indent.clear();
        m_addChildValues = false;
        WriteValue(root);
        m_document += '\n';
        return m_document;
    }

private:
    // Sends a finished text to the document or, while IsMultilineArray measures an array, to
    // m_childValues, so that measuring leaves the document untouched.
    void PushValue(const std::string& value) {
        if (m_addChildValues)
            m_childValues.push_back(value);
        else
            m_document += value;
    }

    // Starts a new line at the current indent unless the document already ends in a space. A
    // second call in a row inside an indented container therefore adds nothing, and a container
    // after " : " opens on the key's line.
    void WriteIndent() {
        if (!m_document.empty()) {
            char last = m_document[m_document.size() - 1];
            if (last == ' ') return;  // already placed after " : " or "[ "
            if (last != '\n') m_document += '\n';
        }
        m_document += m_indent;
    }

    void WriteWithIndent(const std::string& value) {
        WriteIndent();
        m_document += value;
    }

    void Indent() { m_indent.append(kIndentSize, ' '); }
    // Must pair with an earlier Indent, since the size would wrap below zero otherwise.
    void Unindent() { m_indent.resize(m_indent.size() - kIndentSize); }

    void WriteValue(const Json::Value& value) {
        switch (value.type()) {
        case Json::nullValue: PushValue("null"); break;
        case Json::intValue: PushValue(Json::valueToString(value.asLargestInt())); break;
        case Json::uintValue: PushValue(Json::valueToString(value.asLargestUInt())); break;
        case Json::realValue: PushValue(Json::valueToString(value.asDouble())); break;
        case Json::booleanValue: PushValue(Json::valueToString(value.asBool())); break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // The two pointers carry the length, so a NUL inside the text does not cut it short.
            // Without a string an empty text is still pushed, because IsMultilineArray expects one
            // entry per element.
            if (value.getString(&begin, &end))
                PushValue(QuoteText(begin, static_cast<size_t>(end - begin)));
            else
                PushValue("");
            break;
        }
        case Json::arrayValue: WriteArray(value); break;
        case Json::objectValue: WriteObject(value); break;
        }
    }

    void WriteObject(const Json::Value& value) {
        Json::Value::Members members = value.getMemberNames();
        if (members.empty()) {
            // Going through PushValue lets an empty object count as a short value inside a
            // one-line array.
            PushValue("{}");
            return;
        }
        WriteWithIndent("{");
        Indent();
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string& name = members[i];
            // The styled writer quotes a key as a C string.
            WriteWithIndent(QuoteText(name.c_str(), std::strlen(name.c_str())));
            m_document += " : ";
            WriteValue(value[name]);
            if (i + 1 < members.size()) m_document += ',';
        }
        Unindent();
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value) {
        // An empty array must return before IsMultilineArray: nested in an array being measured,
        // that call would clear the texts already collected for the outer one.
        Json::ArrayIndex size = value.size();
        if (size == 0) {
            PushValue("[]");
            return;
        }
        if (IsMultilineArray(value)) {
            WriteWithIndent("[");
            Indent();
            // Decided once before the loop, because writing a nested array refills m_childValues.
            // Texts are present here only when the array was measured and found too long for one
            // line.
            bool hasChildValues = !m_childValues.empty();
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (hasChildValues) {
                    WriteWithIndent(m_childValues[i]);
                } else {
                    WriteIndent();
                    WriteValue(value[i]);
                }
                if (i + 1 < size) m_document += ',';
            }
            Unindent();
            WriteWithIndent("]");
        } else {
            // No indent is written, so the array continues the line it starts on.
            m_document += "[ ";
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0) m_document += ", ";
                m_document += m_childValues[i];
            }
            m_document += " ]";
        }
    }

    // True when an array goes on several lines: many elements, a non-empty
    // nested container, or a line that would reach the right margin. When
    // the elements are all short values, their texts are kept in
    // m_childValues.
    bool IsMultilineArray(const Json::Value& value) {
        Json::ArrayIndex size = value.size();
        // 25 elements give 75 and break without being measured; 24 give 72 and go on to the checks
        // below.
        bool multiLine = size * 3 >= kRightMargin;
        m_childValues.clear();
        for (Json::ArrayIndex i = 0; i < size && !multiLine; ++i) {
            const Json::Value& child = value[i];
            multiLine = (child.isArray() || child.isObject()) && !child.empty();
        }
        if (!multiLine) {
            m_childValues.reserve(size);
            // From here each WriteValue adds exactly one text, as the elements are scalars or
            // empty containers; that makes index i valid below. The flag must be off again before
            // anything is written to the document.
            m_addChildValues = true;
            Json::ArrayIndex lineLength = 4 + (size - 1) * 2;  // "[ " + ", " * (n-1) + " ]"
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                WriteValue(value[i]);
                lineLength += static_cast<Json::ArrayIndex>(m_childValues[i].size());
            }
            m_addChildValues = false;
            // The elements 1, 2 and 3 give 4 + 4 + 3 = 11, the length of "[ 1, 2, 3 ]". Ten
            // elements start at 22, so texts of 51 bytes stay on one line and 52 bytes break it.
            multiLine = lineLength >= kRightMargin;
        }
        return multiLine;
    }

    std::string m_document;
    std::string m_indent;
    // Holds the texts of the array measured last; the next IsMultilineArray call clears them.
    std::vector<std::string> m_childValues;
    bool m_addChildValues = false;
};

}  // namespace

std::string WriteAnswer(const Json::Value& root) {
    // A new writer for each answer means that calls share no rendering state.
    StyledAnswerWriter writer;
    return writer.Write(root);
}

Json::Value RetAnswer(int code, const char* message) {
    Json::Value answer(Json::objectValue);
    answer["RetCode"] = code;
    answer["RetMsg"] = message;
    return answer;
}

int CopyAnswer(const std::string& text, char* answer, unsigned int length) {
    if (!answer) return 0;
    // A longer text is cut without notice: 100 bytes into a buffer of 40 copies and returns 40.
    // The cut can fall inside a multi-byte character.
    size_t count = text.size() < length ? text.size() : length;
    // Keeps the count within the int that is returned.
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    std::memcpy(answer, text.data(), count);
    return static_cast<int>(count);
}

int SendAnswer(const Json::Value& root, char* answer, unsigned int length) {
    return CopyAnswer(WriteAnswer(root), answer, length);
}

}  // namespace json
}  // namespace drav
