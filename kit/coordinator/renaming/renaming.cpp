#include "kit/coordinator/renaming/renaming.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/fileref/file_ref_store.h"

#include <algorithm>

namespace zelvo {

namespace {

constexpr bool renamingFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
};

} // namespace

Renaming::Renaming(const EditGate &gate, Host &host, QObject *parent) : QObject(parent), m_gate(gate), m_host(host)
{
    assertGuiThread();
}

Renaming::~Renaming() = default;

bool Renaming::isObserved(Field field) { return renamingFieldObserved[int(field)]; }

QString Renaming::fieldName(Field field) { return fieldTableName(field); }

bool Renaming::canRenameCard(const QString &cardId) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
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

bool Renaming::renameInputMayOpen() const { return m_gate.orderChangeAvailability().isAvailable(); }

void Renaming::beginManualRename(const QString &cardId)
{
    assertGuiThread();
    if (!renameInputMayOpen())
        return;
    setRenameError(std::nullopt);
    setRenameInput(RenameInput::manual(cardId));
}

void Renaming::requestTemplateRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!m_host.canBeginRename())
        return;
    m_host.openInspector();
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
    setRenameInput(std::nullopt);
}

void Renaming::dismissRenameError()
{
    assertGuiThread();
    setRenameError(std::nullopt);
}

} // namespace zelvo
