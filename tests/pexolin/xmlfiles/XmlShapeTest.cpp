// Hostile patient files: nesting, attributes and markup counts the parser
// would overflow its stack, search quadratically or grow in are refused
// before it runs; markup the parser could read otherwise than the check is
// refused too; patient files up to the limits still load.
#include <gtest/gtest.h>

#include <string>

#include "pexolin/XmlFiles.h"
#include "pexolin/XmlShape.h"

using namespace pexolin;

namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A patient file whose "Patient" holds `levels` nested elements beside its
// name: 2 + levels levels in all.
std::string NestedPatient(int levels) {
    return "<Holter><Patient><Name>Deep</Name>" + Repeat("<a>", static_cast<size_t>(levels)) +
           Repeat("</a>", static_cast<size_t>(levels)) + "</Patient></Holter>";
}

// A patient file whose "Holter" element has that many attributes.
std::string WidePatient(int attributes) {
    std::string tag = "<Holter";
    for (int i = 0; i < attributes; ++i) tag += " a" + std::to_string(i) + "=\"\"";
    return tag + "><Patient><Name>Wide</Name></Patient></Holter>";
}

// A patient file of that many pieces of markup (at least 6).
std::string MarkedUpPatient(int markups) {
    return "<Holter><Patient><Name>x</Name>" + Repeat("<e/>", static_cast<size_t>(markups - 6)) + "</Patient></Holter>";
}

const char* const kPatient = "<Holter><Patient><Name>Wide</Name></Patient></Holter>";

struct Case {
    const char* name;
    std::string content;
};

TEST(XmlShape, HostileFilesAreRefusedBeforeParsing) {
    const size_t sizeCap = 16u << 20;
    const Case cases[] = {
        {"nested 50,000 levels (stack overflow)", NestedPatient(50000)},
        {"nested 30,000 levels", NestedPatient(30000)},
        {"60,000 attributes (quadratic look-up)", WidePatient(60000)},
        {"16 MiB of empty elements (memory)",
         "<Holter><Patient>" + Repeat("<a/>", (sizeCap - 64) / 4) + "</Patient></Holter>"},
        {"many attributes spread over elements",
         "<Holter>" + Repeat("<b x=\"\" y=\"\" z=\"\"/>", 200) + "<Patient><Name>x</Name></Patient></Holter>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatientInfo target;
        target.Name = u"kept";
        EXPECT_FALSE(LoadPatientText(target, c.content));
        EXPECT_EQ(target.Name, u"kept");
    }
}

// Nesting that only a reading other than the check's could hide: the
// parser would go as deep as the pattern is repeated.
TEST(XmlShape, MarkupReadOtherwiseByTheParserIsRefused) {
    const Case cases[] = {
        // A lead byte takes the '<' of the end tag into its character.
        {"broken character before an end tag", Repeat("<a>\xE0</a>", 100) + kPatient},
        // The declaration's reader skips the word with the first quote and
        // opens a value at the second, which runs past this '>'.
        {"declaration value with a blank", "<a><?xml x=\"y version=\" q></a>\"?>" + std::string(kPatient)},
        {"quote that opens no value", "<Holter x=y\"\"><Patient/></Holter>"},
        {"quote left open", "<Holter x=\"y><Patient/></Holter>"},
        {"markup inside markup", "<Holter <Patient>></Holter>"},
        {"comment holding a '>'", "<!-- a > <b> -->" + std::string(kPatient)},
        {"comment that ends where it starts", "<!-->" + std::string(kPatient) + "-->"},
        {"end tag without a start", "</a>" + std::string(kPatient)},
        {"markup that never ends", "<Holter><Patient><Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsWithinXmlShape(c.content));
    }
}

TEST(XmlShape, PatientFilesUpToTheLimitsLoad) {
    const Case cases[] = {
        {"nested to the limit", NestedPatient(kXmlMaxDepth - 2)},
        {"attributes to the limit", WidePatient(kXmlMaxElementAttributes)},
        {"declaration, comment and CDATA",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!-- written by hand -->\n"
         "<Holter><Patient><Name><![CDATA[Li]]></Name></Patient></Holter>"},
        {"quotes and '>' in text, blanks in a value",
         "<Holter><Patient note='a \"b\" c'><Name>O'Brien \"Jo\" > 3</Name></Patient></Holter>"},
        {"markup to the limit", MarkedUpPatient(kXmlMaxMarkups)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatientInfo target;
        EXPECT_TRUE(LoadPatientText(target, c.content));
        EXPECT_FALSE(target.Name.empty());
    }
    const Case beyond[] = {
        {"one level deeper", NestedPatient(kXmlMaxDepth - 1)},
        {"one attribute more", WidePatient(kXmlMaxElementAttributes + 1)},
        {"one piece of markup more", MarkedUpPatient(kXmlMaxMarkups + 1)},
    };
    for (const Case& c : beyond) {
        SCOPED_TRACE(c.name);
        PatientInfo target;
        EXPECT_FALSE(LoadPatientText(target, c.content));
    }
}

}  // namespace
