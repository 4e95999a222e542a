#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo::test {
namespace {

FileRefRecord fileRef(const QString &id, bool trashed)
{
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = "/f/" + id;
    if (trashed)
        ref.status = FileRefRecord::Status::Trashed;
    return ref;
}

QStringList cardIds(const QList<CardRecord> &cards)
{
    QStringList ids;
    for (const CardRecord &card : cards)
        ids.append(card.id);
    return ids;
}

// The trashed files of a table of references are kept while the same shared table is asked about again: a table
// changed since (detached, or another one altogether) must be looked through anew, so that the snapshot an edit makes
// hides exactly the cards a whole computation hides.
TEST(EditSnapshotTrashedFilesTest, HidesWhatAWholeComputationHidesAsTheReferencesChange)
{
    QList<GroupRecord> groups;
    GroupRecord group;
    group.id = "g";
    groups.append(group);
    GroupRecord alone;
    alone.id = "alone";
    groups.append(alone);
    QList<CardRecord> cards;
    for (const char *id : {"a", "b", "c"}) {
        CardRecord card;
        card.id = id;
        card.fileRefId = QString("ref-") + id;
        card.groupId = QString(id) == "c" ? QString("alone") : QString("g");
        cards.append(card);
    }

    QHash<QString, FileRefRecord> none{{"ref-a", fileRef("ref-a", false)},
                                       {"ref-b", fileRef("ref-b", false)},
                                       {"ref-c", fileRef("ref-c", false)}};
    QHash<QString, FileRefRecord> oneTrashed = none;
    oneTrashed["ref-b"] = fileRef("ref-b", true);
    QHash<QString, FileRefRecord> sharedWithOneTrashed = oneTrashed;
    QHash<QString, FileRefRecord> untrashedInPlace = oneTrashed;
    untrashedInPlace["ref-b"] = fileRef("ref-b", false);
    untrashedInPlace["ref-c"] = fileRef("ref-c", true);

    struct Step
    {
        const char *name;
        const QHash<QString, FileRefRecord> *refs;
        QStringList shownCards;
    };
    const QList<Step> steps{
        {"no file trashed", &none, {"a", "b", "c"}},
        {"a file trashed in a table of its own", &oneTrashed, {"a", "c"}},
        {"the first table again", &none, {"a", "b", "c"}},
        {"a table shared with the trashing one", &sharedWithOneTrashed, {"a", "c"}},
        {"a copy changed in place: another file trashed, its group's only card", &untrashedInPlace, {"a", "b"}},
        {"the trashing table again", &oneTrashed, {"a", "c"}},
    };
    canvas_edit_snapshot::Memo memo;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        CanvasSnapshot published;
        published.refsById = *step.refs;
        const CanvasSnapshot made = canvas_edit_snapshot::fromRows(memo, groups, cards, published);
        const SnapshotPublisher::ShownRows whole = SnapshotPublisher::shownRows(groups, cards, *step.refs);
        EXPECT_EQ(cardIds(made.cards), step.shownCards);
        EXPECT_EQ(cardIds(made.cards), cardIds(whole.cards));
        EXPECT_EQ(made.groups.size(), whole.groups.size());
        EXPECT_EQ(memo.trashed(*step.refs), SnapshotPublisher::trashedRefIds(*step.refs));
    }
}

// An edit that may change links or take cards away keeps the files some card or link names, and the counts of the
// files some card names: as the same rows and tables come again (an edit of links only), as the links change
// between, and as the cards or the tables change.
TEST(EditSnapshotTrashedFilesTest, AnEditOfLinksKeepsTheFilesACardOrALinkNames)
{
    const auto card = [](const QString &id, const QString &ref) {
        CardRecord made;
        made.id = id;
        made.fileRefId = ref;
        return made;
    };
    const auto link = [](const QString &from, const QString &to) {
        AssociationRecord made;
        made.id = from + "-" + to;
        made.fromRefId = from;
        made.toRefId = to;
        return made;
    };
    const QList<CardRecord> cards{card("a", "ref-a"), card("b", "ref-b")};
    QList<CardRecord> fewerCards = cards;
    fewerCards.removeLast();
    const QHash<QString, FileRefRecord> refs{{"ref-a", fileRef("ref-a", false)},
                                             {"ref-b", fileRef("ref-b", false)},
                                             {"ref-x", fileRef("ref-x", false)},
                                             {"ref-y", fileRef("ref-y", false)}};
    const QHash<QString, int> counts{{"ref-a", 1}, {"ref-b", 2}, {"ref-x", 1}};
    QHash<QString, FileRefRecord> otherRefs = refs;
    otherRefs.remove("ref-y");

    struct Step
    {
        const char *name;
        const QList<CardRecord> *cards;
        const QHash<QString, FileRefRecord> *refs;
        QList<AssociationRecord> links;
        QStringList keptRefs;
        QStringList keptCounts;
    };
    const QList<Step> steps{
        {"no link", &cards, &refs, {}, {"ref-a", "ref-b"}, {"ref-a", "ref-b"}},
        {"a file linked to a card's", &cards, &refs, {link("ref-a", "ref-x")}, {"ref-a", "ref-b", "ref-x"},
         {"ref-a", "ref-b"}},
        {"two files linked", &cards, &refs, {link("ref-x", "ref-y")}, {"ref-a", "ref-b", "ref-x", "ref-y"},
         {"ref-a", "ref-b"}},
        {"the links deleted", &cards, &refs, {}, {"ref-a", "ref-b"}, {"ref-a", "ref-b"}},
        {"a card gone, its file linked", &fewerCards, &refs, {link("ref-b", "ref-y")}, {"ref-a", "ref-b", "ref-y"},
         {"ref-a"}},
        {"the cards again, another table", &cards, &otherRefs, {link("ref-x", "ref-a")}, {"ref-a", "ref-b", "ref-x"},
         {"ref-a", "ref-b"}},
    };
    // One memo for all the steps, as the editing core keeps it between edits.
    canvas_edit_snapshot::Memo memo;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        CanvasSnapshot published;
        published.refsById = *step.refs;
        published.spaceCountByRefId = counts;
        // The owner of the rows names each list of cards by a version of its own.
        const qint64 cardsVersion = step.cards == &cards ? 1 : 2;
        const CanvasSnapshot made =
            canvas_edit_snapshot::fromRows(memo, {}, *step.cards, cardsVersion, step.links, published);
        QStringList keptRefs = made.refsById.keys();
        keptRefs.sort();
        QStringList keptCounts = made.spaceCountByRefId.keys();
        keptCounts.sort();
        EXPECT_EQ(keptRefs, step.keptRefs);
        EXPECT_EQ(keptCounts, step.keptCounts);
        EXPECT_EQ(made.associations, step.links);
    }
    // Nothing to let go: the tables stay shared with the published ones.
    CanvasSnapshot published;
    published.refsById = refs;
    published.refsById.remove("ref-x");
    published.refsById.remove("ref-y");
    published.spaceCountByRefId = {{"ref-a", 1}, {"ref-b", 2}};
    const CanvasSnapshot made = canvas_edit_snapshot::fromRows(memo, {}, cards, 1, {}, published);
    EXPECT_TRUE(made.refsById.isSharedWith(published.refsById));
    EXPECT_TRUE(made.spaceCountByRefId.isSharedWith(published.spaceCountByRefId));
}

} // namespace
} // namespace zelvo::test
