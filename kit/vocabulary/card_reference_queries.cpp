/*
 * Answers two questions about cards from record lists passed in by the caller, without keeping
 * state between calls. One query filters the cards of a file and puts them in canvas reading
 * order. The other starts at a card's own group and climbs the parent ids, building a path from
 * the inside out; the text of a block depends on the slot held by whatever sits directly inside
 * it.
 */
#include "kit/vocabulary/card_reference_queries.h"

#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/card_reference_localization.h"
#include "kit/vocabulary/kit_localization.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo {
namespace {

const QString kSeparator = QStringLiteral(" \u203A ");

// Plain text order: Unicode scalar values, not UTF-16 units.
bool codePointLess(const QString &a, const QString &b)
{
    // UTF-16 order would put U+1F600 (first unit D83D) before U+FF5E; as whole code points it
    // comes after.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

QList<CardRecord> CardReferenceQueries::references(const QList<CardRecord> &cards, const QString &fileRefId)
{
    QList<CardRecord> result;
    for (const CardRecord &card : cards) {
        if (card.fileRefId == fileRefId)
            result.append(card);
    }
    std::stable_sort(result.begin(), result.end(), [](const CardRecord &a, const CardRecord &b) {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return codePointLess(a.id, b.id);
    });
    return result;
}

QString CardReferenceQueries::location(const CardRecord &card, const QList<GroupRecord> &groups,
                                       const DayTitle &dayTitle)
{
    // The hash points into `groups`, which must stay unchanged during the call. For a duplicate id
    // the last record wins.
    QHash<QString, const GroupRecord *> groupsById;
    for (const GroupRecord &group : groups)
        groupsById.insert(group.id, &group);

    QStringList segments;
    QSet<QString> visited;
    // Id and slot move up as a pair: a slot names a lane of the group that directly contains its
    // holder.
    std::optional<QString> currentId = card.groupId;
    std::optional<QString> currentSlot = card.slot;
    while (currentId) {
        // With A inside B and B inside A, a card in A gives "B › A" and stops here instead of
        // looping.
        if (visited.contains(*currentId))
            break;
        visited.insert(*currentId);
        const GroupRecord *group = groupsById.value(*currentId);
        if (!group)
            break;
        QString segment = group->name;
        if (group->kind == GroupRecord::Kind::Calendar) {
            std::optional<CalendarDay> day;
            if (currentSlot)
                day = CalendarDay::fromRawValue(*currentSlot);
            QString dayText;
            // A slot that yields no day reads like a missing one; an empty `dayTitle` falls back
            // to the raw day text.
            if (!day)
                dayText = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "待安排"));
            else
                dayText = dayTitle ? dayTitle(*day) : day->rawValue();
            segment += kSeparator + dayText;
        } else if (group->kind == GroupRecord::Kind::Flow) {
            std::optional<QString> stageName;
            if (group->blockConfig && currentSlot) {
                for (const BlockConfig::Stage &stage : group->blockConfig->stages) {
                    if (stage.id == *currentSlot) {
                        stageName = stage.name;
                        break;
                    }
                }
            }
            segment += kSeparator + stageName.value_or(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "未分阶段")));
        }
        segments.prepend(segment);
        currentId = group->parentId;
        currentSlot = group->slot;
    }
    if (segments.isEmpty())
        return CardReferenceLocalization::loose();
    return segments.join(kSeparator);
}

} // namespace zelvo
