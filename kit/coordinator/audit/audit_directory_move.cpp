// Moving chosen files, or a group's members, into one folder: the request is recorded and reviewed by the preflight
// before anything moves.

#include "kit/coordinator/audit/audit.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/edit_gate.h"

namespace zelvo {

namespace {

/// The group's member cards whose files are still where the space expects them, in member order.
QSet<QString> presentMemberCardIds(const QString &groupId, const CanvasSnapshot &snapshot)
{
    // The index borrows pointers into snapshot.cards, so it is usable only while that list stays
    // unchanged.
    QHash<QString, const CardRecord *> cardsById;
    for (const CardRecord &card : snapshot.cards)
        cardsById.insert(card.id, &card);
    QSet<QString> present;
    for (const QString &cardId : GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards)) {
        const CardRecord *card = cardsById.value(cardId);
        if (!card)
            continue;
        // A card whose file reference is not in the snapshot counts as absent, just like one whose
        // file is off disk.
        const auto ref = snapshot.refsById.constFind(card->fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        if (FileRefRecord::isOnDisk(ref->status))
            present.insert(cardId);
    }
    return present;
}

} // namespace

// Both request methods ask this first and drop a refused request silently, leaving the state as it
// was. The folder must be absolute: "/docs/a" passes, while "docs/a" and an empty string are
// refused.
bool Audit::directoryMoveRefused(const QString &directory) const
{
    return !m_gate.orderChangeAvailability().isAvailable() || m_host.hasRenameOrOrganizeInFlight()
           || m_host.hasRenameError() || m_applyResultSummary || !directory.startsWith(u'/');
}

void Audit::startDirectoryMove(DirectoryMoveRequest request, const PlanBuilder::FSProbe &probe)
{
    setPendingDirectoryMove(std::move(request));
    // Choices made for an earlier review are cleared before the build starts, so they do not carry
    // over to this move.
    setConflictPolicies({});
    setSplitFileSetIds({});
    buildPreflight(probe);
}

// The card ids are passed on as given; unlike the group variant, files no longer on disk are not
// filtered out here.
void Audit::requestMoveToDirectory(const QSet<QString> &cardIds, const QString &directory,
                                   const PlanBuilder::FSProbe &probe)
{
    assertGuiThread();
    if (cardIds.isEmpty() || directoryMoveRefused(directory))
        return;
    startDirectoryMove(DirectoryMoveRequest{cardIds, directory, std::nullopt}, probe);
}

void Audit::requestMoveGroupMembers(const QString &groupId, const QString &directory,
                                    const PlanBuilder::FSProbe &probe)
{
    assertGuiThread();
    if (directoryMoveRefused(directory))
        return;
    // Members are fixed at request time: of three cards with one file gone, two are requested.
    const QSet<QString> members = presentMemberCardIds(groupId, m_host.publishedSnapshot());
    if (members.isEmpty())
        return;
    startDirectoryMove(DirectoryMoveRequest{members, directory, groupId}, probe);
}

} // namespace zelvo
