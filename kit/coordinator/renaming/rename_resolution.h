#pragma once

// Where the entries of a rename proposal would land on disk, and the cleaning of a typed file name.

#include "kit/coordinator/renaming/renaming_types.h"
#include "kit/planner/plan_builder.h"

#include <QList>
#include <QString>

#include <vector>

namespace zelvo {

struct FileRefRecord;

namespace RenameResolution {

/// A typed name as a file name: horizontal white space (the Unicode space separators and the tab; line breaks stay)
/// trimmed at both ends, every "/" and ":" replaced by "_"; empty when it is then "." or "..".
QString cleanedName(const QString &typed);

/// How each entry lands among `refs` (the space's file references): the wanted name is the cleaned new name, with
/// the current extension when it has none; the first entry of a reference counts; names are settled by the plan
/// builder's rename draft, which avoids collisions inside each folder. An entry with an empty name, or whose
/// reference the builder drops or does not know, is not renamed and has no row. Asks the disk only through `probe`.
RenameResolvedMap resolve(const QList<RenameProposal::RenameEntry> &entries, const std::vector<FileRefRecord> &refs,
                          const PlanBuilder::FSProbe &probe);
/// The rename draft that `resolve` reads its final names from: what accepting the proposal freezes.
PlanBuilder::Draft draft(const QList<RenameProposal::RenameEntry> &entries, const std::vector<FileRefRecord> &refs,
                         const PlanBuilder::FSProbe &probe);

} // namespace RenameResolution

} // namespace zelvo
