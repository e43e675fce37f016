// Test helpers: temporary folders, answers parsed by jsoncpp (strict, the
// whole text) and record files checked with the sqlite3 command-line tool.
#ifndef TESTS_DRAVABP_API_JSONCHECK_H
#define TESTS_DRAVABP_API_JSONCHECK_H

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "dravabp/platform/CodePage.h"
#include "support/HexText.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

namespace jsoncheck {

// A fresh folder below the temporary folder, removed with its files.
using TempDir = ScratchFolder;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Upper-case hexadecimal of bytes, as SQL's hex() gives it.
inline std::string Hex(const std::string& bytes) { return HexText(bytes); }

// The answer parsed as one strict JSON document, decoded from the given code
// page first; a text that is no JSON gives a string value saying so.
inline Json::Value Parse(const std::string& answer, const std::string& encoding = "UTF-8") {
    std::string utf8 = encoding == "UTF-8" ? answer : drav::platform::ConvertText(answer, encoding, "UTF-8");
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors))
        return Json::Value("not JSON: " + errors);
    return value;
}

// Python's repr of a parsed value (members in name order), which the
// expected texts below are written in.
inline std::string Repr(const Json::Value& v) {
    switch (v.type()) {
    case Json::nullValue: return "None";
    case Json::booleanValue: return v.asBool() ? "True" : "False";
    case Json::intValue: return std::to_string(v.asLargestInt());
    case Json::uintValue: return std::to_string(v.asLargestUInt());
    case Json::realValue: {
        std::ostringstream out;
        out.precision(17);
        out << v.asDouble();
        return out.str();
    }
    case Json::stringValue: {
        std::string out = "'";
        for (char c : v.asString()) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    }
    case Json::arrayValue: {
        std::string out = "[";
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) out += (i ? ", " : "") + Repr(v[i]);
        return out + "]";
    }
    case Json::objectValue: {
        std::string out = "{";
        bool first = true;
        for (const std::string& name : v.getMemberNames()) {
            out += (first ? "" : ", ") + Repr(Json::Value(name)) + ": " + Repr(v[name]);
            first = false;
        }
        return out + "}";
    }
    }
    return std::string();
}

// Python's str: strings as they are, everything else as its repr.
inline std::string Str(const Json::Value& v) { return v.isString() ? v.asString() : Repr(v); }

// The values' texts joined by spaces, as Python's print shows them.
inline std::string Line(std::initializer_list<Json::Value> values) {
    std::string out;
    for (const Json::Value& v : values) out += (out.empty() ? "" : " ") + Str(v);
    return out;
}

// The member names of an object in name order, as a Python list.
inline Json::Value Names(const Json::Value& object) {
    Json::Value names(Json::arrayValue);
    if (object.isObject())
        for (const std::string& name : object.getMemberNames()) names.append(name);
    return names;
}

// The members of an object in name order, as a Python list of pairs.
inline Json::Value Items(const Json::Value& object) {
    Json::Value items(Json::arrayValue);
    for (const Json::Value& name : Names(object)) {
        Json::Value pair(Json::arrayValue);
        pair.append(name);
        pair.append(object[name.asString()]);
        items.append(pair);
    }
    return items;
}

// Output of the sqlite3 command-line tool for one statement on a file,
// without the last line feed.
inline std::string Sql(const std::string& file, const std::string& statement) {
    std::string out = RunSqliteShell(file, statement).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Number of entries in a folder.
inline size_t EntryCount(const std::string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::u8path(folder), ec);
    return ec ? 0 : static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator()));
}

}  // namespace jsoncheck

#endif
