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

/// `titles` keeps each day's title within one `make`: many blocks show the same days, and formatting is the costly part.
QList<GroupProjection::StageProjection> readContextCalendarStages(const ReadContextTally *tally,
                                                                  QHash<QString, QString> &titles)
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
        auto title = titles.constFind(text);
        if (title == titles.cend())
            title = titles.insert(text, CalendarTitles::localizedTitle(*day, QStringLiteral("yMMMd")));
        stages.append({text, *title, tally->bySlot.value(text)});
    }
    return stages;
}

struct ReadContextGroupState
{
    bool isBlock = false;
    /// The files of the group's own cards, in card order.
    QStringList refIds;
    QStringList childIds;
    ReadContextTally tally;
};

GroupProjection readContextProjection(const GroupRecord &group, const QHash<QString, ReadContextGroupState> &states,
                                      QHash<QString, QString> &dayTitles)
{
    GroupProjection projection;
    projection.id = group.id;
    projection.name = group.name;
    projection.note = group.note;
    projection.summary = group.summary;
    projection.parentId = group.parentId;
    projection.kind = group.kind;
    const ReadContextGroupState &state = *states.constFind(group.id);
    projection.directCardCount = state.refIds.size();
    QStringList members = state.refIds;
    // A child listed twice still contributes its cards once, as a set of child ids would.
    QSet<QString> seenChildren;
    for (const QString &childId : state.childIds) {
        if (childId == group.id || seenChildren.contains(childId))
            continue;
        seenChildren.insert(childId);
        if (const auto child = states.constFind(childId); child != states.cend())
            members += child->refIds;
    }
    projection.memberRefIds = readContextSortedUnique(std::move(members));
    const ReadContextTally *tally = state.isBlock ? &state.tally : nullptr;
    if (group.kind == GroupRecord::Kind::Flow)
        projection.stages = readContextFlowStages(group, tally);
    else if (group.kind == GroupRecord::Kind::Calendar)
        projection.stages = readContextCalendarStages(tally, dayTitles);
    if (isBlock(group.kind))
        projection.unsortedCount = state.tally.unsorted;
    return projection;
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

    // Everything a group's projection needs, gathered in one pass over the cards and one over the groups, so that each
    // card costs one lookup of its group.
    QHash<QString, ReadContextGroupState> states;
    states.reserve(groups.size());
    for (const GroupRecord &group : groups) {
        ReadContextGroupState &state = states[group.id];
        state.isBlock = state.isBlock || isBlock(group.kind);
    }
    QHash<QString, int> cardsPerFile;
    cardsPerFile.reserve(cards.size());
    for (const CardRecord &card : cards)
        ++cardsPerFile[card.fileRefId];
#ifndef QT_NO_DEBUG
    {
        // Card ids are table keys; the callers hand each card once.
        QSet<QString> cardIds;
        for (const CardRecord &card : cards) {
            Q_ASSERT_X(!cardIds.contains(card.id), "ReadContext::make", "a card id given twice");
            cardIds.insert(card.id);
        }
    }
#endif

    QStringList ungrouped;
    context.placements.reserve(cards.size());
    for (const CardRecord &card : cards) {
        if (!card.groupId) {
            ungrouped.append(card.fileRefId);
            continue;
        }
        const auto state = states.find(*card.groupId);
        if (state == states.end())
            continue;
        state->refIds.append(card.fileRefId);
        if (!state->isBlock)
            continue;
        state->tally.add(card.slot);
        const SlotFacts placement{*card.groupId, card.slot};
        context.placements[card.fileRefId].append(placement);
        if (cardsPerFile.value(card.fileRefId) == 1)
            context.slots.insert(card.fileRefId, placement);
    }
    // Child groups count in their block's lanes but place no file.
    for (const GroupRecord &group : groups) {
        if (!group.parentId)
            continue;
        const auto parent = states.find(*group.parentId);
        if (parent == states.end())
            continue;
        parent->childIds.append(group.id);
        if (parent->isBlock)
            parent->tally.add(group.slot);
    }

    context.groups.reserve(groups.size());
    QHash<QString, QString> dayTitles;
    for (const GroupRecord &group : groups)
        context.groups.append(readContextProjection(group, states, dayTitles));
    context.ungroupedRefIds = readContextSortedUnique(std::move(ungrouped));
    return context;
}

} // namespace zelvo
