#include "kit/plan/pending_semantics.h"

#include "kit/base/path_normalization.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

namespace zelvo::PendingSemantics {

namespace {

QString appendingPathComponent(const QString &folder, const QString &component)
{
    if (folder.isEmpty())
        return component;
    return folder.endsWith(u'/') ? folder + component : folder + u'/' + component;
}

} // namespace

QSet<QString> pendingCardIds(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById)
{
    QHash<QString, QString> destinations;
    for (const GroupRecord &group : groups) {
        if (group.action == GroupRecord::Action::Move && group.suggestedDest && !group.suggestedDest->isEmpty())
            destinations.insert(group.id, standardizePath(*group.suggestedDest));
    }

    QSet<QString> pending;
    if (destinations.isEmpty())
        return pending;
    for (const CardRecord &card : cards) {
        if (!card.groupId)
            continue;
        const auto destination = destinations.constFind(*card.groupId);
        if (destination == destinations.constEnd())
            continue;
        const auto ref = refsById.constFind(card.fileRefId);
        if (ref == refsById.constEnd())
            continue;
        if (ref->status != FileRefRecord::Status::Ok && ref->status != FileRefRecord::Status::Relocated)
            continue;
        if (appendingPathComponent(*destination, lastPathComponent(ref->currentPath)) != ref->currentPath)
            pending.insert(card.id);
    }
    return pending;
}

} // namespace zelvo::PendingSemantics
