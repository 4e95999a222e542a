// The rows of a file's information section as tables of cases: native metadata, the status badge and what the AI
// understood.

#include "app/details/detail_rows.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/database/card_record.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Row = DetailRows::ValueRow;
using Tone = DetailRows::ValueRow::Tone;

// Flattens each row to "label=value", so a table case can list its expected rows as plain strings.
// The tone is dropped on the way; where it matters, a test compares the Row itself.
QStringList describeRows(const QList<Row> &rows)
{
    QStringList texts;
    for (const Row &row : rows)
        texts.append(row.label + u'=' + row.value);
    return texts;
}

TEST(DetailRowsTest, NativeMetadataGivesOneRowPerPresentValue)
{
    // Lengths are in seconds: 187 is 3 × 60 + 7 and reads 3:07, 3599 still has no hour part and
    // reads 59:59, and 3723 is 3600 + 2 × 60 + 3 and reads 1:02:03, with the minutes padded once
    // an hour stands before them. A length of zero gives no row, nor does a width without its
    // height. A capture date is cut to the minute, and text that is no such date passes through as
    // it stands.
    const struct
    {
        const char *name;
        std::optional<NativeMeta> meta;
        // The comparison is between ordered lists, so a case fixes the order of the rows as well
        // as their text.
        QStringList rows;
    } cases[] = {
        {"nothing", std::nullopt, {}},
        {"a photo", NativeMeta(ImageNativeMeta{4000, 3000, QString("2024-05-01T10:20:30"), QString("X100")}),
         {"尺寸=4000 × 3000", "拍摄=2024-05-01 10:20", "相机=X100"}},
        {"a photo with a width but no height", NativeMeta(ImageNativeMeta{4000, std::nullopt, std::nullopt, QString("X100")}),
         {"相机=X100"}},
        {"a capture date in another form", NativeMeta(ImageNativeMeta{{}, {}, QString("yesterday"), {}}),
         {"拍摄=yesterday"}},
        {"a video", NativeMeta(VideoNativeMeta{187, 1920, 1080}), {"时长=3:07", "分辨率=1920 × 1080"}},
        {"a video of no length", NativeMeta(VideoNativeMeta{0, 1920, 1080}), {"分辨率=1920 × 1080"}},
        {"audio just under an hour", NativeMeta(AudioNativeMeta{3599, QString("T"), QString("A"), QString("B")}),
         {"时长=59:59", "标题=T", "艺人=A", "专辑=B"}},
        {"audio of an hour", NativeMeta(AudioNativeMeta{3600, {}, {}, {}}), {"时长=1:00:00"}},
        {"audio of over an hour", NativeMeta(AudioNativeMeta{3723, {}, {}, {}}), {"时长=1:02:03"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeRows(DetailRows::nativeMetaRows(c.meta)), c.rows);
    }
}

TEST(DetailRowsTest, TheStatusBadgeFollowsTheFileAndItsPendingCards)
{
    // Two cards on two different files. The record under test has the id "ref", so `mine` belongs
    // to it and `other` does not: a pending "other" must leave the badge empty.
    CardRecord mine;
    mine.id = "card";
    mine.fileRefId = "ref";
    CardRecord other;
    other.id = "other";
    other.fileRefId = "another";
    using Status = FileRefRecord::Status;
    // The status of the file goes before a pending move: a trashed file with a pending card still
    // shows FileMissing, and an excluded one shows no badge at all. The pending move shows for
    // files that are Ok or Relocated.
    const struct
    {
        Status status;
        QSet<QString> pending;
        std::optional<CardStatusPresentation> badge;
    } cases[] = {
        {Status::Ok, {}, std::nullopt},
        {Status::Ok, {"card"}, CardStatusPresentation::PendingMove},
        {Status::Relocated, {"card"}, CardStatusPresentation::PendingMove},
        {Status::Ok, {"other"}, std::nullopt},
        {Status::Missing, {}, CardStatusPresentation::FileMissing},
        {Status::Trashed, {"card"}, CardStatusPresentation::FileMissing},
        {Status::Excluded, {"card"}, std::nullopt},
    };
    for (const auto &c : cases) {
        FileRefRecord ref;
        ref.id = "ref";
        ref.status = c.status;
        // The status is printed as a number because a scoped enum has no stream output of its own;
        // it tells which case failed.
        EXPECT_EQ(DetailRows::cardStatus(ref, {mine, other}, c.pending), c.badge) << int(c.status);
    }
}

TEST(DetailRowsTest, UnderstandingStatesAndTheirRows)
{
    using State = DetailRows::UnderstandingState;
    // The cases fix an order of precedence. Running work wins over a purpose and an error; a
    // purpose that is present wins over an error, even when it is the empty string; an error
    // counts as a failure if it holds more than white space, so " \n" reads as not understood.
    const struct
    {
        bool active;
        std::optional<QString> purpose;
        std::optional<QString> error;
        State state;
    } states[] = {
        {true, QString("p"), QString("e"), State::InProgress},
        {false, QString(""), QString("e"), State::Understood},
        {false, std::nullopt, QString(" \n"), State::NotUnderstood},
        {false, std::nullopt, QString("quota"), State::Failed},
        {false, std::nullopt, std::nullopt, State::NotUnderstood},
    };
    for (const auto &c : states)
        EXPECT_EQ(DetailRows::understandingState(c.active, c.purpose, c.error), c.state);

    // Three fields are set but two rows are expected, because the empty topic gives none.
    FileUnderstandingMetadata metadata;
    metadata.purpose = "invoice";
    metadata.topic = "";
    metadata.entities = {"ACME", "2024"};
    const QList<Row> understood = DetailRows::understandingRows(State::Understood, metadata);
    // An assertion rather than an expectation, since the lines below index into the list and must
    // not run on a shorter one.
    ASSERT_EQ(understood.size(), 2);
    EXPECT_EQ(understood[0], (Row{"用途", "invoice", Tone::Primary}));
    EXPECT_EQ(understood[1].label, "关键信息");
    EXPECT_EQ(understood[1].tone, Tone::Secondary);
    // Both entities have to land in the one row; how they are joined is left open here.
    EXPECT_TRUE(understood[1].value.contains("ACME") && understood[1].value.contains("2024"));
    EXPECT_EQ(describeRows(DetailRows::understandingRows(State::NotUnderstood, std::nullopt)),
              QStringList({"AI 解读=尚未解读"}));
    // The same metadata that gave two rows above is held back while work is running, and one
    // progress row takes its place.
    EXPECT_EQ(describeRows(DetailRows::understandingRows(State::InProgress, metadata)), QStringList({"AI 解读=解读中…"}));
    // A failure gives no rows even with metadata at hand. Its error text is worded separately, by
    // reasonText.
    EXPECT_TRUE(DetailRows::understandingRows(State::Failed, metadata).isEmpty());
}

// The offer to understand a file: for a file on disk, enabled only while the space takes edits and a text model is
// there, and saying why not otherwise; the retry beside an error follows the same rule but is hidden, not greyed.
TEST(DetailRowsTest, TheOfferToUnderstandSaysWhyItCannotStart)
{
    using Status = FileRefRecord::Status;
    // Two reasons for refusing edits. The placing reason comes back word for word in the expected
    // start, while the archived one is replaced by a sentence about understanding, so the two
    // archived cases expect different text from what is passed in here.
    const ActionAvailability placing = ActionAvailability::unavailable("正在放到画布…");
    const ActionAvailability archived = ActionAvailability::unavailable("已归档空间是只读的，不能改动");
    const QString start = "让 AI 读这个文件，写下摘要、用途和主题";
    const QString noModel = "还没有可用的文本模型：到「设置 › AI」里配一个";
    // When several things stand in the way, one reason is given: an archived space without a model
    // still names the archive, not the model. Files that are missing, excluded or trashed expect a
    // default UnderstandingStart, which means no offer whatever the other inputs say.
    const struct
    {
        const char *name;
        DetailRows::UnderstandingOffer offer;
        DetailRows::UnderstandingStart expected;
        // True in just the cases whose start is enabled; a start that is shown but disabled goes
        // with a hidden retry.
        bool retry;
    } cases[] = {
        {"ready", {Status::Ok, ActionAvailability::available(), false, true}, {true, true, start}, true},
        {"moved by the user", {Status::Relocated, ActionAvailability::available(), false, true}, {true, true, start},
         true},
        {"no text model", {Status::Ok, ActionAvailability::available(), false, false}, {true, false, noModel}, false},
        {"placing new files", {Status::Ok, placing, false, true}, {true, false, "正在放到画布…"}, false},
        {"archived", {Status::Ok, archived, true, true}, {true, false, "已归档空间是只读的，不能补解读"}, false},
        {"archived, no model", {Status::Ok, archived, true, false}, {true, false, "已归档空间是只读的，不能补解读"},
         false},
        {"missing", {Status::Missing, ActionAvailability::available(), false, true}, {}, false},
        {"excluded", {Status::Excluded, ActionAvailability::available(), false, true}, {}, false},
        {"trashed", {Status::Trashed, ActionAvailability::available(), false, true}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetailRows::understandingStart(c.offer), c.expected);
        EXPECT_EQ(DetailRows::showsUnderstandingRetry(c.offer), c.retry);
    }
    EXPECT_EQ(DetailRows::reasonText("额度用完了"), "原因：额度用完了");
}

} // namespace
} // namespace zelvo::test
