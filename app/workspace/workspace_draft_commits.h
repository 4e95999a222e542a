#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class WorkspaceEditorDraft;

/// The rules by which the settings panel stores the name and description of its draft. A value: the panel hands a
/// copy to each commit, so that a commit still running when the panel goes away finishes on the draft alone.
struct WorkspaceDraftCommits
{
    std::shared_ptr<WorkspaceEditorDraft> draft;
    /// The stored name and description the panel was built from.
    QString initialName;
    std::optional<QString> initialDescription;
    bool canEdit = true;
    std::function<QCoro::Task<bool>(const QString &)> onCommitName;
    std::function<QCoro::Task<bool>(const std::optional<QString> &)> onCommitDescription;

    /// Stores the trimmed name unless it is the stored one; refuses a blank name, a panel that may not edit, and a
    /// draft based on another name than the one stored. Answers whether nothing is left to store.
    QCoro::Task<bool> commitName() const;
    /// Stores the description as typed ("" as none) unless it is the stored one, under the same refusals.
    QCoro::Task<bool> commitDescription() const;
    /// Commits both (the second also when the first failed); answers whether the panel may close. A failure leaves
    /// the draft marked failed.
    QCoro::Task<bool> commitForClose() const;
    /// Takes the stored texts back into the draft; the failure mark stays for the next presentation to clear.
    void discard() const;
};

} // namespace zelvo
