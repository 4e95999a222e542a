/*
 * Checks how agent text is turned into plain single-line text and cut to a length. One table feeds
 * sanitize, which swaps unwanted characters one for one. Another feeds cut, which counts
 * characters as a reader sees them and reports through a flag whether it dropped any. A last check
 * shows that clip applies both, sanitizing first.
 */
#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(AgentSanitize, ReplacesSeparatorsBreaksAndControlsScalarByScalar)
{
    struct Row
    {
        const char *what;
        QString input;
        QString expected;
    };
    // The invisible joiner is a format character, so it becomes a space and leaves two separate
    // emoji.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // woman ZWJ girl
    // Nothing is merged or trimmed: "\r\n" gives two spaces. Some literals are split so that a
    // following letter such as "c" is not read as part of the hex escape.
    const Row rows[] = {
        {"empty", QString(), QString()},
        {"fullwidth bar", QString::fromUtf8("甲｜乙"), QStringLiteral("甲|乙")},
        {"line feed", QStringLiteral("a\nb"), QStringLiteral("a b")},
        {"carriage return and line feed", QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
        {"tab, next line, separators", QString::fromUtf8("a\tb\xC2\x85" "c\xE2\x80\xA8" "d\xE2\x80\xA9" "e"),
         QStringLiteral("a b c d e")},
        {"delete and nul", QString::fromUtf16(u"a\u007Fb\u0000c", 5), QStringLiteral("a b c")},
        {"bidi override (Cf)", QString::fromUtf8("a\xE2\x80\xAE" "b"), QStringLiteral("a b")},
        {"joined emoji falls apart", family,
         QString::fromUtf8("\xF0\x9F\x91\xA9 \xF0\x9F\x91\xA7")},
        {"Chinese unchanged", QString::fromUtf8("季度报告 2025"), QString::fromUtf8("季度报告 2025")},
        {"nothing trimmed", QStringLiteral("  a  "), QStringLiteral("  a  ")},
        {"lone surrogate", QString(QChar(0xD800)) + QStringLiteral("a"), QString(QChar(0xFFFD)) + QStringLiteral("a")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(AgentSanitize::sanitize(row.input), row.expected) << row.what;
}

TEST(AgentSanitize, ClipsByUserPerceivedCharacters)
{
    // Two code points and four UTF-16 units, yet one visible character: a limit of 2 keeps eight
    // units.
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone modifier
    struct Row
    {
        const char *what;
        QString input;
        int limit;
        QString expected;
        bool cut;
    };
    const Row rows[] = {
        {"121 characters", QString(121, u'名'), AgentLimits::fieldClip, QString(120, u'名'), true},
        {"exactly 120", QString(120, u'名'), AgentLimits::fieldClip, QString(120, u'名'), false},
        {"a modified emoji counts as one", thumbs.repeated(3), 2, thumbs.repeated(2), true},
        {"emoji within the limit", thumbs.repeated(2), 2, thumbs.repeated(2), false},
        {"combining mark stays with its letter", QString::fromUtf8("e\xCC\x81" "e\xCC\x81"), 1,
         QString::fromUtf8("e\xCC\x81"), true},
        {"zero", QStringLiteral("ab"), 0, QString(), true},
        {"empty", QString(), 3, QString(), false},
    };
    for (const Row &row : rows) {
        // Starts as the opposite of the expected value, so the check passes only if cut writes the
        // flag in both outcomes.
        bool cut = !row.cut;
        EXPECT_EQ(AgentSanitize::cut(row.input, row.limit, &cut), row.expected) << row.what;
        EXPECT_EQ(cut, row.cut) << row.what;
    }
    // Clipping sanitizes first: a line break cannot survive into a clipped field.
    EXPECT_EQ(AgentSanitize::clip(QStringLiteral("a\nbc"), 3), QStringLiteral("a b"));
}

} // namespace
} // namespace zelvo::test
