#pragma once

#include "app/details/details_localization.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

namespace GroupHierarchy {
struct OverviewSections;
}

/// One row of the overview's group list: a top-level group with its member count and destination.
struct OverviewRow
{
    QString id;
    QString name;
    int count = 0;
    /// The group's suggested destination folder.
    std::optional<QString> dest;
    GroupRecord::Action action = GroupRecord::Action::Move;

    friend bool operator==(const OverviewRow &, const OverviewRow &) = default;
};

/// The overview's summary line: the text and the range of the file count in it, which is drawn emphasised.
struct OverviewSummary
{
    QString text;
    /// Where the file count stands in `text`; none when it cannot be found there.
    qsizetype emphasisStart = -1;
    qsizetype emphasisLength = 0;

    friend bool operator==(const OverviewSummary &, const OverviewSummary &) = default;
};

/// What the overview shows, worked out from the space's groups. No widget header.
namespace OverviewRows {

/// One row per container (with its aggregate count), then one per loose leaf, in the order given; the children of a
/// container get no rows of their own.
QList<OverviewRow> rows(const GroupHierarchy::OverviewSections &sections);
/// The row's trailing text: "不移动" for a group that keeps its files, else "→ " and the last component of a
/// destination that is not empty, else nothing.
std::optional<QString> destinationText(const OverviewRow &row,
                                       const InspectorLocalization::Context &context =
                                           InspectorLocalization::Context::current());
/// "N 个文件 · M 个组", the first occurrence of the file count's digits emphasised.
OverviewSummary attributedOverviewSummary(qint64 fileCount, qint64 groupCount,
                                          const InspectorLocalization::Context &context =
                                              InspectorLocalization::Context::current());

} // namespace OverviewRows
} // namespace zelvo
