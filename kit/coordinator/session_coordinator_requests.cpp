// The canvas requests of renaming files and of rule partitions: each checks whether it may run now, then records
// the input the inspector shows or runs the partition.

#include "kit/coordinator/session_coordinator.h"

#include "kit/ai_providers/relay_address.h"
#include "kit/base/preferences.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

bool SessionCoordinator::canRenameCard(const QString &cardId) const
{
    assertGuiThread();
    const auto card = std::find_if(m_snapshot.cards.cbegin(), m_snapshot.cards.cend(),
                                   [&cardId](const CardRecord &c) { return c.id == cardId; });
    if (card == m_snapshot.cards.cend())
        return false;
    const auto ref = m_snapshot.refsById.constFind(card->fileRefId);
    if (ref == m_snapshot.refsById.cend())
        return false;
    const bool present = FileRefRecord::isOnDisk(ref->status);
    return present && !FileRefStore::isInTrash(ref->currentPath);
}

void SessionCoordinator::requestManualRename(const QString &cardId)
{
    assertGuiThread();
    if (!canBeginRename() || !canRenameCard(cardId))
        return;
    setInspectorOpen(true);
    beginManualRename(cardId);
}

namespace {

/// A rename input may open: no rename runs or awaits review (none run here yet) and edits are accepted.
bool renameInputMayOpen(const EditGate &gate) { return gate.orderChangeAvailability().isAvailable(); }

} // namespace

void SessionCoordinator::beginManualRename(const QString &cardId)
{
    assertGuiThread();
    if (!renameInputMayOpen(*m_editGate))
        return;
    setRenameError(std::nullopt);
    setRenameInput(RenameInput::manual(cardId));
}

void SessionCoordinator::requestTemplateRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!canBeginRename())
        return;
    setInspectorOpen(true);
    beginTemplateRename(cardIds.isEmpty() ? std::nullopt : std::optional(cardIds));
}

void SessionCoordinator::beginTemplateRename(const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    if (!renameInputMayOpen(*m_editGate))
        return;
    setRenameError(std::nullopt);
    setRenameInput(RenameInput::byTemplate(cardIds));
}

QString SessionCoordinator::modelFlowUnavailableReason() const
{
    assertGuiThread();
    if (std::optional<QString> busy = canvasActionBusyReason())
        return *busy;
    // The built-in service chosen in a build without its relay never answers: say so, and point to the own key.
    if (builtinServiceChosenWithoutRelay(Preferences::standard()))
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥"));
    // No text model can be configured in this application yet.
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "还没有可用的文本模型：到「设置 › AI」里配一个"));
}

void SessionCoordinator::runSmartOrganizeTool()
{
    assertGuiThread();
    if (canBeginSmartOrganize())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::runRelocateTool()
{
    assertGuiThread();
    if (canBeginRelocate())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::runRelocateOnCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (canBeginRelocate() && !cardIds.isEmpty())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::runSmartPartitionOnCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (canBeginSmartOrganize() && !cardIds.isEmpty())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::runSubdivideGroupTool(const QString &groupId)
{
    assertGuiThread();
    const bool known = std::any_of(m_snapshot.groups.cbegin(), m_snapshot.groups.cend(),
                                   [&groupId](const GroupRecord &group) { return group.id == groupId; });
    if (known && canBeginSmartOrganize())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::requestSmartRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!canBeginRename() || (cardIds.size() == 1 && !canRenameCard(*cardIds.cbegin())))
        return;
    showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::requestGroupSmartRename(const QString &groupId)
{
    assertGuiThread();
    Q_UNUSED(groupId);
    if (canBeginGroupSmartRename())
        showCanvasUndoHint(modelFlowUnavailableReason());
}

void SessionCoordinator::runPartition(PartitionDimension dimension, const PartitionRequest &request)
{
    assertGuiThread();
    if (!m_editGate->orderChangeAvailability().isAvailable() || hasRenameOrOrganizeInFlight() || m_renameError
        || m_audit->applyResultSummary())
        return;
    m_editing->partitionCards(dimension, request.cardIds);
}

void SessionCoordinator::runSubdividePartition(const QString &groupId, PartitionDimension dimension)
{
    assertGuiThread();
    if (!m_editGate->orderChangeAvailability().isAvailable() || hasRenameOrOrganizeInFlight() || m_renameError
        || m_audit->applyResultSummary())
        return;
    m_editing->subdivideGroup(groupId, dimension);
}

} // namespace zelvo
