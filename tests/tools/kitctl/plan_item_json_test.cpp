/*
 * Checks that the hand-written serialiser appendPlanItemJson produces the same bytes as
 * planItemJson(item).dump(), the slower path through the JSON library. Both tests start from one
 * plain item, change the fields under test, write the result both ways and compare the two
 * strings. The library's output is the reference, so no expected JSON is spelled out here; a field
 * added to one writer but not to the other shows up as a difference. The first test varies the
 * fields of an item, the second the characters inside its strings.
 */
#include "tools/kitctl/plan_item_json.h"

#include "kit/plan/apply_error_presentation.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelvo::kitctl {
namespace {

// Sets only the fields listed here and leaves error, executedAt, overwrite, trashedPath and
// createdDirs at the record's defaults, so the first item pushed below covers their unset form.
PlanItemRecord planItemJsonBase()
{
    PlanItemRecord item;
    item.id = QStringLiteral("item-1");
    item.planId = QStringLiteral("plan-1");
    item.fileRefId = QStringLiteral("ref-1");
    item.op = PlanItemRecord::Op::Move;
    item.fromPath = QStringLiteral("/home/a/report.pdf");
    item.toPath = QStringLiteral("/home/b/report.pdf");
    item.status = PlanItemRecord::Status::Done;
    return item;
}

// The report of a run is written by hand for speed: it must stay byte for byte what the JSON library writes.
TEST(PlanItemJson, WrittenByHandAsTheLibraryDumpsIt)
{
    std::vector<PlanItemRecord> items;
    items.push_back(planItemJsonBase());
    {
        PlanItemRecord item = planItemJsonBase();
        // Covers the characters that JSON escapes with a backslash and one letter or sign: quote,
        // backslash, tab, newline, return, backspace and form feed.
        item.fromPath = QStringLiteral("/tmp/\"quoted\" back\\slash\ttab\nline\rreturn\bbell\f.txt");
        item.toPath = QString::fromUtf8("/tmp/报告 – ünïcode 😀") + QChar(0x01) + QChar(0x1f) + QChar(0x7f);
        // QStringLiteral takes its length from the literal, so the zero character stays inside the
        // string. A writer that stopped at the first zero would lose "here".
        item.error = QStringLiteral("no space left\u0000here");
        items.push_back(item);
    }
    {
        PlanItemRecord item = planItemJsonBase();
        item.status = PlanItemRecord::Status::Failed;
        item.op = PlanItemRecord::Op::MoveRename;
        item.error = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::TargetOccupied);
        item.executedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
        item.overwrite = true;
        item.trashedPath = QStringLiteral("/home/u/.local/share/Trash/files/report.pdf");
        // The quotes in the second folder check that list elements are escaped as well as plain
        // string fields.
        item.createdDirs = QStringList{QStringLiteral("/home/b"), QStringLiteral("/home/b/\"c\"")};
        items.push_back(item);
    }
    {
        PlanItemRecord item = planItemJsonBase();
        item.status = PlanItemRecord::Status::Pending;
        item.createdDirs = QStringList{};
        // clear() leaves a null QString, not just an empty one, and both writers must render it
        // alike.
        item.fromPath.clear();
        items.push_back(item);
    }
    {
        PlanItemRecord item = planItemJsonBase();
        item.status = PlanItemRecord::Status::Failed;
        item.op = PlanItemRecord::Op::Trash;
        item.error = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::TrashFailed);
        items.push_back(item);
    }
    for (const PlanItemRecord &item : items) {
        std::string written;
        // The function appends, so it needs a fresh string for each item; text left from the
        // previous one would break the comparison.
        appendPlanItemJson(written, item);
        EXPECT_EQ(written, planItemJson(item).dump()) << item.fromPath.toStdString();
    }
}

// Strings change from plain ASCII to other characters at any point: escapes before, at and after the change.
TEST(PlanItemJson, StringsMixingAsciiAndOtherCharactersAsTheLibraryDumpsThem)
{
    const QStringList texts{
        QString(),
        QStringLiteral("\u0001"),
        QStringLiteral("plain ascii only"),
        QStringLiteral("\"a\u001f\\") + QChar(0x00E9) + QStringLiteral("\"b\n"),
        QChar(0x00E9) + QStringLiteral("starts other"),
        QStringLiteral("ends other ") + QString::fromUtf8("😀"),
        QStringLiteral("tab\t") + QString::fromUtf8("报") + QStringLiteral("\u007f\b"),
        // Plain runs broken by escapes at the start, between runs, back to back and at the end.
        QStringLiteral("\"starts escaped"),
        QStringLiteral("ends escaped\\"),
        QStringLiteral("a\"\"b\\\nc\u0002d"),
        QStringLiteral("\n\t\r"),
        QStringLiteral("/very/long/folder/").repeated(40) + QStringLiteral("\"x\".txt"),
    };
    for (const QString &text : texts) {
        PlanItemRecord item = planItemJsonBase();
        item.fromPath = text;
        // The same text goes through two fields, so a difference between how they are written is
        // caught too.
        item.trashedPath = text;
        std::string written;
        appendPlanItemJson(written, item);
        EXPECT_EQ(written, planItemJson(item).dump()) << text.toStdString();
    }
}

} // namespace
} // namespace zelvo::kitctl
