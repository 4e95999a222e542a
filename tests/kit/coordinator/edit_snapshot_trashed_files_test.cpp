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
    canvas_edit_snapshot::TrashedFiles trashed;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        CanvasSnapshot published;
        published.refsById = *step.refs;
        const CanvasSnapshot made = canvas_edit_snapshot::fromRows(trashed, groups, cards, published);
        const SnapshotPublisher::ShownRows whole = SnapshotPublisher::shownRows(groups, cards, *step.refs);
        EXPECT_EQ(cardIds(made.cards), step.shownCards);
        EXPECT_EQ(cardIds(made.cards), cardIds(whole.cards));
        EXPECT_EQ(made.groups.size(), whole.groups.size());
        EXPECT_EQ(trashed.of(*step.refs), SnapshotPublisher::trashedRefIds(*step.refs));
    }
}

} // namespace
} // namespace zelvo::test
