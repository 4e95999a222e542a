// Relocation suggestions on a real coordinator: which suggestions still hold, accepting one or all as recorded steps,
// ignoring, and the refusals of an archived space.

#include "editing_fixture.h"

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/support/gui_thread_commits.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>

namespace zelvo::test {
namespace {

class RelocationSuggestionsTest : public EditingFixture
{
protected:
    static AggregationSuggestion into(const QString &cardId, const QString &leafId)
    {
        AggregationSuggestion suggestion;
        suggestion.id = cardId;
        suggestion.cardId = cardId;
        suggestion.placement = AggregationSuggestion::ExistingGroup{leafId};
        return suggestion;
    }
    static AggregationSuggestion stayLoose(const QString &cardId)
    {
        AggregationSuggestion suggestion = into(cardId, {});
        suggestion.placement = AggregationSuggestion::Loose{};
        return suggestion;
    }
    RelocationSuggestions &r() { return relocationSuggestions(c()); }
    QStringList pendingIds()
    {
        QStringList ids;
        for (const AggregationSuggestion &suggestion : r().pendingSuggestions())
            ids.append(suggestion.id);
        return ids;
    }
};

TEST(RelocationValidityTest, KeepsOnlySuggestionsThatStillHold)
{
    AggregationSuggestion fileOnly;
    fileOnly.id = "file";
    fileOnly.filePath = "/w/new.txt";
    const auto into = [](const QString &card, const QString &leaf) {
        AggregationSuggestion suggestion;
        suggestion.id = card;
        suggestion.cardId = card;
        suggestion.placement = AggregationSuggestion::ExistingGroup{leaf};
        return suggestion;
    };
    const struct
    {
        const char *name;
        QSet<QString> processed;
        QSet<QString> loose;
        QSet<QString> leaves;
        QStringList kept;
    } cases[] = {
        {"all hold", {}, {"a", "b"}, {"g"}, {"file", "a", "b"}},
        {"a decided", {"a"}, {"a", "b"}, {"g"}, {"file", "b"}},
        {"b no longer loose", {}, {"a"}, {"g"}, {"file", "a"}},
        {"no loose cards keeps only the file", {}, {}, {"g"}, {"file"}},
        {"target gone", {}, {"a", "b"}, {}, {"file"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList kept;
        for (const AggregationSuggestion &each : RelocationSuggestions::suggestionsStillValid(
                 {fileOnly, into("a", "g"), into("b", "g")}, c.processed, c.loose, c.leaves))
            kept.append(each.id);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(RelocationSuggestionsTest, IngestingDropsLoosePlacementsAndTheUnmatchedFollowTheList)
{
    const QString groupId = namedGroup("Inbox");
    card(groupId);
    const QString a = card({}, 900, 0);
    const QString b = card({}, 1200, 0);
    r().ingestSuggestions({stayLoose(a)});
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    r().noteUnmatchedCards({a});
    EXPECT_TRUE(r().relocateUnmatchedCardIds().isEmpty()) << "nothing pending, nothing unmatched";
    EXPECT_EQ(r().relocateUnmatchedCount(), 0);

    r().ingestSuggestions({into(b, groupId)});
    r().noteUnmatchedCards({a});
    EXPECT_EQ(r().relocateUnmatchedCount(), 1);
    EXPECT_EQ(r().looseCardCount(), 2);
}

TEST_F(RelocationSuggestionsTest, AcceptingAllMovesWhatStillHoldsAsOneStep)
{
    const QString inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    card(inbox, 20, 60);
    const QString a = card({}, 900, 0);
    const QString b = card({}, 1200, 0);
    const QString moved = card({}, 1500, 0);
    const QString other = namedGroup("Other", {}, QRectF(0, 600, 400, 300));
    card(other, 20, 660);
    const Rows before = settledRows();
    r().ingestSuggestions({into(a, inbox), into(b, inbox), into(moved, inbox), into(a, inbox)});
    // The user puts one card somewhere else before accepting: its suggestion no longer holds.
    c().cardEditing().moveCards({moved}, other);
    const qsizetype stepsBefore = c().history().canvasUndoStack().size();

    r().acceptAllSuggestions();
    waitForBackgroundEdit();

    EXPECT_EQ(cardRow(a)->groupId, inbox);
    EXPECT_EQ(cardRow(b)->groupId, inbox);
    EXPECT_EQ(cardRow(moved)->groupId, other);
    ASSERT_EQ(c().history().canvasUndoStack().size(), stepsBefore + 1);
    EXPECT_EQ(labels().last(), "应用 2 条放进组的建议");
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::AcceptSuggestions);
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    EXPECT_TRUE(r().processedRelocateCardIds().contains(a));
    EXPECT_FALSE(r().processedRelocateCardIds().contains(moved)) << "a move that failed decides nothing";
    undoBackTo(0);
    EXPECT_EQ(rows(), before);
}

TEST_F(RelocationSuggestionsTest, AcceptingOneMovesItsCardAndDropsStaleOnes)
{
    const QString inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    card(inbox, 20, 60);
    const QString a = card({}, 900, 0);
    const QString b = card({}, 1200, 0);
    r().ingestSuggestions({into(a, inbox), into(b, inbox)});

    r().acceptSuggestion(a);
    EXPECT_EQ(cardRow(a)->groupId, inbox);
    EXPECT_EQ(labels().last(), "把 1 张卡移入『Inbox』");
    EXPECT_EQ(pendingIds(), QStringList{b});

    // Its card went into a group by hand: accepting moves nothing more and the suggestion leaves.
    c().cardEditing().moveCards({b}, inbox);
    const qsizetype steps = c().history().canvasUndoStack().size();
    r().acceptSuggestion(b);
    EXPECT_EQ(c().history().canvasUndoStack().size(), steps);
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    EXPECT_FALSE(r().processedRelocateCardIds().contains(b));
}

// A file not yet on the canvas: accepting adds it as a loose card once the file was read on a worker, and the
// suggestion leaves at once.
TEST_F(RelocationSuggestionsTest, AcceptingAFileWithoutACardAddsIt)
{
    TempDir work;
    const QString path = work.writeFile(QStringLiteral("new.txt"), "n");
    AggregationSuggestion fileOnly;
    fileOnly.id = QStringLiteral("file");
    fileOnly.filePath = path;
    r().ingestSuggestions({fileOnly});
    const std::size_t before = cards().size();

    r().acceptSuggestion(QStringLiteral("file"));
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (cards().size() == before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(cards().size(), before + 1);
    const std::vector<CardRecord> now = cards();
    EXPECT_TRUE(std::any_of(now.cbegin(), now.cend(), [](const CardRecord &card) { return !card.groupId; }));
}

// Accepting all places every card exactly where accepting the suggestions one after the other does: the same place,
// z-order and group for every card and the same frame for every group, whatever lies around the groups.
class RelocationBatchPlacementTest : public RelocationSuggestionsTest, public ::testing::WithParamInterface<int>
{
protected:
    /// The rows that placing decides, in a comparable form.
    std::string placementRows() const
    {
        QStringList rows;
        for (const CardRecord &card : cards())
            rows.append(QStringLiteral("card %1 in %2 at %3,%4 z %5")
                            .arg(card.id, card.groupId.value_or("-"))
                            .arg(card.x)
                            .arg(card.y)
                            .arg(card.zOrder));
        for (const GroupRecord &group : groups())
            rows.append(QStringLiteral("group %1 at %2,%3 size %4x%5")
                            .arg(group.id)
                            .arg(group.x)
                            .arg(group.y)
                            .arg(group.w)
                            .arg(group.h));
        return rows.join('\n').toStdString();
    }
    void autoArranged(const QString &groupId) { execute("UPDATE groups SET auto_arrange = 1 WHERE id = ?", {groupId}); }

    /// Builds the case's canvas and answers the suggestions to accept, in their order.
    AggregationSuggestionList layout(int which)
    {
        switch (which) {
        case 0: { // three cards into one group, below its members
            const QString inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
            card(inbox, 12, 43);
            card(inbox, 194, 43);
            return {into(card({}, 1500, 0), inbox), into(card({}, 1800, 0), inbox), into(card({}, 2100, 0), inbox)};
        }
        case 1: { // a loose card that stays lies on the first free slot
            const QString inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
            card(inbox, 12, 43);
            card({}, 194, 43);
            return {into(card({}, 1500, 0), inbox), into(card({}, 1800, 0), inbox)};
        }
        case 2: { // a card landing in the upper group blocks the slots of the group below it
            const QString upper = namedGroup("Upper", {}, QRectF(0, 0, 930, 260));
            for (int k = 0; k < 5; ++k)
                card(upper, 12 + 182 * k, 43);
            const QString lower = namedGroup("Lower", {}, QRectF(0, 280, 930, 260));
            card(lower, 194, 323);
            return {into(card({}, 1500, 0), upper), into(card({}, 1800, 0), lower), into(card({}, 2100, 0), lower)};
        }
        case 3: { // a group whose frame does not fit its members moves its corner with the first landing
            const QString loose = namedGroup("Loose", {}, QRectF(0, 0, 900, 700));
            card(loose, 300, 250);
            card(loose, 482, 250);
            return {into(card({}, 1500, 0), loose), into(card({}, 1800, 0), loose), into(card({}, 2100, 0), loose)};
        }
        case 4: { // a child group grows into its parent's grid
            const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 1000, 600));
            card(parent, 12, 43);
            const QString child = namedGroup("Child", parent, QRectF(194, 43, 400, 300));
            card(child, 206, 86);
            card(child, 388, 86);
            return {into(card({}, 1500, 0), child), into(card({}, 1800, 0), child), into(card({}, 2100, 0), parent),
                    into(card({}, 2400, 0), parent)};
        }
        case 5: { // an arranged group between two plain ones goes by itself, in its turn
            const QString first = namedGroup("First", {}, QRectF(0, 0, 400, 300));
            card(first, 12, 43);
            const QString arranged = namedGroup("Arranged", {}, QRectF(0, 400, 400, 300));
            card(arranged, 12, 443);
            autoArranged(arranged);
            const QString last = namedGroup("Last", {}, QRectF(0, 800, 400, 300));
            card(last, 12, 843);
            const QString a = card({}, 1500, 0);
            return {into(a, first), into(card({}, 1800, 0), arranged), into(card({}, 2100, 0), last),
                    into(a, last), into(card({}, 2400, 0), first)};
        }
        default:
            return {};
        }
    }
};

TEST_P(RelocationBatchPlacementTest, AcceptingAllPlacesAsAcceptingEachInTurn)
{
    const AggregationSuggestionList suggestions = layout(GetParam());
    ASSERT_FALSE(suggestions.isEmpty());
    const Rows before = settledRows();
    const qsizetype steps = c().history().canvasUndoStack().size();

    r().ingestSuggestions(suggestions);
    r().acceptAllSuggestions();
    waitForBackgroundEdit();
    const std::string together = placementRows();
    ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1);
    EXPECT_TRUE(labels().last().startsWith("应用 ")) << labels().last().toStdString();

    // Undone as the user undoes, so that the canvas shows the cards loose again.
    ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
    ASSERT_EQ(rows(), before);
    r().ingestSuggestions(suggestions);
    for (const AggregationSuggestion &suggestion : suggestions)
        r().acceptSuggestion(suggestion.id);
    const std::string oneByOne = placementRows();

    EXPECT_EQ(together, oneByOne);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RelocationBatchPlacementTest, ::testing::Range(0, 6));

TEST_F(RelocationSuggestionsTest, AcceptingAllWhoseWriteFailsMovesNothingAndRecordsNothing)
{
    const QString inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    card(inbox, 12, 43);
    const QString a = card({}, 900, 0);
    const QString b = card({}, 1200, 0);
    const Rows before = settledRows();
    r().ingestSuggestions({into(a, inbox), into(b, inbox)});
    // The places of the batch are one write: a failure of any of its rows leaves every card where it was.
    failWritesWhere("cards", "UPDATE", QString("NEW.id = '%1'").arg(b));
    const qsizetype steps = c().history().canvasUndoStack().size();

    r().acceptAllSuggestions();
    waitForBackgroundEdit();

    stopFailingWrites();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(c().history().canvasUndoStack().size(), steps);
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    EXPECT_FALSE(r().processedRelocateCardIds().contains(a)) << "a move that failed decides nothing";
    EXPECT_FALSE(r().processedRelocateCardIds().contains(b));
}

/// Two plain groups side by side and a child group inside a parent, each with a member, and a loose card for each.
struct RelocationAcceptCanvas
{
    QString inbox;
    QString other;
    QString parent;
    QString child;
    QStringList loose;
};

class RelocationAcceptTogetherTest : public RelocationSuggestionsTest
{
protected:
    RelocationAcceptCanvas canvas()
    {
        RelocationAcceptCanvas made;
        made.inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
        card(made.inbox, 12, 43);
        made.other = namedGroup("Other", {}, QRectF(600, 0, 400, 300));
        card(made.other, 612, 43);
        made.parent = namedGroup("Parent", {}, QRectF(0, 600, 1000, 600));
        card(made.parent, 12, 643);
        made.child = namedGroup("Child", made.parent, QRectF(194, 643, 400, 300));
        card(made.child, 206, 686);
        for (int i = 0; i < 4; ++i)
            made.loose.append(card({}, 1500 + 300 * i, 0));
        return made;
    }
    AggregationSuggestionList suggestionsFor(const RelocationAcceptCanvas &made)
    {
        return {into(made.loose[0], made.inbox), into(made.loose[1], made.other), into(made.loose[2], made.child),
                into(made.loose[3], made.inbox)};
    }
    QStringList frames() const
    {
        QStringList result;
        for (const GroupRecord &group : groups())
            result.append(QStringLiteral("%1 %2,%3 %4x%5").arg(group.name).arg(group.x).arg(group.y).arg(group.w).arg(group.h));
        return result;
    }
};

// The places, the moves and the re-layout of the groups and of the child's parent land in one commit.
TEST_F(RelocationAcceptTogetherTest, AcceptingAllCommitsOnce)
{
    const RelocationAcceptCanvas made = canvas();
    const Rows before = settledRows();
    r().ingestSuggestions(suggestionsFor(made));
    const GroupRecord parentBefore = *groupRow(made.parent);

    const GuiThreadCommits commits(queue);
    r().acceptAllSuggestions();
    waitForBackgroundEdit();

    EXPECT_EQ(commits.allCommits(), 1);
    EXPECT_EQ(commits.commits(), 0) << "the GUI thread waits on no write";
    EXPECT_EQ(cardRow(made.loose[0])->groupId, made.inbox);
    EXPECT_EQ(cardRow(made.loose[1])->groupId, made.other);
    EXPECT_EQ(cardRow(made.loose[2])->groupId, made.child);
    EXPECT_EQ(cardRow(made.loose[3])->groupId, made.inbox);
    EXPECT_NE(*groupRow(made.parent), parentBefore) << "the parent is re-laid around its grown child";
    EXPECT_EQ(labels().last(), "应用 4 条放进组的建议");
    EXPECT_FALSE(c().canvasUndoHint().has_value());
    expectCanvasFollowsTheStore();
    undoLast();
    EXPECT_EQ(rows(), before);
}

// The writes run on a worker; meanwhile the space takes no other edit, and the accept ends as one step.
TEST_F(RelocationAcceptTogetherTest, WhileTheWritesRunNoOtherEditComesBetween)
{
    const RelocationAcceptCanvas made = canvas();
    const QString bystander = card({}, 3000, 0);
    c();
    r().ingestSuggestions(suggestionsFor(made));
    const qsizetype steps = c().history().canvasUndoStack().size();

    r().acceptAllSuggestions();
    EXPECT_TRUE(c().editGate().isBackgroundEditInFlight());
    EXPECT_FALSE(c().editGate().orderChangeAvailability().isAvailable());
    r().acceptAllSuggestions();
    c().cardEditing().moveCards({bystander}, made.other);
    waitForBackgroundEdit();

    EXPECT_FALSE(cardRow(bystander)->groupId) << "the move was refused while the accept wrote";
    ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1);
    EXPECT_EQ(labels().last(), "应用 4 条放进组的建议");
    EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());
    c().cardEditing().moveCards({bystander}, made.other);
    EXPECT_EQ(cardRow(bystander)->groupId, made.other);
}

// A store error in the groups' re-layout undoes the re-layout alone: the cards stand in their groups, and that is one
// step the user is told to undo.
TEST_F(RelocationAcceptTogetherTest, AStoreErrorInTheReLayoutKeepsTheCardsInTheirGroupsAsOneStep)
{
    const struct
    {
        const char *what;
        /// Over OLD and NEW of a group row; `%1` is the inbox, `%2` the parent.
        QString condition;
    } cases[] = {
        {"the inbox's frame", "OLD.id = '%1' AND (NEW.w <> OLD.w OR NEW.h <> OLD.h)"},
        {"the parent's frame", "OLD.id = '%2' AND (NEW.w <> OLD.w OR NEW.h <> OLD.h)"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const RelocationAcceptCanvas made = canvas();
        const Rows before = settledRows();
        const QStringList framesBefore = frames();
        r().ingestSuggestions(suggestionsFor(made));
        const qsizetype steps = c().history().canvasUndoStack().size();
        failWritesWhere("groups", "UPDATE",
                        QString(test.condition).replace("%1", made.inbox).replace("%2", made.parent));

        r().acceptAllSuggestions();
        waitForBackgroundEdit();
        stopFailingWrites();

        for (qsizetype i = 0; i < made.loose.size(); ++i)
            EXPECT_EQ(cardRow(made.loose[i])->groupId, suggestionsFor(made)[i].leafId());
        EXPECT_EQ(frames(), framesBefore) << "nothing of the re-layout stays";
        ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1);
        EXPECT_EQ(labels().last(), "应用 4 条放进组的建议");
        EXPECT_EQ(c().canvasUndoHint(), "放进组中途失败，可 Ctrl+Z 撤销");
        EXPECT_TRUE(r().pendingSuggestions().isEmpty());
        EXPECT_TRUE(r().processedRelocateCardIds().contains(made.loose[0]));
        expectCanvasFollowsTheStore();
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

// A commit the disk refuses keeps nothing of the batch: the canvas and the rows kept for the next edit show its cards
// loose, whether the batch was written on a worker (the whole list) or on the GUI thread (an arranged group follows).
TEST_F(RelocationAcceptTogetherTest, ARefusedCommitMovesNothingAndTheCanvasShowsItSo)
{
    for (const bool arrangedFollows : {false, true}) {
        SCOPED_TRACE(arrangedFollows ? "on the GUI thread" : "on a worker");
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const RelocationAcceptCanvas made = canvas();
        AggregationSuggestionList suggestions = suggestionsFor(made);
        QString arranged;
        QString follower;
        if (arrangedFollows) {
            arranged = namedGroup("Arranged", {}, QRectF(0, 1400, 400, 300));
            card(arranged, 12, 1443);
            execute("UPDATE groups SET auto_arrange = 1 WHERE id = ?", {arranged});
            follower = card({}, 4000, 0);
            suggestions.append(into(follower, arranged));
        }
        const Rows before = settledRows();
        r().ingestSuggestions(suggestions);
        const qsizetype steps = c().history().canvasUndoStack().size();
        {
            GuiThreadCommits commits(queue);
            commits.failNext();
            r().acceptAllSuggestions();
            waitForBackgroundEdit();
        }

        for (const QString &id : made.loose)
            EXPECT_FALSE(cardRow(id)->groupId);
        EXPECT_FALSE(r().processedRelocateCardIds().contains(made.loose[0])) << "a move that failed decides nothing";
        if (arrangedFollows) {
            EXPECT_EQ(cardRow(follower)->groupId, arranged);
            EXPECT_EQ(c().history().canvasUndoStack().size(), steps + 1);
        } else {
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(c().history().canvasUndoStack().size(), steps);
        }
        expectCanvasFollowsTheStore();
    }
}

TEST_F(RelocationSuggestionsTest, AnArchivedSpaceRefusesAcceptingButIgnores)
{
    const QString inbox = namedGroup("Inbox");
    card(inbox);
    const QString a = card({}, 900, 0);
    const QString b = card({}, 1200, 0);
    r().ingestSuggestions({into(a, inbox), into(b, inbox)});
    c().editGate().markArchived();

    r().acceptAllSuggestions();
    waitForBackgroundEdit();
    r().acceptSuggestion(a);
    EXPECT_EQ(pendingIds(), (QStringList{a, b}));
    EXPECT_FALSE(cardRow(a)->groupId);

    r().ignoreSuggestion(a);
    EXPECT_EQ(pendingIds(), QStringList{b});
    r().ignoreAllSuggestions();
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    EXPECT_EQ(r().processedRelocateCardIds(), (QSet<QString>{a, b}));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

} // namespace
} // namespace zelvo::test
