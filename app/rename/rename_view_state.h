#pragma once

// What the inspector's rename pages show, as plain values, and what they ask of the space. The pages render these
// values only; `RenameViewSource` fills them from the space's renaming and `RenameViewActions` carries their
// requests back, so a page can be shown over any state.

#include "kit/base/canonical_language.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/skills/rename_item.h"
#include "kit/skills/rename_proposal.h"
#include "kit/skills/rename_resolver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

class SpaceParts;

/// The review of a rename proposal.
struct RenameProposalViewState
{
    /// None: the page shows nothing.
    std::optional<RenameProposal> proposal;
    /// Where each entry's file lands, by file reference id; empty until the first resolution.
    QHash<QString, RenameResolver::Resolved> resolved;
    /// Renames that failed when the proposal was last applied.
    qint64 applyFailedCount = 0;
    /// The space's edit gate: applying waits while it is shut.
    ActionAvailability gate = ActionAvailability::available();
    friend bool operator==(const RenameProposalViewState &, const RenameProposalViewState &) = default;
};

/// The name field of one card.
struct RenameManualViewState
{
    QString cardId;
    /// The file's current name with its extension; none when it cannot be renamed.
    std::optional<QString> currentName;
    /// The file is being checked again before its name is taken.
    bool recheckInFlight = false;
    friend bool operator==(const RenameManualViewState &, const RenameManualViewState &) = default;
};

/// The template of several cards.
struct RenameTemplateViewState
{
    /// None: every file of the space.
    std::optional<QSet<QString>> cardIds;
    /// The files the template renames, in the space's order.
    QList<RenameItem> items;
    /// The space's content language, for the placeholders that name types.
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    friend bool operator==(const RenameTemplateViewState &, const RenameTemplateViewState &) = default;
};

/// The requests of the rename pages. An empty action is not offered by the space: the page's control does nothing.
/// `acceptProposal` and `runTemplate` are the space's applying of a proposal and its template rename.
struct RenameViewActions
{
    std::function<void(const QString &fileRefId, const QString &name)> updateEntry;
    std::function<void()> cancelProposal;
    std::function<void()> acceptProposal;
    std::function<void(const QString &cardId, const QString &name)> runManual;
    std::function<void(const QString &templateText, const std::optional<QSet<QString>> &cardIds)> runTemplate;
    std::function<void()> cancelInput;
    std::function<void()> dismissError;

    /// What the space's renaming offers now.
    static RenameViewActions of(const SpaceParts &space);
};

/// The rules the rename pages show, free of widgets.
namespace RenameViewRules {

/// One row of the template's preview: the current name and the one the template gives (or the skip marker).
using PreviewRow = std::pair<QString, QString>;

/// The note under an entry: none while its file has no resolution or lands as written; the skip note for a name
/// that cannot be used; else the name it lands under, saying when a taken name was avoided.
std::optional<QString> landingNote(const RenameProposal::RenameEntry &entry,
                                   const QHash<QString, RenameResolver::Resolved> &resolved);
/// "全部应用" is offered: the proposal has entries and the edit gate is open.
bool applyEnabled(const RenameProposalViewState &state);
/// The help text of "全部应用": the gate's reason while it is shut.
QString applyHelp(const RenameProposalViewState &state);
/// "重命名" is offered: the name is not blank (spaces and tabs) and no re-check runs.
bool manualRenameEnabled(const QString &name, bool recheckInFlight);
/// The first three files under the template, counting from 1.
QList<PreviewRow> templatePreview(const QString &templateText, const RenameTemplateViewState &state);
/// The template a new template page starts with.
QString initialTemplate();
/// The insertion chips in order: the token and its help text.
QList<std::pair<QString, QString>> chips();

} // namespace RenameViewRules

/// Fills the page states from the space as it is now. Reads only what the space has published: no disk, no
/// database.
namespace RenameViewSource {

RenameProposalViewState proposal(const SpaceParts &space);
RenameManualViewState manual(const SpaceParts &space, const QString &cardId);
RenameTemplateViewState templated(const SpaceParts &space, const std::optional<QSet<QString>> &cardIds);

} // namespace RenameViewSource

} // namespace zelvo
