#include "kit/agent/read_context.h"

#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"

#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

/// Members of one block by slot: cards and child groups that lie directly in it.
struct ReadContextTally
{
    QHash<QString, qint64> bySlot;
    qint64 unsorted = 0;

    void add(const std::optional<QString> &slot)
    {
        if (slot)
            ++bySlot[*slot];
        else
            ++unsorted;
    }
};

QStringList readContextSortedUnique(QStringList ids)
{
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QList<GroupProjection::StageProjection> readContextFlowStages(const GroupRecord &group,
                                                              const ReadContextTally *tally)
{
    QList<GroupProjection::StageProjection> stages;
    if (!group.blockConfig)
        return stages;
    for (const BlockConfig::Stage &stage : group.blockConfig->stages)
        stages.append({stage.id, stage.name, tally ? tally->bySlot.value(stage.id) : 0});
    return stages;
}

QList<GroupProjection::StageProjection> readContextCalendarStages(const ReadContextTally *tally)
{
    QList<GroupProjection::StageProjection> stages;
    if (!tally)
        return stages;
    QStringList days = tally->bySlot.keys();
    std::sort(days.begin(), days.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    for (const QString &text : std::as_const(days)) {
        // Only days that hold a member appear; a slot that is no day is counted nowhere.
        const std::optional<CalendarDay> day = CalendarDay::fromRawValue(text);
        if (!day)
            continue;
        stages.append({text, CalendarTitles::localizedTitle(*day, QStringLiteral("yMMMd")), tally->bySlot.value(text)});
    }
    return stages;
}

} // namespace

ReadContext ReadContext::make(const QList<FileRefRecord> &records,
                              const QHash<QString, UnderstandingFacts> &understandings,
                              const QList<GroupRecord> &groups, const QList<CardRecord> &cards, qint64 now)
{
    ReadContext context;
    context.records = records;
    context.understandings = understandings;
    context.now = now;

    QSet<QString> blockIds;
    for (const GroupRecord &group : groups) {
        if (isBlock(group.kind))
            blockIds.insert(group.id);
    }
    QHash<QString, int> cardsPerFile;
    for (const CardRecord &card : cards)
        ++cardsPerFile[card.fileRefId];

    // One pass over the cards: block tallies, placements, and each group's own cards.
    QHash<QString, ReadContextTally> tallies;
    QHash<QString, QStringList> refIdsByGroup;
    QStringList ungrouped;
    for (const CardRecord &card : cards) {
        if (!card.groupId) {
            ungrouped.append(card.fileRefId);
            continue;
        }
        refIdsByGroup[*card.groupId].append(card.fileRefId);
        if (!blockIds.contains(*card.groupId))
            continue;
        tallies[*card.groupId].add(card.slot);
        const SlotFacts placement{*card.groupId, card.slot};
        context.placements[card.fileRefId].append(placement);
        if (cardsPerFile.value(card.fileRefId) == 1)
            context.slots.insert(card.fileRefId, placement);
    }

    // One pass over the groups: child groups count in their block's lanes but place no file.
    QHash<QString, QStringList> childIdsByParent;
    for (const GroupRecord &group : groups) {
        if (!group.parentId)
            continue;
        childIdsByParent[*group.parentId].append(group.id);
        if (blockIds.contains(*group.parentId))
            tallies[*group.parentId].add(group.slot);
    }

    context.groups.reserve(groups.size());
    for (const GroupRecord &group : groups) {
        GroupProjection projection;
        projection.id = group.id;
        projection.name = group.name;
        projection.note = group.note;
        projection.summary = group.summary;
        projection.parentId = group.parentId;
        projection.kind = group.kind;
        const QStringList own = refIdsByGroup.value(group.id);
        projection.directCardCount = own.size();
        QStringList members = own;
        // A child listed twice still contributes its cards once, as a set of child ids would.
        QSet<QString> seenChildren;
        for (const QString &childId : childIdsByParent.value(group.id)) {
            if (childId == group.id || seenChildren.contains(childId))
                continue;
            seenChildren.insert(childId);
            members += refIdsByGroup.value(childId);
        }
        projection.memberRefIds = readContextSortedUnique(std::move(members));
        const auto tally = tallies.constFind(group.id);
        const ReadContextTally *blockTally = tally == tallies.cend() ? nullptr : &*tally;
        if (group.kind == GroupRecord::Kind::Flow)
            projection.stages = readContextFlowStages(group, blockTally);
        else if (group.kind == GroupRecord::Kind::Calendar)
            projection.stages = readContextCalendarStages(blockTally);
        if (isBlock(group.kind) && blockTally)
            projection.unsortedCount = blockTally->unsorted;
        context.groups.append(std::move(projection));
    }
    context.ungroupedRefIds = readContextSortedUnique(std::move(ungrouped));
    return context;
}

} // namespace zelvo
