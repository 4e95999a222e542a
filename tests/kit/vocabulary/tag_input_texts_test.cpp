/*
 * Checks how typed text becomes a list of tags, and the wording shown for an archived space in
 * three text setups.
 */
#include "kit/vocabulary/read_only_gate_copy.h"
#include "kit/vocabulary/tag_input_parser.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(TagInputTexts, ParsesTypedTags)
{
    struct Case
    {
        const char *input;
        QSet<QString> excluding;
        QStringList expected;
    };
    // Commas, semicolons, the enumeration comma and line breaks separate tags; inner spaces don't.
    // Outer blanks, the full-width space included, are trimmed before comparing, so " 设计" repeats
    // "设计" and is dropped. Comparison is exact: "Tag" and "tag" both stay. First appearance sets
    // the order.
    const Case cases[] = {
        {"设计，草稿、 设计;final", {}, {"设计", "草稿", "final"}},
        {"a\r\nb\r\n\r\nc\r\n", {}, {"a", "b", "c"}},
        {"设计", {"设计"}, {}},
        {"设计, 新", {"设计"}, {"新"}},
        {"two words", {}, {"two words"}},
        {"  word  ", {}, {"word"}},
        {"\u3000全角空格\u3000；x", {}, {"全角空格", "x"}},
        {"a b/c#d e", {}, {"a b/c#d e"}},
        {"Tag,tag,TAG,ｔａｇ", {}, {"Tag", "tag", "TAG", "ｔａｇ"}},
        {",,，、;；\n\r", {}, {}},
        {"", {}, {}},
        {"x;y;x", {}, {"x", "y"}},
        {"\tx\t,y", {}, {"x", "y"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TagInputParser::parse(QString::fromUtf8(c.input), c.excluding), c.expected) << c.input;
}

TEST(TagInputTexts, ArchivedSpaceText)
{
    {
        auto texts = test::ScopedKitTexts::chinese();
        EXPECT_EQ(ReadOnlyGateCopy::archivedSpaceReadOnly(), QStringLiteral("已归档空间是只读的，不能改动"));
    }
    {
        // Without catalogs the source text appears, which equals the Chinese wording.
        auto texts = test::ScopedKitTexts::withoutCatalogs();
        EXPECT_EQ(ReadOnlyGateCopy::archivedSpaceReadOnly(), QStringLiteral("已归档空间是只读的，不能改动"));
    }
    auto texts = test::ScopedKitTexts::english();
    EXPECT_EQ(ReadOnlyGateCopy::archivedSpaceReadOnly(), QStringLiteral("This space is archived and read-only; nothing can be changed"));
}

} // namespace
} // namespace zelvo
