#pragma once

// The cleaning of a file name typed by hand, and the entries of a proposal brought up to date with the disk.

#include "kit/skills/rename_proposal.h"

#include <QList>
#include <QString>

#include <vector>

namespace zelvo {

struct FileRefRecord;

namespace RenameResolution {

/// A typed name as a file name: horizontal white space (the Unicode space separators and the tab; line breaks stay)
/// trimmed at both ends, every "/" and ":" replaced by "_"; empty when it is then "." or "..".
QString cleanedName(const QString &typed);

/// The entries with each one's old name made the current name of its file among `refs`, so that a new name without
/// an extension takes the extension the file has now; an entry of a file not among them keeps the name it carries.
QList<RenameProposal::RenameEntry> withCurrentNames(QList<RenameProposal::RenameEntry> entries,
                                                    const std::vector<FileRefRecord> &refs);

} // namespace RenameResolution

} // namespace zelvo
