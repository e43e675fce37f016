// The patient record and the recorder's patient block: field conversions,
// cuts, genders, numbers, the record-time text, the older layout and the
// date and duration helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pexolin/base/PatientModel.h"

using pexolin::OleDate;
using pexolin::PatientBlock;
using pexolin::PatientInfo;
using pexolin::WideText;

namespace {

// strnlen stops at the field's width, so a field filled to its last byte without a terminator is
// not read into the next one.
std::string FieldText(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

// A record with every text set.
PatientInfo FullRecord() {
    PatientInfo info;
    // The name mixes characters of one, two and three UTF-8 bytes.
    info.Name = u"Zh\u00E9ng \u4E2D";
    info.Gender = u"Female";
    info.ID = u"ID-123";
    info.Age = u"35";
    info.Note = u"note text";
    info.record_time = OleDate(2024, 3, 5, 7, 8, 9);
    // Both accessors count from 1 and return references, so the loop fills "extra1" to "extra7"
    // and "option1" to "option7".
    for (int n = 1; n <= 7; ++n) {
        info.ExtraText(n) = u"extra" + WideText(1, static_cast<char16_t>(u'0' + n));
        info.OptionString(n) = u"option" + WideText(1, static_cast<char16_t>(u'0' + n));
    }
    info.Number1 = 12;
    // The block holds this value in tenths, so 655 is stored as 65 and comes back as 650. The last
    // digit is chosen to show that loss.
    info.Number2 = 655;
    return info;
}

// A new record holds noon on 1 January 1900, a valid date, and an empty gender, which maps to
// index 2. The time text has 14 digits and the 5-character suffix, 19 in all, which leaves one
// byte of the 20 for the terminator.
TEST(PatientModelTest, DefaultsOfTheRecord) {
    const PatientInfo info;
    EXPECT_TRUE(info.record_time.IsValid());
    EXPECT_EQ(info.record_time.GetYear(), 1900);
    EXPECT_EQ(info.record_time.GetHour(), 12);
    PatientBlock block{};
    pexolin::PatientInfoToBlock(info, block);
    EXPECT_EQ(FieldText(block.recordTime, 20), "19000101120000_V001");
    EXPECT_EQ(block.genderIndex, 2);
}

TEST(PatientModelTest, BlockFields) {
    PatientBlock block;
    // Every byte starts as 0x77, so any byte the conversion fails to write shows up. On a zeroed
    // block a missing terminator or missing zero fill would go unnoticed.
    std::memset(&block, 0x77, sizeof block);
    pexolin::PatientInfoToBlock(FullRecord(), block);
    EXPECT_EQ(block.detectPace, 0x77);  // left to the caller
    EXPECT_EQ(block.genderIndex, 1);
    EXPECT_EQ(block.Age(), 35);
    EXPECT_EQ(block.Number1(), 12);
    EXPECT_EQ(block.Number2Tenths(), 65);
    const struct {
        const char* name;
        const char* field;
        size_t width;
        std::string text;
    } fields[] = {
        {"id", block.id, 40, "ID-123"},
        {"option 1", block.option1, 20, "option1"},
        {"option 2", block.option2, 20, "option2"},
        {"option 3", block.option3, 40, "option3"},
        {"option 4", block.option4, 20, "option4"},
        {"record time", block.recordTime, 20, "20240305070809_V001"},
        {"name", block.name, 64, "Zh\xC3\xA9ng \xE4\xB8\xAD"},
        {"extra 7", block.extra[6], 20, "extra7"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(FieldText(f.field, f.width), f.text);
    }
    // The record has seven extra texts but the block has eight slots. The writer must clear the
    // last one too, or the 0x77 bytes would remain.
    const char zeros[20] = {};
    EXPECT_EQ(std::memcmp(block.extra[7], zeros, 20), 0);
    EXPECT_EQ(FieldText(block.note, 100), "note text");
    // Zero after every terminator.
    EXPECT_EQ(block.id[6], 0);
    EXPECT_EQ(block.id[39], 0);
    EXPECT_EQ(block.name[63], 0);
}

TEST(PatientModelTest, RoundTripOfTheCurrentLayout) {
    const PatientInfo original = FullRecord();
    PatientBlock block{};
    pexolin::PatientInfoToBlock(original, block);
    PatientInfo back;
    // The time and option text 5 get values of their own before the read, because the reader
    // carries neither over from the block. Both must still be there afterwards.
    back.record_time = OleDate(2001, 1, 1, 0, 0, 0);
    back.OptionString5 = u"kept";
    pexolin::BlockToPatientInfo(block, back);
    EXPECT_EQ(back.Name, original.Name);
    EXPECT_EQ(back.Gender, u"Female");
    EXPECT_EQ(back.ID, original.ID);
    EXPECT_EQ(back.Age, u"35");
    EXPECT_EQ(back.Note, original.Note);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(back.ExtraText(n), original.ExtraText(n));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(back.OptionString(n), original.OptionString(n));
    EXPECT_EQ(back.OptionString5, u"kept");
    EXPECT_EQ(back.Number1, 12);
    // 655 was stored as 65 tenths, so the round trip gives 650.
    EXPECT_EQ(back.Number2, 650);
    EXPECT_EQ(back.record_time, OleDate(2001, 1, 1, 0, 0, 0));
}

// The name field has 64 bytes, 63 of them for text. With one letter and three-byte characters, 20
// of them reach 1 + 60 = 61 bytes and a 21st would need 64, so the text ends at 61. Three
// four-byte characters take 12 bytes and leave room for 51 letters.
TEST(PatientModelTest, LongTextsAreCutOnCharacterBoundaries) {
    const struct {
        const char* name;
        WideText text;
        std::string stored;
    } cases[] = {
        {"70 ascii letters", WideText(70, u'n'), std::string(63, 'n')},
        {"letter and 30 CJK characters", u"A" + WideText(30, u'\u4E2D'),
         "A" + [] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += "\xE4\xB8\xAD";
             return s;
         }()},
        {"four-byte characters", WideText(u"\U0001F600").append(u"\U0001F600\U0001F600") + WideText(60, u'x'),
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80" + std::string(51, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatientInfo info;
        info.Name = c.text;
        PatientBlock block{};
        pexolin::PatientInfoToBlock(info, block);
        EXPECT_EQ(FieldText(block.name, 64), c.stored);
        PatientInfo back;
        pexolin::BlockToPatientInfo(block, back);
        // Reading the field back and converting it again gives the same bytes, which a character
        // cut in half would not.
        EXPECT_EQ(pexolin::ToUtf8(back.Name), c.stored);
    }
}

// The words are searched for inside the text and case counts, so "xMalex" gives 0 but "male" gives
// 2. "Female" has a small m and so does not contain "Male". Going back, an index other than 0 and
// 1 reads as "Other", negative ones included.
TEST(PatientModelTest, Genders) {
    const struct {
        WideText text;
        int index;
    } cases[] = {{u"Female", 1}, {u"Male", 0}, {u"Other", 2}, {u"", 2}, {u"male", 2}, {u"xMalex", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(pexolin::ToUtf8(c.text));
        EXPECT_EQ(pexolin::GenderToIndex(c.text), c.index);
    }
    const struct {
        int index;
        WideText text;
    } names[] = {{0, u"Male"}, {1, u"Female"}, {7, u"Other"}, {-1, u"Other"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.index);
        EXPECT_EQ(pexolin::IndexToGender(n.index), n.text);
    }
}

// The leading number is taken after spaces and a sign, text behind it is ignored, and no number
// gives 0. The value is then cut to 16 bits: 65537 is 65536 + 1 and stores 1. The eleven-digit
// number is first held at the largest integer, whose low 16 bits are all ones, so it stores -1.
TEST(PatientModelTest, AgeTexts) {
    const struct {
        WideText age;
        int16_t stored;
    } cases[] = {{u"35", 35},       {u"35 years", 35}, {u"  -4", -4},     {u"abc", 0},
                 {u"", 0},          {u"+7", 7},        {u"65537", 1},     {u"99999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(pexolin::ToUtf8(c.age));
        PatientInfo info;
        info.Age = c.age;
        PatientBlock block{};
        pexolin::PatientInfoToBlock(info, block);
        EXPECT_EQ(block.Age(), c.stored);
    }
}

// Zero and negative numbers in the block count as not given, so the reader leaves the age, Number1
// and Number2 that the record already has.
TEST(PatientModelTest, NonPositiveNumbersInTheBlockKeepTheRecordsValues) {
    PatientBlock block{};
    block.SetAge(0);
    block.SetNumber1(-3);
    block.SetNumber2Tenths(0);
    PatientInfo info;
    info.Age = u"50";
    info.Number1 = 9;
    info.Number2 = 90;
    pexolin::BlockToPatientInfo(block, info);
    EXPECT_EQ(info.Age, u"50");
    EXPECT_EQ(info.Number1, 9);
    EXPECT_EQ(info.Number2, 90);
}

// An invalid date gives -1 for each of its parts. Padded to four places for the year and two for
// the rest, they still make 14 characters, so the suffix stays at its usual offset and the block
// is still recognised as the current layout.
TEST(PatientModelTest, InvalidRecordTimeIsWrittenAsMinusOnes) {
    PatientInfo info;
    info.record_time.SetInvalid();
    PatientBlock block{};
    pexolin::PatientInfoToBlock(info, block);
    EXPECT_EQ(FieldText(block.recordTime, 20), "-001-1-1-1-1-1_V001");
}

TEST(PatientModelTest, BlockReaderTerminatesEveryField) {
    PatientBlock block;
    // No field has a terminator here. The reader takes one byte less than each width, such as 39
    // of 40 for the ID, and puts the terminator in the last byte.
    std::memset(&block, 'q', sizeof block);
    block.genderIndex = 0;
    PatientInfo info;
    pexolin::BlockToPatientInfo(block, info);
    EXPECT_EQ(info.ID, WideText(39, u'q'));
    EXPECT_EQ(info.Name, WideText(63, u'q'));
    EXPECT_EQ(info.Note, WideText(99, u'q'));
    EXPECT_EQ(info.ExtraText7, WideText(19, u'q'));
    // The terminator is written into the caller's block itself, so reading a block can change it.
    EXPECT_EQ(block.name[63], 0);
}

// The mark of the current layout is "_V" in the time text, and a block of zeros lacks it.
TEST(PatientModelTest, LayoutTest) {
    PatientBlock block{};
    EXPECT_FALSE(pexolin::IsCurrentPatientBlock(block));
    std::memcpy(block.recordTime, "20240101000000_V001", 19);
    EXPECT_TRUE(pexolin::IsCurrentPatientBlock(block));
    // The 15 bytes include the terminator, which replaces the underscore. "V001" is still in the
    // field behind it but no longer counts.
    std::memcpy(block.recordTime, "20240101000000", 15);
    EXPECT_FALSE(pexolin::IsCurrentPatientBlock(block));
    // A time text without a terminator is searched up to the block's end.
    std::memset(block.recordTime, '1', sizeof block.recordTime);
    // The name follows directly after the time text, so a search that meets no terminator goes on
    // into it and finds this "_V".
    std::memcpy(block.name, "x_Vx", 4);
    EXPECT_TRUE(pexolin::IsCurrentPatientBlock(block));
}

// The ID and option text 3 grow from 20 to 40 bytes. Option texts 1, 2 and 4 therefore move by 20,
// and the time, the name and the extra texts by 40, while the note stays at 392. In both layouts
// option text 4 comes before option text 3.
TEST(PatientModelTest, OlderLayoutIsUpgraded) {
    // The older layout's texts, each at its offset there and in the current
    // layout.
    const struct {
        size_t older;
        size_t current;
        const char* text;
    } moved[] = {
        {8, 8, "ABC"},                       // ID
        {28, 48, "opt1"},                    // option text 1
        {48, 68, "opt2"},                    // option text 2
        {68, 88, "opt4"},                    // option text 4
        {88, 108, "option-three-20bytes"},   // option text 3, no terminator
        {108, 148, "20230102030405"},        // record time
        {128, 168, "Older Name"},            // name
        {192, 232, "x1"},                    // extra text 1
        {192 + 7 * 20, 232 + 7 * 20, "x8"},  // extra text 8
        {392, 392, "a note"},                // note
    };
    // The first 8 bytes are the same in both layouts. Bytes 2 and 3 hold the age, low byte first:
    // 30, 0 reads as 30.
    const uint8_t numbers[8] = {1, 0, 30, 0, 5, 0, 7, 0};
    PatientBlock older{};
    PatientBlock expected{};
    uint8_t* b = reinterpret_cast<uint8_t*>(&older);
    uint8_t* e = reinterpret_cast<uint8_t*>(&expected);
    std::memcpy(b, numbers, 8);
    std::memcpy(e, numbers, 8);
    // Both blocks start as zeros, so the comparison also shows that the upgrade clears the bytes
    // the wider fields gain.
    for (const auto& m : moved) {
        std::memcpy(b + m.older, m.text, std::strlen(m.text));
        std::memcpy(e + m.current, m.text, std::strlen(m.text));
    }
    ASSERT_FALSE(pexolin::IsCurrentPatientBlock(older));

    PatientBlock current = older;
    // Source and target are the same block. The fields move towards higher offsets and overlap
    // their old places, so a plain copy from front to back would overwrite texts before they were
    // moved.
    pexolin::UpgradePatientBlock(current, current);
    EXPECT_EQ(std::memcmp(&current, &expected, sizeof expected), 0);
    // The upgrade keeps the time text as it was, without "_V", so an upgraded block still tests as
    // the older layout. The test can't show whether the upgrade has been done, and a second one
    // would shift the texts again.
    EXPECT_FALSE(pexolin::IsCurrentPatientBlock(current));

    PatientInfo info;
    pexolin::BlockToPatientInfo(current, info);
    EXPECT_EQ(info.ID, u"ABC");
    EXPECT_EQ(info.Name, u"Older Name");
    // The old field was full, with no terminator. In the wider field zeros follow it, so all 20
    // characters survive.
    EXPECT_EQ(info.OptionString3, u"option-three-20bytes");
    EXPECT_EQ(info.Gender, u"Male");
    EXPECT_EQ(info.Age, u"30");
}

TEST(PatientModelTest, UpgradedBlockRoundTripsThroughTheRecord) {
    PatientBlock older{};
    uint8_t* b = reinterpret_cast<uint8_t*>(&older);
    b[1] = 0;
    b[2] = 61;
    std::memcpy(b + 8, "ID9", 3);
    std::memcpy(b + 88, "third", 5);
    std::memcpy(b + 128, "\xE4\xB8\xAD name", 8);
    std::memcpy(b + 192 + 20, "x2", 2);
    std::memcpy(b + 392, "n", 1);
    // The target is left uninitialised, so the upgrade has to write the whole block, not only the
    // fields that hold text.
    PatientBlock current;
    pexolin::UpgradePatientBlock(older, current);
    PatientInfo info;
    pexolin::BlockToPatientInfo(current, info);
    PatientBlock again;
    // The writer leaves detectPace to its caller, so it must be zero here to match the upgraded
    // block in the comparison.
    std::memset(&again, 0, sizeof again);
    pexolin::PatientInfoToBlock(info, again);
    // Everything but the time text (the record keeps its own time) and
    // extra slot 8 comes back as it was.
    std::memcpy(again.recordTime, current.recordTime, sizeof again.recordTime);
    EXPECT_EQ(std::memcmp(&again, &current, sizeof again), 0);
    EXPECT_EQ(info.Name, u"\u4E2D name");
    EXPECT_EQ(info.ExtraText2, u"x2");
}

TEST(PatientModelTest, OlderFieldWithoutTerminatorStaysInItsField) {
    PatientBlock older;
    std::memset(&older, 'k', sizeof older);
    // Without these zeros the time text would have no end, and it is the part that tells the
    // layouts apart.
    std::memset(reinterpret_cast<uint8_t*>(&older) + 108, 0, 20);  // no "_V"
    PatientBlock current;
    pexolin::UpgradePatientBlock(older, current);
    // The ID keeps all 20 old bytes because its new field is wider. The name and option text 1
    // have the same width as before and give up their last byte to the terminator.
    EXPECT_EQ(FieldText(current.id, 40), std::string(20, 'k'));
    EXPECT_EQ(FieldText(current.name, 64), std::string(63, 'k'));
    EXPECT_EQ(FieldText(current.option1, 20), std::string(19, 'k'));
}

// The first 14 characters count and what follows them is ignored. Missing minutes and seconds read
// as 0. A day that doesn't exist, such as 30 February, a year below 100 or an empty text fails.
TEST(PatientModelTest, RecordTimeTexts) {
    const struct {
        const char* text;
        bool valid;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"20240305070809_V001", true, 2024, 3, 5, 7, 8, 9},
        {"20240230000000", false, 0, 0, 0, 0, 0, 0},
        {"2024030507", true, 2024, 3, 5, 7, 0, 0},
        {"00990101000000", false, 0, 0, 0, 0, 0, 0},
        {"99991231235959xyz", true, 9999, 12, 31, 23, 59, 59},
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OleDate date;
        const bool valid = pexolin::ParseRecordTimeText(c.text, date);
        EXPECT_EQ(valid, c.valid);
        // A failed parse also leaves the date invalid, so a caller sees the failure in either
        // place.
        EXPECT_EQ(date.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(date, OleDate(c.year, c.month, c.day, c.hour, c.minute, c.second));
        }
    }
}

// The six bytes are year since 2000, month, day, hour, minute and second: 0x18, 0x0C, 0x1F is 31
// December 2024. The two failures differ. Five FF bytes mean that no date is there and leave the
// caller's value alone, while an impossible date makes it invalid.
TEST(PatientModelTest, DateBytes) {
    OleDate date(2020, 1, 1, 0, 0, 0);
    const uint8_t none[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_FALSE(pexolin::DateBytesToTime(none, date));
    EXPECT_EQ(date, OleDate(2020, 1, 1, 0, 0, 0));
    const uint8_t feb30[6] = {0x18, 0x02, 0x1E, 0, 0, 0};
    EXPECT_FALSE(pexolin::DateBytesToTime(feb30, date));
    EXPECT_FALSE(date.IsValid());
    const uint8_t last[6] = {0x18, 0x0C, 0x1F, 0x17, 0x3B, 0x3B};
    EXPECT_TRUE(pexolin::DateBytesToTime(last, date));
    EXPECT_EQ(date, OleDate(2024, 12, 31, 23, 59, 59));
    const uint8_t leap[6] = {0x18, 0x02, 0x1D, 0, 0, 0};
    EXPECT_TRUE(pexolin::DateBytesToTime(leap, date));
}

// Samples divided by the rate give whole seconds, rounded down: 1499 / 500 is 2.998 and shows 2.
// Hours don't wrap at 24, so 45,000,000 / 500 = 90,000 seconds reads 25:00:00. A rate of 0 gives
// zeros instead of a division.
TEST(PatientModelTest, Durations) {
    const struct {
        int samples;
        int rate;
        const char16_t* text;
    } cases[] = {{45000000, 500, u"25:00:00"}, {1499, 500, u"00:00:02"}, {0, 250, u"00:00:00"},
                 {64800000, 250, u"72:00:00"}, {100, 0, u"00:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        PatientInfo info;
        info.SetRecordLenFromSamples(c.samples, c.rate);
        EXPECT_EQ(info.record_len, c.text);
    }
    int h = 0, m = 0, s = 0;
    pexolin::SamplesToHms(45000000, 500.0, h, m, s);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
}

// Years run from 100 to 9999. 1900 has no 29 February because a century year is a leap year only
// when 400 divides it, as it does 2000.
TEST(PatientModelTest, DateValidity) {
    const struct {
        int year, month, day, hour, minute;
        bool valid;
    } cases[] = {
        {99, 1, 1, 0, 0, false},    {100, 1, 1, 0, 0, true},     {10000, 1, 1, 0, 0, false},
        {1900, 2, 29, 0, 0, false}, {2000, 2, 29, 0, 0, true},   {2024, 1, 1, 24, 0, false},
        {2024, 1, 1, 0, 60, false}, {2024, 13, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                     std::to_string(c.hour) + ":" + std::to_string(c.minute));
        EXPECT_EQ(OleDate(c.year, c.month, c.day, c.hour, c.minute, 0).IsValid(), c.valid);
    }
    // Parts of an invalid date read as -1, the value that ends up in the time text of an invalid
    // record.
    EXPECT_EQ(OleDate(2024, 13, 1, 0, 0, 0).GetYear(), -1);
}

}  // namespace
