/*
 * Checks the command that assigns files to the lanes of a block: stages in a flow block, days in a
 * calendar. A call takes a block id and a list of lanes with their files, and answers with nothing
 * or with the text of a refusal or partial failure. The tests set up rows directly, run the
 * command, then compare lane order, stored rows, undo labels and messages. Write failures are
 * injected by condition to separate a command that stops before changing anything from one that
 * stops halfway and must remain undoable.
 */
#include "editing_fixture.h"

#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

// The expected texts are compared word for word, so a change to the wording in the product needs
// the same change here.
const QString unwritable = "空间数据暂时无法写入，命令已取消，请稍后重试";
const QString partialText = "部分文件未能移入阶段，已完成的部分可撤销";
const QString targetChanged = "目标框架或阶段已变化，未执行";
const QString subgroupMember = "所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动";

class EditingSlotsTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // The stage names matter as well as the ids: an assignment to a single stage puts the
        // name, such as One, into its undo label.
        block = namedGroup("Flow", {}, QRectF(0, 0, 900, 500), "flow",
                           R"({"stages":[{"id":"S1","name":"One"},{"id":"S2","name":"Two"}]})");
    }
    QString inLane(const std::optional<QString> &lane, qint64 order)
    {
        const QString id = card(block, 30, 80);
        // Lane and order are written straight to the table, so the arrangement exists without a
        // command and leaves no undo entry. An absent lane is stored as null.
        execute("UPDATE cards SET slot = ?, slot_order = ? WHERE id = ?",
                {lane ? SqlValue(*lane) : SqlValue(), order, id});
        return id;
    }
    QString file(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
    // Passing no slot selects the block's members without a lane, since two empty optionals
    // compare equal.
    QStringList lane(const std::optional<QString> &slot) const
    {
        std::vector<CardRecord> members;
        for (const CardRecord &row : cards()) {
            if (row.groupId == block && row.slot == slot)
                members.push_back(row);
        }
        // Rows are ordered by their stored slot order, so the ids can be compared with the
        // expected lane from front to back. Members of a lane need distinct orders for a
        // dependable result.
        std::sort(members.begin(), members.end(),
                  [](const CardRecord &a, const CardRecord &b) { return a.slotOrder < b.slotOrder; });
        QStringList ids;
        for (const CardRecord &row : members)
            ids.append(row.id);
        return ids;
    }

    QString block;
};

TEST_F(EditingSlotsTest, RepeatingTheArrangementChangesNothingAndMovingToTheEndRecords)
{
    const QString first = inLane("S1", 0), last = inLane("S1", 1);
    const Rows before = settledRows();

    // An assignment puts the named files at the end of the lane. The card called last is there
    // already, so [first, last] stays as it is and nothing is recorded.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S1", {file(last)}}}), std::nullopt);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    // Here the same rule does change something: first leaves the front and goes behind last, which
    // gives [last, first].
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S1", {file(first)}}}), std::nullopt);
    EXPECT_EQ(lane("S1"), (QStringList{last, first}));
    EXPECT_EQ(labels(), QStringList{"移入「One」阶段"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveCards);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingSlotsTest, ALooseCardIsBroughtInAndAFileNamedTwiceGoesWhereItIsNamedFirst)
{
    const QString staying = inLane("S2", 0);
    const QString loose = card({}, 2000, 0);
    const Rows before = settledRows();

    // The loose file is named under S2 and again under S1, and the earlier mention wins. The card
    // that was in S2 moves to S1, so each lane ends with one card.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S2", {file(loose)}}, {"S1", {file(loose), file(staying)}}}),
              std::nullopt);
    EXPECT_EQ(lane("S2"), (QStringList{loose}));
    EXPECT_EQ(lane("S1"), (QStringList{staying}));
    // With two lanes involved the label names the block instead of a single stage.
    EXPECT_EQ(labels(), QStringList{"按规则分阶段「Flow」"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingSlotsTest, RefusalsNameTheirReasonAndWriteNothing)
{
    const QString inBlock = inLane("S1", 0);
    const QString twinA = card({}, 2000, 0);
    // A second card for the same file makes a request by file ambiguous, which the cases below
    // depend on.
    const QString twinB = addCard(file(twinA), {}, 2400, 0);
    const QString child = namedGroup("Child", block, QRectF(20, 60, 200, 200));
    const QString inChild = card(child, 30, 90);
    const QString plain = namedGroup("Plain", {}, QRectF(3000, 0, 300, 300));
    const Rows before = settledRows();
    // One refusal to try: the target block, the requested lanes, the cards selected beforehand and
    // the expected answer. An empty message means the command reports nothing, though the rows
    // must still stay unchanged.
    struct Case
    {
        QString blockId;
        QList<SlotAssignment> assignments;
        QSet<QString> selected;
        std::optional<QString> message;
    };
    // The first four rows have a bad target: an unknown block, a plain group, an unknown stage and
    // a day given to a flow block. Then come a file with two cards, first with neither selected
    // and then with both, a file inside a child group, and an unknown file, which is passed over
    // without a message.
    const QList<Case> cases{
        {"NO-SUCH", {{"S1", {file(inBlock)}}}, {}, targetChanged},
        {plain, {{std::nullopt, {file(inBlock)}}}, {}, targetChanged},
        {block, {{"S9", {file(inBlock)}}}, {}, targetChanged},
        {block, {{"2024-05-01", {file(inBlock)}}}, {}, targetChanged}, // a day is no stage of a flow block
        {block, {{"S1", {file(twinA)}}}, {}, "此文件有多处引用，请先选中要操作的卡片。"},
        {block, {{"S1", {file(twinA)}}}, {twinA, twinB}, "此文件有多处引用，请先选中要操作的卡片。"},
        {block, {{"S2", {file(inChild)}}}, {}, subgroupMember},
        {block, {{"S2", {"NO-SUCH-FILE"}}}, {}, std::nullopt},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The selection is set for each case because it decides how a file with several cards is
        // resolved.
        c().selection().selectCards(cases[i].selected);
        EXPECT_EQ(c().blockEditing().materializeAssignSlots(cases[i].blockId, cases[i].assignments), cases[i].message);
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    // Selecting one of the two cards of the file resolves it.
    c().selection().selectCards({twinB});
    // The file is looked up through twinA, but the selected twinB is the card that enters the
    // lane. The request names a file, and the selection picks the card.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S2", {file(twinA)}}}), std::nullopt);
    EXPECT_EQ(lane("S2"), (QStringList{twinB}));
}

TEST_F(EditingSlotsTest, ACalendarMovesAWholeChildGroupAndRefusesAPartOfIt)
{
    const QString calendar = namedGroup("Cal", {}, QRectF(0, 1000, 900, 500), "calendar",
                                        R"({"calendar":{"mode":"month","weekStart":"2024-05-01"},"stages":[]})");
    const QString child = namedGroup("Child", calendar, QRectF(20, 1060, 200, 200));
    const QString a = card(child, 30, 1090), b = card(child, 60, 1090);
    const Rows before = settledRows();

    // Only one of the child's two cards is named. Moving it alone would split the group, so the
    // command refuses.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(calendar, {{"2024-05-03", {file(a)}}}), subgroupMember);
    // This request is also only part of the child group, yet the answer is about the target: an
    // invalid day takes precedence over the membership refusal.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(calendar, {{"tomorrow", {file(a)}}}), targetChanged);
    EXPECT_EQ(rows(), before);

    // Naming both cards covers the whole child group, so the day is written on the group row and
    // not on the cards.
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(calendar, {{"2024-05-03", {file(a), file(b)}}}), std::nullopt);
    EXPECT_EQ(groupRow(child)->slot, "2024-05-03");
    EXPECT_EQ(cardRow(a)->slot, std::nullopt); // the cards travel with their group
    EXPECT_EQ(labels(), QStringList{"安排处理日期"});
}

TEST_F(EditingSlotsTest, TheRefusalOfAnUnwritableSpaceSpeaksTheUsersLanguage)
{
    const QString first = card({}, 2000, 0);
    // Any card update that would put a card into the block fails, which stops the command at its
    // first step for the loose card.
    failWritesWhere("cards", "UPDATE", QString("NEW.group_id = '%1'").arg(block));
    const struct
    {
        QStringList languages;
        QString expected;
    } cases[] = {
        {{"en-US"}, "The space's data can't be written right now, so the command was cancelled. Please try again later."},
        {{"zh-Hans-CN"}, unwritable},
    };
    for (const auto &testCase : cases) {
        // The texts hold for one pass only, so each language is tested alone. The refused command
        // leaves the card loose, which lets the next pass repeat the same request.
        const ScopedKitTexts texts(testCase.languages);
        EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S1", {file(first)}}}), testCase.expected);
        EXPECT_EQ(c().lastCommandMessage(), testCase.expected);
    }
}

TEST_F(EditingSlotsTest, FailuresAbortBeforeAnyWriteAndKeepWhatWasDoneAfter)
{
    const QString first = card({}, 2000, 0), second = card({}, 2400, 0);
    const Rows before = settledRows();

    // No card lands in the block: nothing was written, nothing is recorded.
    failWritesWhere("cards", "UPDATE", QString("NEW.group_id = '%1'").arg(block));
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S1", {file(first), file(second)}}}), unwritable);
    EXPECT_EQ(c().lastCommandMessage(), unwritable);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    // The first condition must be lifted, or the cards could not enter the block and the second
    // scenario would never reach the lane writes.
    stopFailingWrites();

    // The second card cannot take its lane after the first has: the first stays, one undo takes it all back.
    failWritesWhere("cards", "UPDATE", QString("OLD.id = '%1' AND NEW.slot = 'S1'").arg(second));
    EXPECT_EQ(c().blockEditing().materializeAssignSlots(block, {{"S1", {file(first), file(second)}}}), partialText);
    EXPECT_EQ(lane("S1"), (QStringList{first}));
    EXPECT_EQ(cardRow(second)->groupId, block);
    EXPECT_EQ(labels(), QStringList{"移入「One」阶段"});
    stopFailingWrites();
    undoLast();
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
