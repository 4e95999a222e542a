// Predicates and scopes described in one line of the interface language, with days shown in the context's zone.

#include "kit/agent/command_scope.h"
#include "kit/agent/file_predicate_json.h"
#include "kit/agent/predicate_localization.h"
#include "kit/agent/strict_json_reader.h"
#include "tests/kit/agent/random_agent_values.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Field = Criterion::Field;

// The zone goes to QTimeZone as an IANA id such as "Asia/Tokyo"; Qt makes an invalid zone from an
// id it does not know, so a typo here would surface as a wrong or empty day rather than a compile
// error.
PredicateLocalization::Context describeContext(const char *localization, const char *zone = "UTC")
{
    return PredicateLocalization::Context::forLocalization(QString::fromLatin1(localization),
                                                           QTimeZone(QByteArray(zone)));
}

FilePredicate describeLeaf(Criterion criterion)
{
    return FilePredicate::leaf(std::move(criterion));
}

// 2025-03-05 23:30 UTC: the 5th in London, the 6th in Shanghai and Tokyo, the 5th in Los Angeles.
constexpr qint64 kLateOnTheFifth = 1741217400LL * 1'000'000'000;

// The rows compare whole strings, so spaces, full-width brackets and quotation marks are part of
// what is fixed. Changing the Chinese wording means changing these rows with it.
TEST(PredicateDescription, ChineseTable)
{
    const FilePredicate invoices = describeLeaf(Criterion::contains(Field::Name, QStringLiteral("报销")));
    const FilePredicate images = describeLeaf(Criterion::typeEquals(FileType::Image));
    struct Row
    {
        FilePredicate predicate;
        QString text;
    };
    // A group inside another group is put in full-width brackets, even with a single member or
    // none, while the outermost group has none. So anyOf({anyOf({images})}) gives one pair of
    // brackets, and an empty inner group leaves "（）" whereas an empty outer one gives an empty
    // string. For containsAny, two values read "含 … 之一", one value reads "包含", and an empty list
    // reads like one empty value.
    const Row rows[] = {
        {invoices, QStringLiteral("文件名含 \"报销\"")},
        {FilePredicate::allOf({invoices, images}), QStringLiteral("文件名含 \"报销\" 且 类型是图片")},
        {FilePredicate::anyOf({invoices, FilePredicate::allOf({images, invoices})}),
         QStringLiteral("文件名含 \"报销\" 或 （类型是图片 且 文件名含 \"报销\"）")},
        {FilePredicate::anyOf({FilePredicate::anyOf({images})}), QStringLiteral("（类型是图片）")},
        {FilePredicate::allOf({}), QString()},
        {FilePredicate::anyOf({}), QString()},
        {FilePredicate::allOf({FilePredicate::anyOf({}), images}), QStringLiteral("（） 且 类型是图片")},
        {describeLeaf(Criterion::equals(Field::Ext, QStringLiteral("pdf"))), QStringLiteral("扩展名是 \"pdf\"")},
        {describeLeaf(Criterion::contains(Field::DirName, QStringLiteral("下载"))),
         QStringLiteral("上级文件夹含 \"下载\"")},
        {describeLeaf(Criterion::containsAny(Field::Entities, {QStringLiteral("公司A"), QStringLiteral("项目B")})),
         QStringLiteral("关键信息含 \"公司A\"/\"项目B\" 之一")},
        {describeLeaf(Criterion::containsAny(Field::Tags, {QStringLiteral("重要")})),
         QStringLiteral("标签包含 \"重要\"")},
        {describeLeaf(Criterion::containsAny(Field::Tags, {})), QStringLiteral("标签包含 \"\"")},
        {describeLeaf(Criterion::typeIn({FileType::Video, FileType::Archive, FileType::Other})),
         QStringLiteral("类型属于 视频/压缩包/其他")},
        {describeLeaf(Criterion::typeIn({})), QStringLiteral("类型属于 ")},
        {describeLeaf(Criterion::mtime(DateMatch::Op::InLastDays, 7)), QStringLiteral("最近 7 天内修改")},
        {describeLeaf(Criterion::mtime(DateMatch::Op::Before, kLateOnTheFifth)),
         QStringLiteral("修改日期早于 2025年3月5日")},
        {describeLeaf(Criterion::slotStage(QStringLiteral("F"), QStringLiteral("A"))),
         QStringLiteral("在阶段「A」")},
        {describeLeaf(Criterion::slotUnsorted(QStringLiteral("F"))), QStringLiteral("在框架的未分阶段区")},
    };
    // No zone is passed, so the date row is worked out in UTC, where the instant still falls on 5
    // March.
    const auto context = describeContext("zh-Hans");
    for (const Row &row : rows)
        EXPECT_EQ(localizedDescription(row.predicate, context), row.text) << row.text.toStdString();
}

TEST(PredicateDescription, EnglishFieldsStartWithACapital)
{
    const auto context = describeContext("en");
    // The second part stays in lower case because it follows "and", and a count of 1 takes the
    // singular "day". The searched text itself is not translated; it is only put in curly quotes.
    EXPECT_EQ(localizedDescription(FilePredicate::allOf({describeLeaf(Criterion::contains(Field::Name, "报销")),
                                                         describeLeaf(Criterion::mtime(DateMatch::Op::InLastDays, 1))}),
                                   context),
              QStringLiteral("Name contains “报销” and modified in the last 1 day"));
    EXPECT_EQ(localizedDescription(describeLeaf(Criterion::containsAny(Field::Tags, {"a", "b"})), context).left(1),
              QStringLiteral("L"));
    // Capitalising has to handle letters outside ASCII, accept an empty string, and leave text
    // without letter case as it is.
    EXPECT_EQ(context.sentenceInitial(QStringLiteral("éclair")), QStringLiteral("Éclair"));
    EXPECT_EQ(context.sentenceInitial(QString()), QString());
    EXPECT_EQ(describeContext("zh-Hans").sentenceInitial(QStringLiteral("文件名")), QStringLiteral("文件名"));
}

TEST(PredicateDescription, DaysFollowTheContextTimeZone)
{
    struct Row
    {
        const char *localization;
        const char *zone;
        DateMatch::Op op;
        const char *text;
    };
    // One instant is used for all rows, so only the zone can move the day: 23:30 UTC is 07:30 on
    // the 6th in Shanghai (UTC+8) but 15:30 on the 5th in Los Angeles (UTC-8 in early March).
    const Row rows[] = {
        {"zh-Hans", "Europe/London", DateMatch::Op::After, "修改日期晚于 2025年3月5日"},
        {"zh-Hans", "Asia/Shanghai", DateMatch::Op::After, "修改日期晚于 2025年3月6日"},
        {"en", "America/Los_Angeles", DateMatch::Op::Before, "modified before Mar 5, 2025"},
        {"en", "Asia/Tokyo", DateMatch::Op::Before, "modified before Mar 6, 2025"},
    };
    for (const Row &row : rows) {
        // The English texts begin with a small "modified" although they are the whole description:
        // localizedDescription does not capitalise the start, which is left to sentenceInitial.
        EXPECT_EQ(localizedDescription(describeLeaf(Criterion::mtime(row.op, kLateOnTheFifth)),
                                       describeContext(row.localization, row.zone)),
                  QString::fromUtf8(row.text))
            << row.localization << " " << row.zone;
    }
}

TEST(PredicateDescription, Scopes)
{
    const auto zh = describeContext("zh-Hans");
    EXPECT_EQ(localizedDescription(ScopeSpec::currentSelection(), zh), QStringLiteral("选中的文件"));
    EXPECT_EQ(localizedDescription(ScopeSpec::wholeSpace(), zh), QStringLiteral("全部文件"));
    // A predicate scope reads exactly like its predicate, with no words added around it.
    EXPECT_EQ(localizedDescription(ScopeSpec::predicate(describeLeaf(Criterion::typeEquals(FileType::Audio))), zh),
              QStringLiteral("类型是音频"));
    // Held in a named variable so that it lives to the end of the test; the next call passes no
    // context and still has to come out in English.
    const auto texts = test::ScopedKitTexts::english();
    EXPECT_EQ(localizedDescription(ScopeSpec::wholeSpace()), QStringLiteral("all files"));
}

// Random predicates of up to eight levels: every one describes, and reads back equal from its JSON text.
TEST(PredicateDescription, RandomPredicatesDescribeAndRoundTrip)
{
    test::RandomAgentValues random(107);
    // The braces deduce a std::initializer_list, whose elements live as long as this variable, so
    // looping over it later is valid.
    const auto contexts = {describeContext("zh-Hans", "Asia/Shanghai"), describeContext("en", "America/New_York")};
    for (int i = 0; i < 300; ++i) {
        const FilePredicate predicate = random.predicate(8);
        const std::string text = FilePredicateJson::encode(predicate).dump();
        // Goes through the actual JSON text rather than the encoded object, so that the strict
        // reader is covered too. An exception from either step also fails the test.
        EXPECT_EQ(FilePredicateJson::decode(StrictJsonReader::parse(QByteArray::fromStdString(text))), predicate)
            << text;
        for (const auto &context : contexts) {
            const QString description = localizedDescription(predicate, context);
            // Only a leaf must give text. An empty group rightly describes as an empty string, so
            // for groups the call merely has to return.
            if (predicate.kind == FilePredicate::Kind::Leaf)
                EXPECT_FALSE(description.isEmpty()) << text;
        }
    }
}

} // namespace
} // namespace zelvo
