/*
 * Decides when a rename may start, opens and closes its input, and answers questions about a
 * card's file from the published snapshot. The menu requests ask the host first, open the
 * inspector and then call the matching begin method, which checks again that no task or proposal
 * exists and that the edit gate is open. Input, task, proposal and generation are shared state of
 * the part. `setSelf` must follow construction, because it gives the flows their owner.
 */
#include "kit/coordinator/renaming/renaming.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

// The table is generated from the same field list as the `Field` enum, so a field's enum value is
// its index here; both must keep the same order.
constexpr bool renamingFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// Space, gate and host are kept as references and must outlive this object; the destructor still
// reaches the clock through the space.
Renaming::Renaming(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_host(host)
{
    assertGuiThread();
}

Renaming::~Renaming()
{
    m_resolveFlow.cancel();
    m_recheckFlow.cancel();
    m_proposalFlow.cancel();
    m_chooseFlow.cancel();
    m_itemsFlow.cancel();
    // The pending debounce belongs to the space's clock, not to this object, so it has to be
    // cancelled explicitly.
    if (m_resolveTimer)
        m_space.services().clock->cancel(*m_resolveTimer);
}

void Renaming::setSelf(std::weak_ptr<Renaming> self)
{
    assertGuiThread();
    m_self = std::move(self);
    m_resolveFlow.setOwner(m_self);
    m_recheckFlow.setOwner(m_self);
    m_proposalFlow.setOwner(m_self);
    m_chooseFlow.setOwner(m_self);
    m_itemsFlow.setOwner(m_self);
}

bool Renaming::isObserved(Field field) { return renamingFieldObserved[int(field)]; }

QString Renaming::fieldName(Field field) { return fieldTableName(field); }

bool Renaming::canRenameCard(const QString &cardId) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    // Cards are searched one by one by id, and the file is then looked up through the card's
    // reference. The answer reflects the snapshot's recorded status and path, not a fresh look at
    // the disk.
    const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                   [&cardId](const CardRecord &c) { return c.id == cardId; });
    if (card == snapshot.cards.cend())
        return false;
    const auto ref = snapshot.refsById.constFind(card->fileRefId);
    if (ref == snapshot.refsById.cend())
        return false;
    const bool present = FileRefRecord::isOnDisk(ref->status);
    return present && !FileRefStore::isInTrash(ref->currentPath);
}

void Renaming::requestManualRename(const QString &cardId)
{
    assertGuiThread();
    if (!m_host.canBeginRename() || !canRenameCard(cardId))
        return;
    m_host.openInspector();
    beginManualRename(cardId);
}

bool Renaming::renameInputMayOpen() const
{
    return !m_renameTask && !m_renameProposal && m_gate.orderChangeAvailability().isAvailable();
}

void Renaming::beginManualRename(const QString &cardId)
{
    assertGuiThread();
    if (!renameInputMayOpen())
        return;
    // An earlier failure is cleared only once the new input is certain to open; a refused request
    // leaves it showing.
    setRenameError(std::nullopt);
    setRenameInput(RenameInput::manual(cardId));
}

void Renaming::requestTemplateRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!m_host.canBeginRename())
        return;
    m_host.openInspector();
    // An empty selection from the menu means the whole space, so it becomes none. Passed on as an
    // empty set, it would match no card when the items are built.
    beginTemplateRename(cardIds.isEmpty() ? std::nullopt : std::optional(cardIds));
}

void Renaming::beginTemplateRename(const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    if (!renameInputMayOpen())
        return;
    setRenameError(std::nullopt);
    setRenameInput(RenameInput::byTemplate(cardIds));
}

void Renaming::cancelRenameInput()
{
    assertGuiThread();
    // Without an open input nothing is touched, not even a running task.
    if (!m_renameInput)
        return;
    // A running task is left to finish; the moved generation drops what it finds.
    if (m_renameTask) {
        setRenameGeneration(m_renameGeneration + 1);
        // The task must be cleared as well, since `renameInputMayOpen` refuses while one is set.
        setRenameTask({});
    }
    setRenameInput(std::nullopt);
}

void Renaming::dismissRenameError()
{
    assertGuiThread();
    setRenameError(std::nullopt);
}

std::optional<QString> Renaming::fsPlanGateRejection() const
{
    assertGuiThread();
    // The archived state is tested first, so its message wins when the shared actions are busy
    // too.
    if (m_gate.isArchived())
        return CanvasFeedbackLocalization::groupRenameArchived();
    return m_host.sharedActionBusyReason();
}

std::optional<QString> Renaming::snapshotRefIdOf(const QString &cardId) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                   [&cardId](const CardRecord &c) { return c.id == cardId; });
    // Checking the reference here lets `currentName` dereference its lookup without testing it
    // again.
    if (card == snapshot.cards.cend() || !snapshot.refsById.contains(card->fileRefId))
        return std::nullopt;
    return card->fileRefId;
}

std::optional<QString> Renaming::currentName(const QString &cardId) const
{
    assertGuiThread();
    const std::optional<QString> refId = snapshotRefIdOf(cardId);
    if (!refId)
        return std::nullopt;
    const FileRefRecord &ref = *m_host.publishedSnapshot().refsById.constFind(*refId);
    if (!FileRefRecord::isOnDisk(ref.status))
        return std::nullopt;
    // Takes the part after the last slash: "/a/b/report.pdf" gives "report.pdf".
    return ref.currentPath.section(u'/', -1);
}

} // namespace zelvo
