#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

// The values through which the coordinator publishes the audit dock, the outcome of the last file operation and the
// right-side dock.

/// The last file operation, which the revert of the last move acts on.
struct FileMoveOutcome
{
    enum class Operation { Move, Copy, Trash };

    QString planId;
    int count = 0;
    Operation operation = Operation::Move;
    int failed = 0;

    friend bool operator==(const FileMoveOutcome &, const FileMoveOutcome &) = default;
};

/// The counts of the result page after a plan was applied.
struct ApplyResultSummary
{
    int done = 0;
    int failed = 0;
    int notExecuted = 0;
    friend bool operator==(const ApplyResultSummary &, const ApplyResultSummary &) = default;
};

/// One plan item that failed: the file's display name and the reason text.
struct ApplyFailure
{
    QString id;
    QString name;
    QString reason;
    friend bool operator==(const ApplyFailure &, const ApplyFailure &) = default;
};

/// One plan item that completed.
struct ApplyCompletion
{
    QString id;
    QString name;
    QString fromPath;
    QString toPath;
    friend bool operator==(const ApplyCompletion &, const ApplyCompletion &) = default;
};

/// A pending request to move files to a folder, reviewed by the preflight before anything is applied. `groupId` is
/// present when the request moves the members of one group.
struct DirectoryMoveRequest
{
    QSet<QString> cardIds;
    QString directory;
    std::optional<QString> groupId;
    friend bool operator==(const DirectoryMoveRequest &, const DirectoryMoveRequest &) = default;
};

enum class AuditPage { Plan, Preflight, Result };

enum class RightDock { None, Outline, History };

/// "none", "outline", "history".
QString rightDockRawValue(RightDock dock);
/// Exactly the three raw values (letter case counts); anything else gives nothing.
std::optional<RightDock> rightDockFromRawValue(QStringView text);

/// The rules that derive the audit dock's page and the right dock from the coordinator's fields. Pure; the
/// coordinator reads its fields and calls them.
class AuditDockRules final
{
public:
    AuditDockRules() = delete;

    /// The result page while a summary is present, else the preflight page while a draft is present or loading,
    /// else the plan page.
    static AuditPage auditPage(bool hasApplyResultSummary, bool hasPreflightDraft, bool preflightLoading);

    /// The audit dock is docked during an audit session without an open selection move, or while an organize run
    /// shows its progress or its proposal.
    static bool isAuditDocked(bool auditSessionActive, bool hasSelectionMove, bool hasOrganizeProgress,
                              bool hasOrganizeProposal);

    /// No right dock while the audit dock is docked; otherwise the stored one.
    static RightDock effectiveRightDock(bool auditDocked, RightDock rightDock);

    struct Reconciled
    {
        RightDock rightDock = RightDock::None;
        bool wasAuditDocked = false;
        friend bool operator==(const Reconciled &, const Reconciled &) = default;
    };
    /// Run after every assignment of `auditSessionActive`, equal or not: a right dock that was open when the audit
    /// dock appeared is closed when the audit dock goes away.
    static Reconciled reconcileRightDock(bool auditDockedNow, bool wasAuditDocked, RightDock rightDock);
};

} // namespace zelvo
