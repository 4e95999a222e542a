/*
 * Prints the entries of a rename proposal as short text such as "{A a.txt -> b.txt}", so that a
 * failed GoogleTest comparison shows ids, names and reasons.
 */
#pragma once

#include "kit/skills/rename_proposal.h"

#include <ostream>

namespace zelvo {

inline void PrintTo(const RenameProposal::RenameEntry &entry, std::ostream *out)
{
    *out << "{" << entry.fileRefId.toStdString() << " " << entry.oldName.toStdString() << " -> "
         << entry.newName.toStdString() << "}";
}

inline void PrintTo(const RenameProposal::SkippedEntry &entry, std::ostream *out)
{
    *out << "{" << entry.fileRefId.toStdString() << " " << skippedReasonRawValue(entry.reason).toStdString() << "}";
}

} // namespace zelvo
