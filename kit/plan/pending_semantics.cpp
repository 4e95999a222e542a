/*
 * Works out which cards still need a move by joining cards to groups and file references. The
 * shared template first maps move groups to standardized destinations, then drops cards from the
 * cheapest test to the costliest: hash lookups and the reference's status, then a comparison of
 * path text, and only then `realPath`, which may reach the disk. Both public overloads forward to
 * it and differ only in container type.
 */
#include "kit/plan/pending_semantics.h"

#include "kit/base/path_normalization.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

namespace zelvo::PendingSemantics {

namespace {

QString appendingPathComponent(const QString &folder, const QString &component)
{
    // A trailing "/" is reused, so "/" and "a.pdf" give "/a.pdf" and not "//a.pdf", which would
    // fail the text comparison with a stored path.
    if (folder.isEmpty())
        return component;
    return folder.endsWith(u'/') ? folder + component : folder + u'/' + component;
}

template <typename Cards, typename Groups>
QSet<QString> pendingSemanticsCardIds(const Cards &cards, const Groups &groups,
                                      const QHash<QString, FileRefRecord> &refsById,
                                      const ResolvedDestination::RealPath &realPath)
{
    QHash<QString, QString> destinations;
    for (const GroupRecord &group : groups) {
        if (group.action == GroupRecord::Action::Move && group.suggestedDest && !group.suggestedDest->isEmpty())
            destinations.insert(group.id, standardizePath(*group.suggestedDest));
    }

    QSet<QString> pending;
    if (destinations.isEmpty())
        return pending;
    QHash<QString, QString> resolvedFolders;
    for (const CardRecord &card : cards) {
        if (!card.groupId)
            continue;
        const auto destination = destinations.constFind(*card.groupId);
        // Covers groups with another action or no destination as well as ids that match no group:
        // none of them has an entry.
        if (destination == destinations.constEnd())
            continue;
        const auto ref = refsById.constFind(card.fileRefId);
        if (ref == refsById.constEnd())
            continue;
        if (ref->status != FileRefRecord::Status::Ok && ref->status != FileRefRecord::Status::Relocated)
            continue;
        const QString name = lastPathComponent(ref->currentPath);
        // The name is taken from the current path, so only the folder can differ. With destination
        // "/docs", a file at "/docs/a.pdf" is settled here without resolving either folder.
        if (appendingPathComponent(*destination, name) == ref->currentPath)
            continue;
        // Each folder is resolved once, however many cards lie in it.
        auto resolvedDestination = resolvedFolders.constFind(*destination);
        if (resolvedDestination == resolvedFolders.constEnd())
            resolvedDestination = resolvedFolders.insert(*destination,
                                                         ResolvedDestination::resolve(*destination, realPath));
        const qsizetype slash = ref->currentPath.lastIndexOf(u'/');
        // In "/a.pdf" the slash is at 0 and left(0) would be empty, so the root is named outright.
        const QString currentFolder = slash <= 0 ? QStringLiteral("/") : ref->currentPath.left(slash);
        auto resolvedCurrent = resolvedFolders.constFind(currentFolder);
        if (resolvedCurrent == resolvedFolders.constEnd())
            resolvedCurrent = resolvedFolders.insert(currentFolder, ResolvedDestination::resolve(currentFolder, realPath));
        if (appendingPathComponent(*resolvedDestination, name) != appendingPathComponent(*resolvedCurrent, name))
            pending.insert(card.id);
    }
    return pending;
}

} // namespace

QSet<QString> pendingCardIds(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById,
                             const ResolvedDestination::RealPath &realPath)
{
    return pendingSemanticsCardIds(cards, groups, refsById, realPath);
}

QSet<QString> pendingCardIds(const QList<CardRecord> &cards, const QList<GroupRecord> &groups,
                             const QHash<QString, FileRefRecord> &refsById,
                             const ResolvedDestination::RealPath &realPath)
{
    return pendingSemanticsCardIds(cards, groups, refsById, realPath);
}

} // namespace zelvo::PendingSemantics
