// The shape of a patient file, checked on its bytes before the XML library
// parses them. The library's parser recurses once per nesting level, looks
// up every attribute among those of its element, and keeps a node for every
// piece of markup, so a hostile file under the size cap could overflow the
// stack, take seconds or take hundreds of megabytes. A patient file holds a
// root, one content element and a value element per field, with no
// attributes; the limits below are many times that.
//
// The scan reads the markup as the library does and refuses what the two
// could read differently: markup is '<' up to the next '>' with no '<'
// inside; quotes open only a value after '=' and close within the same
// markup; a declaration's values hold no blank; comments and CDATA end at
// that same '>'; every lead byte of a multi-byte character is followed by
// its continuation bytes (the library steps over a character whole).
#ifndef PEXOLIN_XMLSHAPE_H
#define PEXOLIN_XMLSHAPE_H

#include <string>

namespace pexolin {

// Nesting levels of elements (a patient file has 3).
constexpr int kXmlMaxDepth = 32;
// Pieces of markup: tags, comments, declarations (a patient file has 34).
constexpr int kXmlMaxMarkups = 4096;
// Attributes of one element and of the whole file (a patient file has none).
constexpr int kXmlMaxElementAttributes = 16;
constexpr int kXmlMaxAttributes = 256;

// Whether the text stays within the limits and is laid out as the scan
// reads it.
bool IsWithinXmlShape(const std::string& text);

}  // namespace pexolin

#endif
