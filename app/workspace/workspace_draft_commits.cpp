/*
 * Stores a draft's name and description through asynchronous callbacks and records the outcome in
 * the shared draft. A commit compares the text with the draft's base, ends early when they agree,
 * and moves the base only after the store has succeeded. commitForClose() runs the two one after
 * the other.
 */
#include "app/workspace/workspace_draft_commits.h"

#include "app/window/space_editor_draft.h"

namespace zelvo {

QCoro::Task<bool> WorkspaceDraftCommits::commitName() const
{
    Q_ASSERT(draft && onCommitName);
    // Copies: the panel that asked may be gone when the store answers.
    const std::shared_ptr<WorkspaceEditorDraft> target = draft;
    const auto store = onCommitName;
    const QString trimmed = target->name().trimmed();
    if (trimmed == target->baseName())
        co_return true;
    if (!canEdit || trimmed.isEmpty() || initialName != target->baseName()) {
        target->setSaveFailed(true);
        co_return false;
    }
    QCoro::Task<bool> storing = store(trimmed);
    const bool stored = co_await storing;
    target->setSaveFailed(!stored);
    if (!stored)
        co_return false;
    // The field keeps the text as typed.
    target->setBase(trimmed, target->baseDescription());
    co_return true;
}

QCoro::Task<bool> WorkspaceDraftCommits::commitDescription() const
{
    Q_ASSERT(draft && onCommitDescription);
    const std::shared_ptr<WorkspaceEditorDraft> target = draft;
    const auto store = onCommitDescription;
    const std::optional<QString> candidate =
        target->description().isEmpty() ? std::nullopt : std::optional<QString>(target->description());
    if (candidate == target->baseDescription())
        co_return true;
    if (!canEdit || initialDescription != target->baseDescription()) {
        target->setSaveFailed(true);
        co_return false;
    }
    QCoro::Task<bool> storing = store(candidate);
    const bool stored = co_await storing;
    target->setSaveFailed(!stored);
    if (!stored)
        co_return false;
    target->setBase(target->baseName(), candidate);
    co_return true;
}

QCoro::Task<bool> WorkspaceDraftCommits::commitForClose() const
{
    // The caller's value may be a temporary that ends while this coroutine waits; the copy lives
    // in the coroutine.
    const WorkspaceDraftCommits self = *this;
    QCoro::Task<bool> naming = self.commitName();
    const bool named = co_await naming;
    QCoro::Task<bool> describing = self.commitDescription();
    const bool described = co_await describing;
    // A description that succeeds clears the mark that a failed name has set, so the mark is set
    // again from both results.
    self.draft->setSaveFailed(!(named && described));
    co_return named && described;
}

void WorkspaceDraftCommits::discard() const
{
    Q_ASSERT(draft);
    draft->setName(initialName);
    draft->setDescription(initialDescription.value_or(QString()));
    draft->setBase(initialName, initialDescription);
}

} // namespace zelvo
