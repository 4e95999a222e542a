/*
 * Turns organize progress and a pending proposal into the titles, counts and notes the widgets
 * show. The functions keep no state between calls: the caller passes in the progress or proposal
 * data and, where text is formatted, a localization context. The mode is worked out first, because
 * the header and several notes choose their wording by it. An empty optional means that the line
 * is not shown at all.
 */
#include "app/organize/organize_view_rules.h"

#include "kit/ai_providers/client/reporting_provider.h"

#include <QHash>
#include <QSet>

namespace zelvo {

// The progress strip ------------------------------------------------------------------------------------------------

OrganizeProgressPresentation::Key OrganizeProgressPresentation::title(const OrganizeProgress &progress, bool paused)
{
    // Paused wins over the phase, so a paused run has the same title in both phases.
    if (paused)
        return Key::ProgressPaused;
    return progress.phase == OrganizePhase::Organizing ? Key::ProgressClassifying : Key::ProgressUnderstanding;
}

QString OrganizeProgressPresentation::titleSymbol(bool paused)
{
    return paused ? QStringLiteral("pause.fill") : OrganizeProposalPresentation::starSymbol();
}

std::optional<QString> OrganizeProgressPresentation::count(const OrganizeProgress &progress)
{
    if (progress.phase != OrganizePhase::Understanding)
        return std::nullopt;
    // The stored numbers are joined unclamped: 3 done of 12 gives "3/12", and a total of zero
    // still gives "0/0".
    return QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
}

double OrganizeProgressPresentation::fraction(const OrganizeProgress &progress)
{
    // Raising the total to at least 1 avoids dividing by zero: 0 of 0 gives 0.0, 3 of 12 gives
    // 0.25. The clamp covers a done count above the total, so 5 of 4 gives 1.0.
    const double total = std::max<double>(double(progress.total), 1.0);
    return std::clamp(double(progress.done) / total, 0.0, 1.0);
}

// The proposal ------------------------------------------------------------------------------------------------------

OrganizeProposalPresentation::Mode OrganizeProposalPresentation::mode(const std::optional<SubdivideTarget> &subdivide,
                                                                      const std::optional<QSet<QString>> &partition)
{
    // The partition is tested first and wins when both are set. The test is for presence, so a
    // partition holding an empty set still selects this mode.
    if (partition)
        return Mode::Partition;
    return subdivide ? Mode::Subdivision : Mode::WholeSpace;
}

qint64 OrganizeProposalPresentation::memberCount(const OrganizeProposal::Group &group,
                                                 const QList<OrganizeProposal::Group> &groups)
{
    // A set counts a file once even if the group and a child both hold it: files a and b plus a
    // child with b and c give 3. A group without a parent never matches, as an empty optional is
    // unequal to any id.
    QSet<QString> members(group.fileRefIds.cbegin(), group.fileRefIds.cend());
    for (const OrganizeProposal::Group &child : groups) {
        if (child.parentId == group.id) {
            for (const QString &ref : child.fileRefIds)
                members.insert(ref);
        }
    }
    return members.size();
}

// Gives the same numbers as calling memberCount for each group, but indexes the children by parent
// first instead of scanning the whole list per group. The result runs parallel to the input: entry
// i belongs to group i.
QList<qint64> OrganizeProposalPresentation::memberCounts(const QList<OrganizeProposal::Group> &groups)
{
    // Holds positions in `groups` rather than copies of the groups, so it is valid only while that
    // list stays unchanged.
    QHash<QString, QList<qsizetype>> children;
    for (qsizetype index = 0; index < groups.size(); ++index) {
        if (const std::optional<QString> &parent = groups.at(index).parentId)
            children[*parent].append(index);
    }
    QList<qint64> counts;
    counts.reserve(groups.size());
    for (const OrganizeProposal::Group &group : groups) {
        const auto found = children.constFind(group.id);
        if (found == children.cend()) {
            // A group without children still goes through a set, so a file listed twice in it
            // counts once, as in memberCount.
            counts.append(QSet<QString>(group.fileRefIds.cbegin(), group.fileRefIds.cend()).size());
            continue;
        }
        QSet<QString> members(group.fileRefIds.cbegin(), group.fileRefIds.cend());
        for (const qsizetype child : *found) {
            for (const QString &ref : groups.at(child).fileRefIds)
                members.insert(ref);
        }
        counts.append(members.size());
    }
    return counts;
}

QString OrganizeProposalPresentation::title(Mode mode, const QString &targetName, qint64 groupCount,
                                            const Context &context)
{
    switch (mode) {
    case Mode::Partition:
        return AuditDockLocalization::format(Key::ProposalPartitionTitle, {groupCount}, context);
    case Mode::Subdivision:
        return AuditDockLocalization::format(Key::ProposalSubdivisionTitle, {targetName, groupCount}, context);
    case Mode::WholeSpace:
        // Leaves the switch for the general title below, which also gives the function a return
        // value on every path.
        break;
    }
    return AuditDockLocalization::format(Key::ProposalTitle, {groupCount}, context);
}

std::optional<OrganizeProposalPresentation::Key>
OrganizeProposalPresentation::fallbackKey(const OrganizeProposal &proposal)
{
    const std::optional<OrganizeProposal::FallbackReason> reason = proposal.fallbackReason();
    if (!reason)
        return std::nullopt;
    switch (*reason) {
    case OrganizeProposal::FallbackReason::ProviderNotConfigured:
        return Key::ProposalFallbackNotConfigured;
    case OrganizeProposal::FallbackReason::ModelCallFailed:
        return Key::ProposalFallbackModelFailed;
    case OrganizeProposal::FallbackReason::UnparsableOutput:
        return Key::ProposalFallbackUnparsable;
    }
    // Reached only by a value outside the listed reasons; such a proposal gets no first line.
    return std::nullopt;
}

std::optional<QString> OrganizeProposalPresentation::fallbackReason(const OrganizeProposal &proposal,
                                                                    bool quotaPanelShown, const Context &context)
{
    // A proposal without a fallback reason stops here too, since an empty optional is unequal to
    // the enum value. The error is dereferenced below, so its presence has to be checked first.
    if (proposal.fallbackReason() != OrganizeProposal::FallbackReason::ModelCallFailed || !proposal.fallbackError
        || quotaPanelShown)
        return std::nullopt;
    return AuditDockLocalization::format(Key::ProposalFallbackReason,
                                         {ReportingProvider::describe(*proposal.fallbackError, context)}, context);
}

std::optional<QString> OrganizeProposalPresentation::unsortedNote(Mode mode, qint64 unsortedCount,
                                                                  const Context &context)
{
    if (unsortedCount <= 0)
        return std::nullopt;
    // Partition shares the in-place wording with the whole space; only a subdivision differs.
    return AuditDockLocalization::format(
        mode == Mode::Subdivision ? Key::ProposalUnsortedSubdivision : Key::ProposalUnsortedInPlace, {unsortedCount},
        context);
}

std::optional<QString> OrganizeProposalPresentation::dissolveNote(Mode mode, qint64 count, const QStringList &names,
                                                                  const Context &context)
{
    if (count < 1)
        return std::nullopt;
    const bool subdivision = mode == Mode::Subdivision;
    // Without names the note falls back to the count alone. With names, the number shown is still
    // `count`, not the length of the list, so the caller has to keep the two consistent.
    if (names.isEmpty())
        return AuditDockLocalization::format(
            subdivision ? Key::ProposalDissolveChildren : Key::ProposalDissolveGroups, {count}, context);
    return AuditDockLocalization::format(
        subdivision ? Key::ProposalDissolveChildrenNamed : Key::ProposalDissolveGroupsNamed,
        {count, AuditDockLocalization::list(names, context)}, context);
}

std::optional<QString> OrganizeProposalPresentation::truncatedNote(const std::optional<qint64> &truncated,
                                                                   const Context &context)
{
    // Only absence hides this note: a stored zero is still shown, unlike in unsortedNote, where
    // zero means no note.
    if (!truncated)
        return std::nullopt;
    return AuditDockLocalization::format(Key::ProposalTruncated, {*truncated}, context);
}

std::optional<QString> OrganizeProposalPresentation::multiCardNote(Mode mode, const std::optional<qint64> &skipped,
                                                                   const Context &context)
{
    // As with the truncated note, presence decides and not the value, so a caller with nothing to
    // report must pass an empty optional rather than 0.
    if (!skipped)
        return std::nullopt;
    return AuditDockLocalization::format(mode == Mode::Subdivision ? Key::ProposalMultiReferenceSkippedSubdivision
                                                                   : Key::ProposalMultiReferenceSkipped,
                                         {*skipped}, context);
}

} // namespace zelvo
