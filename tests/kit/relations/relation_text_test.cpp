/*
 * Tables of UTF-16 literals pin down how characterCount and isAllNumeric treat text inside and
 * beyond ASCII.
 */
#include "kit/relations/relation_text.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(RelationText, CharacterCountOfAsciiAndOtherText)
{
    const struct
    {
        const char16_t *text;
        // Counted in characters as read, not UTF-16 units: the combining accent joins its "e", and
        // the surrogate pair U+1F600 counts once, so "a" before it gives 2 from 3 units.
        qsizetype count;
    } cases[] = {
        {u"", 0},
        {u"a", 1},
        {u"plan v2", 7},
        // A carriage return before a line feed is one character; apart, each is one.
        {u"a\r\nb", 3},
        {u"\r\n", 1},
        {u"\n\r", 2},
        {u"\r\r\n", 2},
        {u"caf\u00e9", 4},
        {u"cafe\u0301", 4},
        {u"报告", 2},
        {u"a\U0001F600", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(characterCount(QStringView(c.text)), c.count);
    }
}

TEST(RelationText, AllNumericInAsciiAndBeyond)
{
    const struct
    {
        const char16_t *text;
        // One space or 年 is enough for false, and empty text is false too; ½ and 一二 pass, so more
        // than decimal digits count.
        bool numeric;
    } cases[] = {
        {u"", false},  {u"0", true},      {u"2024", true},     {u"12a", false},     {u" 12", false},
        {u"1\r\n", false}, {u"１２", true}, {u"一二", true},    {u"½", true},        {u"2024年", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(isAllNumeric(QStringView(c.text)), c.numeric);
    }
}

} // namespace
} // namespace zelvo
