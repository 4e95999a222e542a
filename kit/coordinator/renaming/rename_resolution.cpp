/*
 * Cleans a typed file name and refreshes the old names of proposal entries from the current file
 * references. Both functions work on their arguments alone and keep no state.
 */
#include "kit/coordinator/renaming/rename_resolution.h"

#include "kit/database/file_ref_record.h"
#include "kit/planner/plan_build_context.h"

#include <QHash>

namespace zelvo {

namespace {

// The tab needs its own test because Unicode classes it as a control character, not as a space
// separator.
bool renameResolutionIsHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

QString RenameResolution::cleanedName(const QString &typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && renameResolutionIsHorizontalSpace(typed.at(begin)))
        ++begin;
    // For a name of nothing but spaces, `begin` has already reached `end`, so this loop does not
    // run and the result is empty.
    while (end > begin && renameResolutionIsHorizontalSpace(typed.at(end - 1)))
        --end;
    QString name = typed.mid(begin, end - begin);
    name.replace(u'/', u'_');
    name.replace(u':', u'_');
    // Tested after the trimming, so " .. " is refused too, while "../a" has become ".._a" and
    // passes.
    if (name == u"." || name == u"..")
        return {};
    return name;
}

QList<RenameProposal::RenameEntry> RenameResolution::withCurrentNames(QList<RenameProposal::RenameEntry> entries,
                                                                      const std::vector<FileRefRecord> &refs)
{
    QHash<QString, const FileRefRecord *> refById;
    // The map points into `refs`, which outlives it; if an id occurs twice, the later record wins.
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);
    for (RenameProposal::RenameEntry &entry : entries) {
        if (const FileRefRecord *ref = refById.value(entry.fileRefId))
            entry.oldName = PlanBuildContext::lastComponent(ref->currentPath);
    }
    return entries;
}

} // namespace zelvo
