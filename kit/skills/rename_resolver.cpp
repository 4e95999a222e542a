/*
 * Turns proposed names into a rename draft and a per-file forecast of the outcome. resolve()
 * cleans each name, restores a lost extension, lets the plan builder check the names through the
 * probe, and then reads the forecast back from the draft. Files the draft has no item for are
 * settled last, from the entries themselves.
 */
#include "kit/skills/rename_resolver.h"

#include "kit/database/file_ref_record.h"

#include <QSet>

namespace zelvo::RenameResolver {

namespace {

QString resolverLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QString cleanName(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto trimmable = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Trimming comes before the replacements: " a/b " becomes "a_b".
    while (begin < end && trimmable(name.at(begin)))
        ++begin;
    while (end > begin && trimmable(name.at(end - 1)))
        --end;
    QString cleaned = name.mid(begin, end - begin);
    cleaned.replace(u'/', u'_');
    cleaned.replace(u':', u'_');
    // Both names have a special meaning as path components, so neither can name a file.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QString();
    return cleaned;
}

std::optional<QString> pathExtension(const QString &name)
{
    const QString component = resolverLastComponent(name);
    const qsizetype dot = component.lastIndexOf(u'.');
    // Covers no dot (-1), a leading dot (0) and a final dot: in "a." the dot is at 1, and 1 + 1
    // reaches the size 2.
    if (dot <= 0 || dot + 1 >= component.size())
        return std::nullopt;
    return component.mid(dot + 1);
}

Resolution resolve(const QList<RenameProposal::RenameEntry> &entries, const std::vector<FileRefRecord> &refs,
                   const PlanBuilder::FSProbe &probe)
{
    QHash<QString, QString> renames;
    for (const RenameProposal::RenameEntry &entry : entries) {
        if (renames.contains(entry.fileRefId))
            continue;
        QString name = cleanName(entry.newName);
        // An unusable name is not recorded, so a later entry for the same file can still supply
        // one.
        if (name.isEmpty())
            continue;
        if (!pathExtension(name)) {
            // "report" proposed for "draft.pdf" becomes "report.pdf".
            if (const std::optional<QString> oldExtension = pathExtension(entry.oldName))
                name += u'.' + *oldExtension;
        }
        renames.insert(entry.fileRefId, name);
    }

    Resolution resolution;
    resolution.draft = PlanBuilder::buildRename(refs, renames, probe);
    for (const PlanBuilder::DraftItem &item : resolution.draft.items) {
        resolution.display.insert(item.fileRefId,
                                  WillLand{resolverLastComponent(item.toPath),
                                           item.has(PlanBuilder::Issue::Kind::RenamedToAvoidCollision)});
    }
    const QSet<QString> dropped(resolution.draft.droppedRefIds.cbegin(), resolution.draft.droppedRefIds.cend());
    for (const RenameProposal::RenameEntry &entry : entries) {
        if (resolution.display.contains(entry.fileRefId))
            continue;
        // The name was usable, yet the builder neither planned nor dropped the file, so it is
        // shown under its old name.
        if (renames.contains(entry.fileRefId) && !dropped.contains(entry.fileRefId))
            resolution.display.insert(entry.fileRefId, WillLand{entry.oldName, false});
        else
            resolution.display.insert(entry.fileRefId, Skipped{});
    }
    return resolution;
}

} // namespace zelvo::RenameResolver
