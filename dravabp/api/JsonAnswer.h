// Answers of the JSON functions: rendering in the styled layout with text
// bytes kept as they are, the answer convention and the copy to the host.
#ifndef DRAVABP_API_JSONANSWER_H
#define DRAVABP_API_JSONANSWER_H

#include <json/json.h>

#include <string>

namespace drav {
namespace json {

// Renders a value in the layout of Json::StyledWriter (members in key order,
// three-space indent, short arrays on one line, a final line feed). Unlike
// that writer, bytes of 0x80 and above pass through unchanged, so texts in
// GBK or any other code page reach the host byte for byte. Comments are not
// written; answers carry none.
std::string WriteAnswer(const Json::Value& root);

// An answer object with "RetCode" and "RetMsg".
Json::Value RetAnswer(int code, const char* message);

// Copies the first min(length, text length) bytes of text to answer without
// a terminating NUL; a null answer receives nothing. Returns the count.
int CopyAnswer(const std::string& text, char* answer, unsigned int length);

// WriteAnswer followed by CopyAnswer.
int SendAnswer(const Json::Value& root, char* answer, unsigned int length);

}  // namespace json
}  // namespace drav

#endif
