#include "kit/coordinator/renaming/rename_resolution.h"

#include "kit/database/file_ref_record.h"
#include "kit/planner/plan_build_context.h"

#include <QHash>
#include <QSet>

namespace zelvo {

namespace {

bool renameResolutionIsHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

/// The extension of a file name without its dot; none for a name without one or a name that only starts with a dot.
QString renameResolutionExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QString();
}

} // namespace

QString RenameResolution::cleanedName(const QString &typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && renameResolutionIsHorizontalSpace(typed.at(begin)))
        ++begin;
    while (end > begin && renameResolutionIsHorizontalSpace(typed.at(end - 1)))
        --end;
    QString name = typed.mid(begin, end - begin);
    name.replace(u'/', u'_');
    name.replace(u':', u'_');
    if (name == u"." || name == u"..")
        return {};
    return name;
}

namespace {

/// The wanted name of each entry's reference: the cleaned new name with the current extension when it has none; the
/// first entry of a reference counts, and one the space does not know or whose name cleans to nothing has none.
QHash<QString, QString> renameResolutionWantedNames(const QList<RenameProposal::RenameEntry> &entries,
                                                    const QHash<QString, const FileRefRecord *> &refById)
{
    QHash<QString, QString> wanted;
    QSet<QString> seen;
    for (const RenameProposal::RenameEntry &entry : entries) {
        if (seen.contains(entry.fileRefId))
            continue;
        seen.insert(entry.fileRefId);
        const FileRefRecord *ref = refById.value(entry.fileRefId);
        QString name = RenameResolution::cleanedName(entry.newName);
        if (!ref || name.isEmpty())
            continue;
        const QString currentExtension = renameResolutionExtension(PlanBuildContext::lastComponent(ref->currentPath));
        if (renameResolutionExtension(name).isEmpty() && !currentExtension.isEmpty())
            name += u'.' + currentExtension;
        wanted.insert(entry.fileRefId, name);
    }
    return wanted;
}

QHash<QString, const FileRefRecord *> renameResolutionRefsById(const std::vector<FileRefRecord> &refs)
{
    QHash<QString, const FileRefRecord *> refById;
    for (const FileRefRecord &ref : refs)
        refById.insert(ref.id, &ref);
    return refById;
}

} // namespace

PlanBuilder::Draft RenameResolution::draft(const QList<RenameProposal::RenameEntry> &entries,
                                           const std::vector<FileRefRecord> &refs, const PlanBuilder::FSProbe &probe)
{
    return PlanBuilder::buildRename(refs, renameResolutionWantedNames(entries, renameResolutionRefsById(refs)), probe);
}

RenameResolvedMap RenameResolution::resolve(const QList<RenameProposal::RenameEntry> &entries,
                                            const std::vector<FileRefRecord> &refs, const PlanBuilder::FSProbe &probe)
{
    const QHash<QString, const FileRefRecord *> refById = renameResolutionRefsById(refs);
    const QHash<QString, QString> wanted = renameResolutionWantedNames(entries, refById);
    const PlanBuilder::Draft draft = PlanBuilder::buildRename(refs, wanted, probe);
    RenameResolvedMap resolved;
    for (const PlanBuilder::DraftItem &item : draft.items)
        resolved.insert(item.fileRefId, RenameResolved{PlanBuildContext::lastComponent(item.toPath)});
    const QSet<QString> dropped(draft.droppedRefIds.cbegin(), draft.droppedRefIds.cend());
    // A name the builder left as it is keeps the file's current name.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!resolved.contains(it.key()) && !dropped.contains(it.key()))
            resolved.insert(it.key(), RenameResolved{PlanBuildContext::lastComponent(refById.value(it.key())->currentPath)});
    }
    return resolved;
}

} // namespace zelvo
