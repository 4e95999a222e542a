/*
 * Checks how a string is made fit to be one file name: control characters are removed, and the
 * result is cut to at most 255 bytes of UTF-8 without splitting a character. The limit counts
 * bytes, not QChars, so the inputs mix characters of one to four bytes.
 */
#include "kit/base/file_name_component.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

struct NameCase
{
    const char *label;
    QString input;
    QString expected;
};

TEST(FileNameComponent, RemovesControlCharactersAndKeepsTheRest)
{
    // Only the control characters themselves go: of a terminal escape sequence the printable [31m
    // stays. Input made of nothing else gives an empty string, which the caller has to expect.
    const NameCase cases[] = {
        {"plain", QStringLiteral("Report 2024.pdf"), QStringLiteral("Report 2024.pdf")},
        {"line break and tab", QStringLiteral("a\nb\tc\r.txt"), QStringLiteral("abc.txt")},
        {"escape and delete", QStringLiteral("x\x1b[31my\x7f"), QStringLiteral("x[31my")},
        {"C1 control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), QStringLiteral("ab")},
        {"only controls", QStringLiteral("\n\n"), QString()},
        {"chinese kept", QStringLiteral("未命名组"), QStringLiteral("未命名组")},
        {"separators are the caller's", QStringLiteral("a/b:c"), QStringLiteral("a/b:c")},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(fileNameComponentWithoutControls(c.input), c.expected) << c.label;
}

TEST(FileNameComponent, CapsAtTwoHundredFiftyFiveBytesOnACharacterBoundary)
{
    // 86 CJK characters are 258 bytes: 85 fit (255 bytes).
    const QString cjk(86, QChar(0x4E2D));
    EXPECT_EQ(fileNameComponentWithoutControls(cjk), QString(85, QChar(0x4E2D)));

    // An emoji (4 bytes, a surrogate pair) that would cross the limit is dropped whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 253 bytes plus 4 make 257; two bytes are left unused rather than filled with half an emoji.
    const QString nearlyFull = QString(253, QLatin1Char('a')) + emoji;
    EXPECT_EQ(fileNameComponentWithoutControls(nearlyFull), QString(253, QLatin1Char('a')));

    // A letter with a combining accent at the cut stays together or goes together.
    const QString accented = QString(254, QLatin1Char('b')) + QStringLiteral("e") + QChar(0x0301);
    // The bare e would fit as byte 255, but its accent takes two more, so both are dropped and 254
    // bytes remain.
    EXPECT_EQ(fileNameComponentWithoutControls(accented), QString(254, QLatin1Char('b')));

    const QString exact(255, QLatin1Char('c'));
    EXPECT_EQ(fileNameComponentWithoutControls(exact), exact);
    EXPECT_EQ(fileNameComponentWithoutControls(exact + QStringLiteral("d")), exact);
}

} // namespace
} // namespace zelvo
