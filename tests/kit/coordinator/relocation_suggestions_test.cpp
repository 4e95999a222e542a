// Relocation suggestions on a real coordinator: which suggestions still hold, accepting one or all as recorded steps,
// ignoring, and the refusals of an archived space.

#include "editing_fixture.h"

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/vocabulary/canvas_operation_kind.h"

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

    stopFailingWrites();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(c().history().canvasUndoStack().size(), steps);
    EXPECT_TRUE(r().pendingSuggestions().isEmpty());
    EXPECT_FALSE(r().processedRelocateCardIds().contains(a)) << "a move that failed decides nothing";
    EXPECT_FALSE(r().processedRelocateCardIds().contains(b));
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
