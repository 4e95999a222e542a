/*
 * Turns the space's sections and counts into plain values that a page can compare and draw. The
 * list of rows is made first; a row's trailing text is then worked out from the finished row, and
 * the summary needs only the two counts.
 */
#include "app/organize/overview_rows.h"

#include "kit/canvas_model/group_hierarchy.h"

namespace zelvo {

QList<OverviewRow> OverviewRows::rows(const GroupHierarchy::OverviewSections &sections)
{
    QList<OverviewRow> rows;
    rows.reserve(sections.containers.size() + sections.looseLeaves.size());
    for (const GroupHierarchy::OverviewSections::Container &container : sections.containers) {
        const GroupRecord &group = container.group;
        rows.append({group.id, group.name, container.aggregateCount, group.suggestedDest, group.action});
    }
    for (const GroupHierarchy::OverviewSections::LeafChip &leaf : sections.looseLeaves) {
        const GroupRecord &group = leaf.group;
        rows.append({group.id, group.name, leaf.count, group.suggestedDest, group.action});
    }
    return rows;
}

std::optional<QString> OverviewRows::destinationText(const OverviewRow &row,
                                                     const InspectorLocalization::Context &context)
{
    // Tested before the folder, so a group that stays shows this phrase even if it also has a
    // destination.
    if (row.action == GroupRecord::Action::Keep)
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "不移动"), context);
    if (!row.dest || row.dest->isEmpty())
        return std::nullopt;
    // The last component as it is written; a trailing slash does not make an empty one.
    QString path = *row.dest;
    // "/a/b//" is cut to "/a/b" and gives "→ b"; a lone "/" is left whole and gives "→ /".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = slash >= 0 && path.size() > 1 ? path.mid(slash + 1) : path;
    return QStringLiteral("→ ") + last;
}

OverviewSummary OverviewRows::attributedOverviewSummary(qint64 fileCount, qint64 groupCount,
                                                        const InspectorLocalization::Context &context)
{
    using Key = InspectorLocalization::Key;
    OverviewSummary summary;
    summary.text = InspectorLocalization::text(Key::Files, {fileCount}, context) + QStringLiteral(" · ")
                   + InspectorLocalization::text(Key::Groups, {groupCount}, context);
    const QString digits = QString::number(fileCount);
    // Looks for the bare digits: a text that writes "1,234" does not contain "1234", so the start
    // stays -1 and the length 0.
    summary.emphasisStart = summary.text.indexOf(digits);
    if (summary.emphasisStart >= 0)
        summary.emphasisLength = digits.size();
    return summary;
}

} // namespace zelvo
