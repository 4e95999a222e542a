#pragma once

// What the organize progress strip and the proposal review show, as pure functions of the organize state: titles,
// counts and notes, with no widget in sight.

#include "app/window/audit_dock_localization.h"
#include "kit/coordinator/organize/organize_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The progress strip of a running organize.
class OrganizeProgressPresentation final
{
public:
    OrganizeProgressPresentation() = delete;
    using Key = AuditDockLocalization::Key;

    /// "已暂停" while paused, else "分组中" in the grouping phase, else "解读中".
    static Key title(const OrganizeProgress &progress, bool paused);
    /// "pause.fill" while paused, else the star cluster that also heads the proposal.
    static QString titleSymbol(bool paused);
    /// "done/total" as stored, only while files are being understood (paused or not).
    static std::optional<QString> count(const OrganizeProgress &progress);
    /// How far the indicator is filled: `done` out of the larger of `total` and 1.
    static double fraction(const OrganizeProgress &progress);
};

/// The review of a pending grouping proposal.
class OrganizeProposalPresentation final
{
public:
    OrganizeProposalPresentation() = delete;
    using Key = AuditDockLocalization::Key;
    using Context = AuditDockLocalization::Context;

    /// The symbol of the proposal's header and of the strip's running title.
    static QString starSymbol() { return QStringLiteral("sparkles"); }

    /// What the proposal covers; decides the header and the subdivision forms of the notes.
    enum class Mode { WholeSpace, Subdivision, Partition };
    static Mode mode(const std::optional<SubdivideTarget> &subdivide, const std::optional<QSet<QString>> &partition);

    /// The distinct files of the group and of its direct children (not their children).
    static qint64 memberCount(const OrganizeProposal::Group &group, const QList<OrganizeProposal::Group> &groups);
    /// `memberCount` of every group, in one pass over the groups' files.
    static QList<qint64> memberCounts(const QList<OrganizeProposal::Group> &groups);

    /// The header: every group counts, nested ones too; a subdivision names the split group.
    static QString title(Mode mode, const QString &targetName, qint64 groupCount,
                         const Context &context = Context::current());
    /// The first line of a fallback proposal's note; none for a model proposal.
    static std::optional<Key> fallbackKey(const OrganizeProposal &proposal);
    /// The second line: "原因：…" with the stored error, only for a failed model call with an error and no quota panel.
    static std::optional<QString> fallbackReason(const OrganizeProposal &proposal, bool quotaPanelShown,
                                                 const Context &context = Context::current());
    /// "%lld 个留在原组" for a subdivision, "未分组 %lld 个（保留在原处）" otherwise; none without unsorted files.
    static std::optional<QString> unsortedNote(Mode mode, qint64 unsortedCount,
                                               const Context &context = Context::current());
    /// The groups accepting would dissolve, named when their names are known; none below one.
    static std::optional<QString> dissolveNote(Mode mode, qint64 count, const QStringList &names,
                                               const Context &context = Context::current());
    static std::optional<QString> truncatedNote(const std::optional<qint64> &truncated,
                                                const Context &context = Context::current());
    static std::optional<QString> multiCardNote(Mode mode, const std::optional<qint64> &skipped,
                                                const Context &context = Context::current());
};

} // namespace zelvo
