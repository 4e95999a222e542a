/*
 * Pins down how a rename template turns into file names, and when an item is skipped instead. The
 * table test runs whole templates over lists of items, compares the proposed and the skipped ones,
 * then asks for a preview of each item and expects the same outcome. The remaining tests call
 * single steps directly: splitting names, type words, padded counters, dates and extensions.
 */
#include "kit/skills/template_rename_skill.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "tests/kit/skills/rename_test_support.h"

#include "tests/support/qstring_printer.h"

namespace zelvo {

namespace {

using Entry = RenameProposal::RenameEntry;
using Skip = RenameProposal::SkippedEntry;

RenameItem templateItem(const QString &id, const QString &name, FileType type = FileType::Doc)
{
    return RenameItem::named(id, name, type);
}

// Item times are in nanoseconds since 1970 UTC, while Qt counts milliseconds, so 1 ms becomes
// 1,000,000.
qint64 templateNanoseconds(const QDateTime &moment)
{
    return moment.toMSecsSinceEpoch() * 1'000'000;
}

// A dot that opens the name does not start an extension, so a hidden file keeps its whole name as
// base name and has no extension, rather than an empty one.
TEST(TemplateRenameSkill, ItemsSplitTheirNamesByTheLastDot)
{
    const RenameItem item = templateItem("A", "archive.tar.gz");
    EXPECT_EQ(item.baseName, "archive.tar");
    EXPECT_EQ(item.ext, QString("gz"));
    const RenameItem hidden = templateItem("B", ".profile");
    EXPECT_EQ(hidden.baseName, ".profile");
    EXPECT_EQ(hidden.ext, std::nullopt);
}

TEST(TemplateRenameSkill, ProposalsByTheTable)
{
    RenameItem withTopic = templateItem("T", "t.txt");
    withTopic.topic = "预算";
    RenameItem emptyTopic = templateItem("E", "e.txt");
    emptyTopic.topic = "";
    RenameItem dated = templateItem("D", "d.txt");
    // 23:30 on 7 March 2024 five hours behind UTC is already 8 March in UTC.
    dated.mtime = templateNanoseconds(QDateTime(QDate(2024, 3, 7), QTime(23, 30), QTimeZone(-5 * 3600)));
    struct Case
    {
        const char *name;
        QString templateText;
        QList<RenameItem> items;
        QList<Entry> entries;
        QList<Skip> skipped;
    };
    const QList<RenameItem> abc = {templateItem("A", "a.txt"), templateItem("B", "b.txt"), templateItem("C", "c.txt")};
    // The counter follows an item's place in the list, not the names given so far: in the topic
    // case the first two items are skipped and the third still gets 3. Text that is no valid token
    // stays and is then cleaned, so {n:3} ends as {n_3}. An extension alone is not a name: an
    // empty template skips a.txt rather than proposing ".txt".
    const QList<Case> cases = {
        {"name and a padded counter", "{name}_{n:03}", abc,
         {{"A", "a.txt", "a_001.txt"}, {"B", "b.txt", "b_002.txt"}, {"C", "c.txt", "c_003.txt"}}, {}},
        {"a missing topic uses up its number", "{topic}-{n}", {emptyTopic, templateItem("N", "n.txt"), withTopic},
         {{"T", "t.txt", "预算-3.txt"}}, {{"E", SkippedReason::MissingPlaceholder}, {"N", SkippedReason::MissingPlaceholder}}},
        {"no extension for {ext}", "{ext}", {templateItem("X", "README")}, {}, {{"X", SkippedReason::EmptyResult}}},
        {"{ext} then the extension is not doubled", "{name}.{ext}", {templateItem("A", "a.txt")},
         {{"A", "a.txt", "a.txt"}}, {}},
        {"no time for {date}", "{date}", {templateItem("A", "a.txt")}, {}, {{"A", SkippedReason::EmptyResult}}},
        {"the day is the UTC day", "{date}", {dated}, {{"D", "d.txt", "2024-03-08.txt"}}, {}},
        {"outer braces are text", "{{name}}", {templateItem("A", "a.txt")}, {{"A", "a.txt", "{a}.txt"}}, {}},
        {"no closing brace, no token", "{name", {templateItem("A", "a.txt")}, {{"A", "a.txt", "{name.txt"}}, {}},
        {"separators and outer spaces", "  a/b ", {templateItem("X", "x.txt")}, {{"X", "x.txt", "a_b.txt"}}, {}},
        {"unknown tokens stay, then are cleaned", "{Name}{n:3}{n:0}{summary}", {templateItem("A", "a.txt")},
         {{"A", "a.txt", "{Name}{n_3}{n_0}{summary}.txt"}}, {}},
        {"ten digits", "{n:010}", {templateItem("A", "a.txt")}, {{"A", "a.txt", "0000000001.txt"}}, {}},
        {"a width no name could hold stays as typed", "{n:09999999}", {templateItem("A", "a.txt")},
         {{"A", "a.txt", "{n_09999999}.txt"}}, {}},
        {"a counter that overflows", "{n:099999999999999999999}", {templateItem("A", "a.txt")},
         {{"A", "a.txt", "{n_099999999999999999999}.txt"}}, {}},
        {"an empty template", "", abc, {},
         {{"A", SkippedReason::EmptyResult}, {"B", SkippedReason::EmptyResult}, {"C", SkippedReason::EmptyResult}}},
        {"the same name is still an entry", "{name}", {templateItem("A", "a.txt")}, {{"A", "a.txt", "a.txt"}}, {}},
        {"dots alone", "..", {templateItem("A", "a.txt")}, {}, {{"A", SkippedReason::EmptyResult}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RenameProposal proposal = TemplateRenameSkill::proposal(c.templateText, c.items, CanonicalLanguage::ZhHans);
        EXPECT_EQ(proposal.entries, c.entries);
        EXPECT_EQ(proposal.skipped, c.skipped);
        // The preview gives every item the name the proposal gives it.
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            // The index starts at 0 but the printed counter at 1, so index 0 under {n:03} must
            // give a_001.txt.
            const std::optional<QString> preview =
                TemplateRenameSkill::previewName(c.templateText, c.items[i], i, CanonicalLanguage::ZhHans);
            // Stays unset for a skipped item, so its preview must be unset too. The lookup goes by
            // id, so ids must be unique within a case.
            std::optional<QString> proposed;
            for (const Entry &entry : proposal.entries) {
                if (entry.fileRefId == c.items[i].fileRefId)
                    proposed = entry.newName;
            }
            EXPECT_EQ(preview, proposed) << c.items[i].fileRefId.toStdString();
        }
    }
}

TEST(TemplateRenameSkill, TypeWordsFollowTheAnchor)
{
    const RenameItem image = templateItem("I", "p.png", FileType::Image);
    EXPECT_EQ(TemplateRenameSkill::resolveToken("{type}", image, 0, CanonicalLanguage::ZhHans), QString("图片"));
    EXPECT_EQ(TemplateRenameSkill::resolveToken("{type}", image, 0, CanonicalLanguage::English), QString("Image"));
    EXPECT_EQ(TemplateRenameSkill::resolveToken("{type}", templateItem("Z", "z.zip", FileType::Archive), 0,
                                                CanonicalLanguage::English),
              QString("Compressed"));
}

TEST(TemplateRenameSkill, CountersDatesAndExtensions)
{
    // The width is a minimum: 5 at width 3 becomes 005, while 123 at width 2 is not cut. No value
    // means "not a padded counter"; a plain {n} is still replaced, as the table above shows.
    EXPECT_EQ(TemplateRenameSkill::sequenceWidthValue("{n:03}", 5), QString("005"));
    EXPECT_EQ(TemplateRenameSkill::sequenceWidthValue("{n:02}", 123), QString("123"));
    EXPECT_EQ(TemplateRenameSkill::sequenceWidthValue("{n:3}", 5), std::nullopt);
    EXPECT_EQ(TemplateRenameSkill::sequenceWidthValue("{n}", 5), std::nullopt);
    EXPECT_EQ(TemplateRenameSkill::sequenceWidthValue("{n:0}", 5), std::nullopt);

    EXPECT_EQ(TemplateRenameSkill::dateString(std::nullopt), "");
    EXPECT_EQ(TemplateRenameSkill::dateString(0), "1970-01-01");
    // The last moment before the epoch belongs to the previous day; rounding toward zero would
    // give 1970-01-01.
    EXPECT_EQ(TemplateRenameSkill::dateString(-1), "1969-12-31");

    const std::optional<QString> jpg = QString("jpg");
    // The comparison ignores case and keeps the name as typed. A different ending such as .old
    // does not count, so .txt is still added, and an empty extension acts like none, leaving no
    // trailing dot.
    EXPECT_EQ(TemplateRenameSkill::ensureExtension("photo.JPG", jpg), "photo.JPG");
    EXPECT_EQ(TemplateRenameSkill::ensureExtension("notes.old", QString("txt")), "notes.old.txt");
    EXPECT_EQ(TemplateRenameSkill::ensureExtension("notes", std::nullopt), "notes");
    EXPECT_EQ(TemplateRenameSkill::ensureExtension("notes", QString()), "notes");
    EXPECT_EQ(TemplateRenameSkill::ensureExtension("x.", jpg), "x..jpg");
}

} // namespace
} // namespace zelvo
