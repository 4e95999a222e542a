/*
 * Connects the rename pages with a space in both directions without the pages touching it.
 * RenameViewSource copies what the space's renaming, edit gate and audit report into plain state
 * values, and RenameViewRules derives notes, button states and preview rows from such values
 * alone. RenameViewActions::of makes the callbacks that carry requests back, looking the space up
 * again at each call. The states are snapshots: a change in the space shows only after a state is
 * taken again.
 */
#include "app/rename/rename_view_state.h"

#include "app/details/details_localization.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/space_parts.h"
#include "kit/skills/template_rename_skill.h"


namespace zelvo {

namespace {

// An empty name is blank too, as the loop never runs. Other white space, such as the full-width
// space U+3000, counts as a character of the name.
bool renameViewIsBlank(const QString &name)
{
    // Spaces and tabs only: a line break is a character of the name.
    for (const QChar c : name) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> RenameViewRules::landingNote(const RenameProposal::RenameEntry &entry,
                                                    const QHash<QString, RenameResolver::Resolved> &resolved)
{
    // An entry without a resolution gets no note rather than a warning: its landing name is simply
    // not known yet.
    const auto found = resolved.constFind(entry.fileRefId);
    if (found == resolved.constEnd())
        return std::nullopt;
    // Any alternative other than WillLand means that the name cannot be used. The pointer leads
    // into `resolved` and holds only while that hash is unchanged.
    const auto *lands = std::get_if<RenameResolver::WillLand>(&*found);
    if (!lands)
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "↳ 名字无效，跳过"));
    // Tested before the collision flag, so a name that lands exactly as written stays without a
    // note whatever the flag says. If "report" lands as "report.pdf", the note gives that name;
    // with avoidedCollision set, the wording also tells of the collision.
    if (lands->finalName == entry.newName)
        return std::nullopt;
    using Key = InspectorLocalization::Key;
    return InspectorLocalization::text(lands->avoidedCollision ? Key::CollisionAvoidingLandingName : Key::LandingName,
                                       {lands->finalName});
}

// The proposal is tested first because the next test dereferences it. Resolutions play no part: a
// proposal whose entries all carry the skip note can still be applied.
bool RenameViewRules::applyEnabled(const RenameProposalViewState &state)
{
    return state.proposal && !state.proposal->entries.isEmpty() && state.gate.isAvailable();
}

// Depends on the gate alone, so a button that is off because the proposal has no entries still
// shows the plain label.
QString RenameViewRules::applyHelp(const RenameProposalViewState &state)
{
    return state.gate.reason().value_or(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "全部应用")));
}

bool RenameViewRules::manualRenameEnabled(const QString &name, bool recheckInFlight)
{
    return !renameViewIsBlank(name) && !recheckInFlight;
}

QList<RenameViewRules::PreviewRow> RenameViewRules::templatePreview(const QString &templateText,
                                                                    const RenameTemplateViewState &state)
{
    QList<PreviewRow> rows;
    // The type is spelled out because std::min needs both arguments alike and the literal 3 is an
    // int.
    const qsizetype count = std::min<qsizetype>(state.items.size(), 3);
    for (qsizetype i = 0; i < count; ++i) {
        const RenameItem &item = state.items.at(i);
        // The index passed is zero-based and advances over skipped files too: with five items the
        // calls get 0, 1 and 2, even if item 1 yields no name. Such a file keeps its row and shows
        // the skip marker, so rows stay aligned with the items.
        const std::optional<QString> name = TemplateRenameSkill::previewName(templateText, item, i, state.anchor);
        rows.append({item.currentName,
                     name.value_or(InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "（跳过：缺占位符值）")))});
    }
    return rows;
}

// Uses only tokens that chips() also offers.
QString RenameViewRules::initialTemplate()
{
    return QStringLiteral("{name}_{n:03}");
}

// The token serves as the chip's label, as the text it appends and as the key for finding the
// chip, so it must be written exactly as the template expects it. The help is looked up on each
// call, not stored.
QList<std::pair<QString, QString>> RenameViewRules::chips()
{
    const auto help = [](const char *source) { return InspectorLocalization::phrase(source); };
    return {
        {QStringLiteral("{name}"), help(QT_TRANSLATE_NOOP("Kit", "原文件名"))},
        {QStringLiteral("{ext}"), help(QT_TRANSLATE_NOOP("Kit", "扩展名"))},
        {QStringLiteral("{n}"), help(QT_TRANSLATE_NOOP("Kit", "序号"))},
        {QStringLiteral("{n:03}"), help(QT_TRANSLATE_NOOP("Kit", "补零序号（001、002…），位数可改，如 {n:04}"))},
        {QStringLiteral("{date}"), help(QT_TRANSLATE_NOOP("Kit", "修改日期，如 2026-07-10；无法读取时为空"))},
        {QStringLiteral("{type}"), help(QT_TRANSLATE_NOOP("Kit", "文件类型（图片/文档/视频…）"))},
        {QStringLiteral("{topic}"), help(QT_TRANSLATE_NOOP("Kit", "AI 识别的主题；缺值的文件会跳过"))},
        {QStringLiteral("{purpose}"), help(QT_TRANSLATE_NOOP("Kit", "AI 识别的用途；缺值的文件会跳过"))},
    };
}

// Fills every action, so a page's test for an empty one passes here. Once the space is gone, the
// test inside each action turns the call into a no-op instead.
RenameViewActions RenameViewActions::of(const SpaceParts &space)
{
    Q_ASSERT(space);
    RenameViewActions actions;
    // Each action holds the space weakly: a page may outlive the space it was made for by a turn.
    const std::weak_ptr<SessionCoordinator> weak = space.coordinator();
    // Locks anew on each call; an expired coordinator gives SpaceParts built from a null pointer,
    // which the actions test as false.
    const auto parts = [weak]() -> SpaceParts { return SpaceParts(weak.lock()); };
    actions.updateEntry = [parts](const QString &fileRefId, const QString &name) {
        if (const SpaceParts space = parts())
            space.renaming().updateRenameEntry(fileRefId, name);
    };
    actions.cancelProposal = [parts] {
        // Also stops a model's run that is still making the proposal.
        if (const SpaceParts space = parts())
            space.renaming().cancelRenameProposal();
    };
    actions.acceptProposal = [parts] {
        // The plan runs on the space's apply runner; the task finishes on its own and its outcome shows in the
        // space's renaming (a kept proposal and a hint when renames failed).
        if (const SpaceParts space = parts())
            (void)space.renaming().acceptRenameProposal();
    };
    actions.runTemplate = [parts](const QString &templateText, const std::optional<QSet<QString>> &cardIds) {
        if (const SpaceParts space = parts())
            space.renaming().runTemplateRename(templateText, cardIds);
    };
    actions.runManual = [parts](const QString &cardId, const QString &name) {
        if (const SpaceParts space = parts())
            space.renaming().runManualRename(cardId, name);
    };
    actions.cancelInput = [parts] {
        if (const SpaceParts space = parts())
            space.renaming().cancelRenameInput();
    };
    actions.dismissError = [parts] {
        if (const SpaceParts space = parts())
            space.renaming().dismissRenameError();
    };
    return actions;
}

// Takes the proposal and its resolutions in one go, since landingNote matches them by file
// reference id. Without a proposal the other fields are still filled, and applyEnabled answers
// false.
RenameProposalViewState RenameViewSource::proposal(const SpaceParts &space)
{
    Q_ASSERT(space);
    const Renaming &renaming = space.renaming();
    RenameProposalViewState state;
    state.proposal = renaming.renameProposal();
    state.resolved = renaming.renameResolved();
    state.applyFailedCount = renaming.renameApplyFailedCount();
    state.gate = space.editGate().orderChangeAvailability();
    return state;
}

RenameManualViewState RenameViewSource::manual(const SpaceParts &space, const QString &cardId)
{
    Q_ASSERT(space);
    const Renaming &renaming = space.renaming();
    // Filled by position: the values must follow the order in which RenameManualViewState declares
    // its fields.
    return RenameManualViewState{cardId, renaming.currentName(cardId), renaming.isRenameRecheckInFlight()};
}

RenameTemplateViewState RenameViewSource::templated(const SpaceParts &space,
                                                    const std::optional<QSet<QString>> &cardIds)
{
    // `cardIds` is only passed along and does not filter the items here; the page hands it back
    // when the template runs.
    Q_ASSERT(space);
    // The items the space read for its template input on a worker (understanding included); the input's scope is
    // the page's.
    return RenameTemplateViewState{cardIds, space.renaming().renameInputItems(), space.audit().queryAnchor()};
}

} // namespace zelvo
