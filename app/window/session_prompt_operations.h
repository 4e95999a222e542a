#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// What the prompts of an open space ask of it: the confirm and cancel operations of each pending request. The
/// window forwards them to the space's coordinator; tests record them.
class SessionPromptOperations
{
public:
    virtual ~SessionPromptOperations() = default;

    virtual void cancelGroupEdit() = 0;
    /// `name` is trimmed and never blank.
    virtual void commitGroupRename(const QString &groupId, const QString &name) = 0;
    /// Takes the pending AI name suggestion, if any, and marks it used.
    virtual std::optional<QString> consumeGroupRenameSuggestion() = 0;
    virtual void confirmPendingTrash() = 0;
    virtual void cancelPendingTrash() = 0;
    virtual void confirmPendingGroupDissolve() = 0;
    virtual void cancelPendingGroupDissolve() = 0;
    virtual void confirmPendingGroupRemove() = 0;
    virtual void cancelPendingGroupRemove() = 0;
    virtual void confirmPendingAppDockOpen() = 0;
    virtual void cancelPendingAppDockOpen() = 0;
};

} // namespace zelvo
