#include "editing_fixture.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/coordinator/core/undo_row_sharing.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/shelf/shelf_store.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <vector>

namespace zelvo::test {
namespace {

/// The changes of `next` against `basis` as a comparison of every record finds them: each card looked up by its id,
/// none taken as unchanged for standing where it stood.
CanvasRecordChanges everyRecordCompared(const CanvasSnapshot &basis, const CanvasSnapshot &next)
{
    CanvasRecordChanges changes;
    changes.basisSerial = basis.serial;
    changes.cardCount = next.cards.size();
    changes.refCount = next.refsById.size();
    CanvasRecordChanges::compareRefs(basis.refsById, basis.spaceCountByRefId, next.refsById, next.spaceCountByRefId,
                                     changes.addedRefIds, changes.removedRefIds, changes.changedRefIds);
    QHash<QString, qsizetype> beforeById;
    for (qsizetype i = 0; i < basis.cards.size(); ++i)
        beforeById.insert(basis.cards[i].id, i);
    QSet<QString> present;
    const auto cameOrWent = [&](const QString &refId) {
        return changes.addedRefIds.contains(refId) || changes.removedRefIds.contains(refId);
    };
    for (qsizetype index = 0; index < next.cards.size(); ++index) {
        const CardRecord &after = next.cards[index];
        present.insert(after.id);
        const qsizetype before = beforeById.value(after.id, -1);
        if (before != index)
            changes.cardsRealigned = true;
        if (before < 0) {
            changes.cardVisits.append({index, -1});
            continue;
        }
        ++changes.matchedCards;
        const CardRecord &was = basis.cards[before];
        if (!(was == after) || changes.changedRefIds.contains(after.fileRefId) || cameOrWent(after.fileRefId)
            || cameOrWent(was.fileRefId))
            changes.cardVisits.append({index, before});
    }
    for (qsizetype i = 0; i < basis.cards.size(); ++i) {
        if (!present.contains(basis.cards[i].id))
            changes.removedCardIndexes.append(i);
    }
    changes.relationGroupsKept = basis.relationGroups == next.relationGroups;
    changes.associationsKept = basis.associations == next.associations;
    return changes;
}

/// The files and cards both name, as they name them.
void expectSameFilesAndCards(const CanvasRecordChanges &described, const CanvasRecordChanges &full)
{
    EXPECT_EQ(described.addedRefIds, full.addedRefIds);
    EXPECT_EQ(described.removedRefIds, full.removedRefIds);
    EXPECT_EQ(described.changedRefIds, full.changedRefIds);
    EXPECT_EQ(described.cardVisits, full.cardVisits);
    EXPECT_EQ(described.matchedCards, full.matchedCards);
    EXPECT_EQ(described.removedCardIndexes, full.removedCardIndexes);
    EXPECT_EQ(described.cardsRealigned, full.cardsRealigned);
}

class EditRecordChangesTest : public EditingFixture
{
protected:
    /// Runs the edit and checks every snapshot it publishes against the one published before it: one that names its
    /// changes names exactly those a comparison of every record finds. Returns how many named them.
    int expectNamedChangesExact(const char *step, const std::function<void()> &edit)
    {
        SCOPED_TRACE(step);
        SnapshotPublisher &publisher = c().publisher();
        CanvasSnapshot previous = publisher.snapshot();
        int published = 0;
        int named = 0;
        QObject receiver;
        QObject::connect(
            &publisher, &SnapshotPublisher::fieldChanged, &receiver, [&](SnapshotPublisher::Field field) {
                if (field != SnapshotPublisher::Field::snapshot)
                    return;
                const CanvasSnapshot &next = publisher.snapshot();
                ++published;
                // The selection's look-up of the cards by id files them as they now stand.
                QHash<QString, qsizetype> positions;
                for (qsizetype i = 0; i < next.cards.size(); ++i)
                    positions.insert(next.cards[i].id, i);
                EXPECT_EQ(publisher.cardPositions(), positions);
                if (next.recordChanges) {
                    ++named;
                    const CanvasRecordChanges &described = *next.recordChanges;
                    const CanvasRecordChanges full = everyRecordCompared(previous, next);
                    EXPECT_TRUE(described.describes(next, previous.serial));
                    expectSameFilesAndCards(described, full);
                    // Kept means equal; a change may be reported where nothing changed, never the reverse.
                    if (described.relationGroupsKept)
                        EXPECT_TRUE(full.relationGroupsKept);
                    if (described.associationsKept)
                        EXPECT_TRUE(full.associationsKept);
                }
                previous = next;
            });
        edit();
        waitForBackgroundEdit();
        QObject::disconnect(&publisher, nullptr, &receiver, nullptr);
        EXPECT_GT(published, 0) << "the edit showed nothing";
        return named;
    }

    /// The last step's state shares the storage of every card it holds unchanged from the state of the step before,
    /// and is that state's very list when no card changed: sharing it again by comparing every card changes nothing.
    void expectLastStepSharesUnchangedCards()
    {
        const CanvasUndoEntryList &stack = c().history().canvasUndoStack();
        if (stack.size() < 2)
            return;
        const QList<CardRecord> &last = stack.last().snapshot.cards;
        const QList<CardRecord> &before = stack.at(stack.size() - 2).snapshot.cards;
        QList<CardRecord> again = last;
        undo_row_sharing::shareUnchangedRows(again, before);
        EXPECT_EQ(again.isSharedWith(before), last.isSharedWith(before));
        ASSERT_EQ(again.size(), last.size());
        for (qsizetype i = 0; i < last.size(); ++i)
            EXPECT_EQ(again[i].id.constData(), last[i].id.constData()) << "card " << i << " was left unshared";
    }

    void undo() { ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation())); }
    void redo() { ASSERT_TRUE(QCoro::waitFor(c().history().redoCanvasMutation())); }

    QString refOf(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
};

// Every kind of edit, its undo and its redo: what each publication names is what a full comparison finds, and an
// edit made from the rows it holds names its changes (so the view compares only those).
TEST_F(EditRecordChangesTest, EveryKindOfEditNamesExactlyTheChangesAFullComparisonFinds)
{
    const QString a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
    const QString b = namedGroup("B", {}, QRectF(1000, 0, 600, 500));
    const QString child = namedGroup("Child", a, QRectF(20, 60, 300, 300));
    const QString lone = namedGroup("Lone", {}, QRectF(0, 1500, 400, 400));
    QStringList inA, inB, loose;
    for (int i = 0; i < 3; ++i) {
        inA.append(card(a, 340 + 40.0 * i, 80));
        inB.append(card(b, 1020 + 40.0 * i, 80));
        card(child, 40 + 40.0 * i, 120);
        loose.append(card({}, 2000 + 200.0 * i, 2000));
    }
    card(lone, 20, 1560);
    // As the application opens a space: undo and redo of a copy or a card taken out write the placement back
    // through the shelf store.
    SessionCoordinator::Services services;
    services.clock = clock;
    services.shelfPlacementWriter = std::make_shared<ShelfStore>();
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    EXPECT_TRUE(waitForOpeningHeal(*coordinator));
    processEvents();

    struct Case
    {
        const char *name;
        std::function<void()> edit;
    };
    const auto raise = [](QSet<QString> groups, QSet<QString> cards) {
        CanvasZIslandRaiseRequest request;
        request.groupIds = std::move(groups);
        request.cardIds = std::move(cards);
        return request;
    };
    const std::vector<Case> cases{
        {"a card moved",
         [&] {
             c().cardEditing().applyCardMoves({{loose[0], 2100, 2300, 0}}, {}, std::nullopt, std::nullopt,
                                              CanvasOperationKind::MoveCards, false);
         }},
        {"a loose card dropped into a group",
         [&] {
             c().cardEditing().applyCardMoves({{loose[1], 1100, 300, 0}}, {{loose[1], b}}, std::nullopt,
                                              std::nullopt, CanvasOperationKind::MoveCards, false);
         }},
        {"a selection dropped",
         [&] {
             c().groupEditing().dropSelection({{{a, QRectF(0, 600, 600, 500)}},
                                               {{inB[0], 40, 700, 0}},
                                               {{inB[0], a}},
                                               {},
                                               raise({a}, {inB[0]})});
         }},
        {"a card copied into a group", [&] { c().cardEditing().copyCardsToGroups({{loose[2], 1100, 400, 0}}, {{loose[2], b}}); }},
        {"a group arranged", [&] { c().groupEditing().arrangeGroup(b, GroupRecord::ArrangementRule::Name); }},
        {"a card taken out", [&] { c().cardEditing().removeCard(inA[1]); }},
        {"a child group lifted", [&] { c().groupEditing().liftSubgroup(child, QRectF(3000, 0, 300, 300), {}, true); }},
        {"a group nested", [&] { c().groupEditing().reparentPlainGroup(lone, b, QRectF(1050, 300, 300, 150), {}, true); }},
        {"a group collapsed", [&] { c().cardEditing().toggleGroupCollapsed(a); }},
        {"a group renamed", [&] { c().groupEditing().commitGroupRename(b, QStringLiteral("Renamed")); }},
        {"two files linked", [&] { c().associationEditing().canvasViewDidRequestAssociate(inB[1], inB[2]); }},
        {"a group made",
         [&] { ASSERT_TRUE(c().groupEditing().moveCardsToNewGroup({loose[0]}, "Made", false)); }},
        {"a group dissolved", [&] { c().groupEditing().dissolveGroup(b); }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const qsizetype entries = c().history().canvasUndoStack().size();
        EXPECT_GT(expectNamedChangesExact("the edit", test.edit), 0) << "the edit named no changes";
        ASSERT_GT(c().history().canvasUndoStack().size(), entries) << "the edit recorded no step";
        expectLastStepSharesUnchangedCards();
        expectNamedChangesExact("its undo", [&] { undo(); });
        expectNamedChangesExact("its redo", [&] { redo(); });
        expectCanvasFollowsTheStore();
    }
}

// The cards matched from either end and by id between: a table of reorderings against a comparison by id.
TEST_F(EditRecordChangesTest, CardsThatCameWentOrChangedPlacesAreNamedAsAComparisonByIdNamesThem)
{
    const auto cardNamed = [](const QString &id, double x = 0) {
        CardRecord record;
        record.id = id;
        record.fileRefId = "r-" + id.left(1);
        record.x = x;
        return record;
    };
    const auto listOf = [&](const QString &ids) {
        QList<CardRecord> list;
        for (const QChar id : ids)
            list.append(cardNamed(QString(id)));
        return list;
    };
    struct Reordering
    {
        const char *name;
        QString before;
        QString after;
    };
    const std::vector<Reordering> reorderings{
        {"the same", "abcdef", "abcdef"},       {"one came last", "abcdef", "abcdefg"},
        {"one came first", "abcdef", "gabcdef"}, {"one came between", "abcdef", "abcgdef"},
        {"one went last", "abcdef", "abcde"},    {"one went first", "abcdef", "bcdef"},
        {"two went between", "abcdef", "abef"},  {"two swapped", "abcdef", "abdcef"},
        {"one went, one came", "abcdef", "abxdef"}, {"reversed", "abcdef", "fedcba"},
        {"all new", "abc", "xyz"},              {"from none", "", "abc"},
        {"to none", "abc", ""},                 {"one moved to the end", "abcdef", "bcdefa"},
    };
    for (const Reordering &test : reorderings) {
        SCOPED_TRACE(test.name);
        CanvasSnapshot basis;
        basis.cards = listOf(test.before);
        basis.serial = nextCanvasSnapshotSerial();
        CanvasSnapshot next;
        next.cards = listOf(test.after);
        // One kept card changed where it now stands.
        for (CardRecord &card : next.cards) {
            if (card.id == "c")
                card.x = 40;
        }
        const std::shared_ptr<const CanvasRecordChanges> described = CanvasRecordChanges::between(basis, next);
        ASSERT_TRUE(described);
        const CanvasRecordChanges full = everyRecordCompared(basis, next);
        expectSameFilesAndCards(*described, full);
    }

    // A card id that repeats among those matched by id leaves the changes unknown.
    CanvasSnapshot basis;
    basis.cards = listOf("abcd");
    basis.serial = nextCanvasSnapshotSerial();
    CanvasSnapshot repeated;
    repeated.cards = listOf("abxxd");
    EXPECT_FALSE(CanvasRecordChanges::between(basis, repeated));
    repeated.cards = listOf("abcd");
    basis.cards = listOf("axxd");
    EXPECT_FALSE(CanvasRecordChanges::between(basis, repeated));
    // So does a card that came repeating one matched at either end.
    basis.cards = listOf("ab");
    for (const char *cards : {"aab", "aba", "abb", "bab"}) {
        repeated.cards = listOf(cards);
        EXPECT_FALSE(CanvasRecordChanges::between(basis, repeated)) << cards;
    }
}

} // namespace
} // namespace zelvo::test
