#pragma once

// The organize run's values: its phase and progress, and what a run and then its proposal cover.

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/skills/organize_proposal.h"

#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

enum class OrganizePhase {
    /// The files of the scope are being understood one by one.
    Understanding,
    /// The grouping request runs.
    Organizing,
};

struct OrganizeProgress
{
    OrganizePhase phase = OrganizePhase::Understanding;
    /// Files already handled.
    qint64 done = 0;
    qint64 total = 0;
    /// The name of the file being understood; empty when there is none.
    QString current;
    friend bool operator==(const OrganizeProgress &, const OrganizeProgress &) = default;
};

/// The group a run splits.
struct SubdivideTarget
{
    QString groupId;
    /// The group's name when the run started; empty when no group of that id was on the canvas.
    QString groupName;
    /// The user's wording.
    std::optional<QString> instruction;
    friend bool operator==(const SubdivideTarget &, const SubdivideTarget &) = default;
};

/// Chosen cards a run groups.
struct OrganizeCardsTarget
{
    QSet<QString> cardIds;
    std::optional<QString> instruction;
    friend bool operator==(const OrganizeCardsTarget &, const OrganizeCardsTarget &) = default;
};

/// What a run covers; none stands for the whole space.
using OrganizeScopeTarget = std::variant<SubdivideTarget, OrganizeCardsTarget>;

using OptOrganizeProgress = std::optional<OrganizeProgress>;
using OptOrganizeProposal = std::optional<OrganizeProposal>;
using OptOrganizeScopeTarget = std::optional<OrganizeScopeTarget>;
using OptQuotaRecoveryReason = std::optional<BuiltinQuotaRecoveryReason>;
using OptCount = std::optional<qint64>;

} // namespace zelvo
