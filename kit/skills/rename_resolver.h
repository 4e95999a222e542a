#pragma once

#include "kit/planner/plan_builder.h"
#include "kit/skills/rename_proposal.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace zelvo {

struct FileRefRecord;

/// Measures proposed names against the disk: cleans them, lets the plan builder work out the renames with their
/// collision handling, and tells for every file whether and under which final name it lands. Without state.
namespace RenameResolver {

/// The file lands under `finalName`; `avoidedCollision` when a numbered name had to be chosen.
struct WillLand
{
    QString finalName;
    bool avoidedCollision = false;
    friend bool operator==(const WillLand &, const WillLand &) = default;
};
/// The file keeps no proposed name: none was usable, or the file cannot be renamed.
struct Skipped
{
    friend bool operator==(const Skipped &, const Skipped &) = default;
};
using Resolved = std::variant<WillLand, Skipped>;

struct Resolution
{
    /// Ready for the apply engine.
    PlanBuilder::Draft draft;
    /// By file identifier, for every file an entry names.
    QHash<QString, Resolved> display;
};

/// The one cleaning every proposed name goes through: spaces and tabs trimmed from both ends (line breaks stay),
/// "/" and ":" made "_", and "." or ".." made empty. Empty means the file gets no name.
QString cleanName(const QString &name);
/// The text after the last dot of the last path component; none without a dot, for a dot that starts the name
/// (".profile") and for a dot that ends it.
std::optional<QString> pathExtension(const QString &name);

/// Cleans every entry's name (the old extension put back on a name without one; the first usable entry of a file
/// wins), plans the renames and tells each entry's file how it lands. Pure apart from `probe`; never fails.
Resolution resolve(const QList<RenameProposal::RenameEntry> &entries, const std::vector<FileRefRecord> &refs,
                   const PlanBuilder::FSProbe &probe);

} // namespace RenameResolver

} // namespace zelvo
