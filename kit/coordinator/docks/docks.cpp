/*
 * Opens, closes and toggles the inspector by writing one stored flag, which holds what the user
 * wants. Whether the audit dock holds the space is asked of the host on each call and not stored
 * here, so the inspector shows again by itself when the audit lets go and the flag is still set.
 */
#include "kit/coordinator/docks/docks.h"

#include "kit/coordinator/core/flow_gates.h"

namespace zelvo {

namespace {

constexpr bool docksFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
};

} // namespace

Docks::Docks(Host &host, QObject *parent) : QObject(parent), m_host(host) { assertGuiThread(); }

Docks::~Docks() = default;

bool Docks::isObserved(Field field) { return docksFieldObserved[int(field)]; }

QString Docks::fieldName(Field field) { return fieldTableName(field); }

void Docks::openInspector()
{
    assertGuiThread();
    setInspectorOpen(true);
}

void Docks::closeInspector()
{
    assertGuiThread();
    m_host.giveUpSelectionMoveSetup();
    m_host.giveUpRename();
    setInspectorOpen(false);
    m_host.closePreviewIsland();
}

void Docks::toggleInspector()
{
    assertGuiThread();
    // Checked first because the flag may be true while the inspector is hidden; a toggle would
    // then flip something the user can't see.
    if (m_host.isAuditDocked())
        return;
    if (m_inspectorOpen)
        closeInspector();
    else
        setInspectorOpen(true);
}

bool Docks::effectiveInspectorOpen() const { return m_inspectorOpen && !m_host.isAuditDocked(); }

bool Docks::canToggleDocks() const { return !m_host.isAuditDocked(); }

std::optional<QString> Docks::inspectorToggleDisabledReason() const
{
    return canToggleDocks() ? std::nullopt : std::optional(FlowGates::auditDockedBusyReason());
}

void Docks::reportInspectorReviewFooterOnScreen(bool onScreen) { setInspectorReviewFooterOnScreen(onScreen); }

} // namespace zelvo
