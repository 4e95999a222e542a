// File actions of commands: opening, revealing and previewing the files a command names, opening them with a dock
// application, and the cleaning of open targets right after a command is produced.

#include "kit/coordinator/command/command_controller.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/command_bar/command_feedback_localization.h"
#include "kit/command_bar/runnable_file.h"
#include "kit/coordinator/core/agent_dock_identity.h"
#include "kit/dock/app_dock_items.h"

#include <QUrl>

namespace zelvo {

namespace {

using FileActionKey = CommandFeedbackLocalization::Key;

/// The compare overlay shows at most this many files.
constexpr qint64 fileActionCompareMaximum = 6;

// Without arguments the text is looked up as it stands; with arguments, such as a file count, they
// are formatted into it.
QString fileActionText(FileActionKey key, const QList<KitTextArgument> &arguments = {})
{
    return arguments.isEmpty() ? CommandFeedbackLocalization::localized(key)
                               : CommandFeedbackLocalization::format(key, arguments);
}

QList<QUrl> fileActionUrls(const QList<FileRefRecord> &refs)
{
    QList<QUrl> urls;
    urls.reserve(refs.size());
    for (const FileRefRecord &ref : refs)
        urls.append(QUrl::fromLocalFile(ref.currentPath));
    return urls;
}

// The ids keep the order of the refs, so an outcome lists the files acted on in the order they
// were asked for.
QStringList fileActionIds(const QList<FileRefRecord> &refs)
{
    QStringList ids;
    ids.reserve(refs.size());
    for (const FileRefRecord &ref : refs)
        ids.append(ref.id);
    return ids;
}

} // namespace

// Resolves ids against the published snapshot, keeping their order. Ids the snapshot doesn't know
// and files marked missing or trashed are dropped silently, so the result may be shorter than the
// input or empty. Repeated ids stay repeated. The records are copies, so they don't depend on the
// snapshot afterwards.
QList<FileRefRecord> CommandController::actionableFileRefs(const QStringList &orderedFileRefIds) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QList<FileRefRecord> refs;
    for (const QString &id : orderedFileRefIds) {
        const auto ref = snapshot.refsById.constFind(id);
        if (ref == snapshot.refsById.cend())
            continue;
        if (ref->status == FileRefRecord::Status::Missing || ref->status == FileRefRecord::Status::Trashed)
            continue;
        refs.append(*ref);
    }
    return refs;
}

// Filters the ids first, so the counts in the messages and the ids in the outcome cover only the
// files acted on: three ids with one trashed report two. When none is left, the system isn't
// called and the outcome carries a message without ids.
FileActionOutcome CommandController::performFileAction(FileActionVerb verb, const QStringList &orderedFileRefIds)
{
    assertGuiThread();
    const QList<FileRefRecord> refs = actionableFileRefs(orderedFileRefIds);
    switch (verb) {
    case FileActionVerb::Preview:
        // An empty list is passed on too, because the preview has its own message for it.
        return presentFileActionPreview(refs);
    case FileActionVerb::Reveal:
        if (refs.isEmpty())
            return {fileActionText(FileActionKey::NoFilesToReveal), {}};
        m_host.systemFileActions().reveal(fileActionUrls(refs));
        return {fileActionText(FileActionKey::RevealedFiles, {qint64(refs.size())}), fileActionIds(refs)};
    // Open leaves the switch and is handled below it, so the function ends in a return.
    case FileActionVerb::Open:
        break;
    }
    if (refs.isEmpty())
        return {fileActionText(FileActionKey::NoFilesToOpen), {}};
    m_host.systemFileActions().open(fileActionUrls(refs));
    return {fileActionText(FileActionKey::OpenedFiles, {qint64(refs.size())}), fileActionIds(refs)};
}

// Two or more files go to the compare overlay; a single file is previewed through its card, which
// has more ways to be refused. Every refusal returns a message with no ids.
FileActionOutcome CommandController::presentFileActionPreview(const QList<FileRefRecord> &orderedFileRefs)
{
    assertGuiThread();
    const qint64 count = orderedFileRefs.size();
    if (count == 0)
        return {fileActionText(FileActionKey::NoFilesToPreview), {}};
    if (count >= 2) {
        // The minimum also keeps first() within the list's length. With eight files, six are
        // shown, the text gets 8 and 6, and the outcome names only those six.
        const QList<FileRefRecord> shown = orderedFileRefs.first(qMin(count, fileActionCompareMaximum));
        m_host.showCompareFiles(shown);
        if (count <= fileActionCompareMaximum)
            return {fileActionText(FileActionKey::PreviewedSideBySide, {count}), fileActionIds(shown)};
        return {fileActionText(FileActionKey::PreviewTruncated, {count, fileActionCompareMaximum}), fileActionIds(shown)};
    }
    const FileRefRecord &ref = orderedFileRefs.first();
    // Only the single-file preview is held back by a docked audit; the compare branch has already
    // returned.
    if (m_host.isAuditDocked())
        return {fileActionText(FileActionKey::PreviewBlockedByReview), {}};
    const QList<CardRecord> &cards = m_host.publishedSnapshot().cards;
    // The first card that refers to the file is used. A file without a card has nothing to
    // preview, even though its ref is known.
    const auto card = std::find_if(cards.cbegin(), cards.cend(),
                                   [&](const CardRecord &each) { return each.fileRefId == ref.id; });
    if (card == cards.cend())
        return {fileActionText(FileActionKey::NoFilesToPreview), {}};
    if (m_host.collapsedHiddenCardIdsOutsideStackBrowse().contains(card->id)) {
        // An archived space cannot expand the group: the file opens in the separate preview panel instead.
        if (!m_host.isArchived())
            return {fileActionText(FileActionKey::PreviewHiddenInCollapsedGroup), {}};
        m_host.previewFile(QUrl::fromLocalFile(ref.currentPath));
        return {fileActionText(FileActionKey::PreviewedOne, {qint64(1)}), {ref.id}};
    }
    if (m_host.previewCardInIsland(card->id))
        return {fileActionText(FileActionKey::PreviewedOne, {qint64(1)}), {ref.id}};
    return {fileActionText(FileActionKey::PreviewUnavailable), {}};
}

// Returns the feedback text, or none when the application isn't found, no file is actionable, or
// the system reports that opening failed. The caller can't tell these cases apart from the result.
std::optional<QString> CommandController::performAppDockOpen(const QString &bundleIdentifier,
                                                             const std::optional<QString> &lastKnownPath,
                                                             const QStringList &orderedFileRefIds)
{
    assertGuiThread();
    const AppDockSystemPerforming &system = m_host.appDockSystem();
    // Found as the dock finds it: an agent application also by the other names it is installed under.
    const std::optional<AppDockResolvedApplication> application =
        findDockApplication(system, bundleIdentifier, lastKnownPath);
    if (!application)
        return std::nullopt;
    const QList<FileRefRecord> refs = actionableFileRefs(orderedFileRefIds);
    if (refs.isEmpty())
        return std::nullopt;
    if (!system.open(fileActionUrls(refs), application->applicationURL))
        return std::nullopt;
    return fileActionText(FileActionKey::OpenedFiles, {qint64(refs.size())});
}

// Only an open action is changed; any other result passes through untouched. The target list may
// end up empty.
Produced CommandController::filteringUnactionableOpenTargets(Produced produced) const
{
    auto *action = std::get_if<ImperativeAction>(&produced.result.value);
    // The check on action comes first because its value can't be reached through a null pointer.
    auto *files = action ? std::get_if<ImperativeAction::FileAction>(&action->value) : nullptr;
    if (files && files->action == FileActionVerb::Open)
        files->orderedFileRefIds = fileActionIds(actionableFileRefs(files->orderedFileRefIds));
    return produced;
}

// An id the snapshot doesn't know gives false. The file's status isn't looked at, only its current
// path. Menu routing uses this to decide whether an open must be confirmed first.
bool CommandController::opensRunnableFile(const QString &fileRefId) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const auto ref = snapshot.refsById.constFind(fileRefId);
    return ref != snapshot.refsById.cend() && fileOpenRunsCode(ref->currentPath);
}

} // namespace zelvo
