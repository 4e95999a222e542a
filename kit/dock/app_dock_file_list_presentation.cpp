/*
 * Turns file ids into the sorted entries of a dock menu. Usable records are collected once each,
 * then grouped by file name, and each group gets labels that tell its files apart by their
 * folders. The labels are keyed by id, joined with the URLs again and sorted. The groups point
 * into the collected list, so that list must not change while they are in use.
 */
#include "kit/dock/app_dock_file_list_presentation.h"

#include "kit/canvas_model/text_order.h"

#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

struct DockFileListRaw
{
    QString refId;
    QUrl url;
    QString name;
};

/// The folders above a file, without the root: /Users/a/Docs/x.txt gives Users, a, Docs.
QStringList dockFileListFolderComponents(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const qsizetype slash = path.lastIndexOf(u'/');
    // A file directly under the root has its last slash at 0, and a path without a slash gives -1;
    // both have no folders to show.
    return slash <= 0 ? QStringList() : path.left(slash).split(u'/', Qt::SkipEmptyParts);
}

QString dockFileListLabel(const QString &name, const QStringList &folders, qsizetype depth)
{
    if (folders.isEmpty())
        return name;
    QString label = name;
    label += AppDockFileListPresentation::folderSeparator;
    // Keeps the last folders: Users, a, Docs at depth 2 gives "a/Docs". The minimum lets a file
    // with fewer folders show all it has, where sliced() would otherwise get a negative start.
    label += folders.sliced(folders.size() - std::min(depth, folders.size())).join(u'/');
    return label;
}

/// Names of one group get folder suffixes of the smallest depth that tells them all apart.
void dockFileListNameGroup(const QList<const DockFileListRaw *> &group, QHash<QString, QString> &displayNames)
{
    if (group.size() == 1) {
        displayNames.insert(group.front()->refId, group.front()->name);
        return;
    }
    QHash<QString, QStringList> foldersById;
    qsizetype deepest = 0;
    for (const DockFileListRaw *raw : group) {
        QStringList folders = dockFileListFolderComponents(raw->url);
        deepest = std::max(deepest, folders.size());
        foldersById.insert(raw->refId, std::move(folders));
    }
    const auto labelsAt = [&](qsizetype depth) {
        QStringList labels;
        for (const DockFileListRaw *raw : group)
            labels.append(dockFileListLabel(raw->name, foldersById.value(raw->refId), depth));
        return labels;
    };
    // The fallback when no smaller depth works. With a deepest path of 3, depths 1 and 2 are tried
    // and 3 is then used untested, as there are no more folders to add. For /Users/a/Docs/x.txt
    // and /Users/b/Docs/x.txt, depth 1 gives "Docs" twice and depth 2 tells them apart.
    qsizetype depth = deepest <= 1 ? 1 : deepest;
    for (qsizetype tried = 1; tried < deepest; ++tried) {
        const QStringList labels = labelsAt(tried);
        QSet<QString> distinct;
        // Compared in composed form, so labels that differ just in how an accent is encoded count
        // as equal and get another folder.
        for (const QString &label : labels)
            distinct.insert(label.normalized(QString::NormalizationForm_C));
        if (distinct.size() == labels.size()) {
            depth = tried;
            break;
        }
    }
    const QStringList labels = labelsAt(depth);
    // labelsAt() keeps the order of the group, so the same index belongs to the same file.
    for (qsizetype i = 0; i < group.size(); ++i)
        displayNames.insert(group[i]->refId, labels[i]);
}

} // namespace

QList<AppDockMenuFileEntry> AppDockFileListPresentation::entries(const QStringList &coveredFileRefIds,
                                                                 const QHash<QString, FileRefRecord> &refsById)
{
    // 1. The listed files, each once.
    QList<DockFileListRaw> raws;
    QSet<QString> seen;
    for (const QString &id : coveredFileRefIds) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto record = refsById.constFind(id);
        if (record == refsById.constEnd())
            continue;
        // Files in other states are left out before grouping, so they do not force a folder suffix
        // on a listed file of the same name.
        if (record->status != FileRefRecord::Status::Ok && record->status != FileRefRecord::Status::Relocated)
            continue;
        const QUrl url = QUrl::fromLocalFile(record->currentPath);
        raws.append({id, url, url.fileName()});
    }

    // 2. Names, told apart within each group of equal ones.
    QHash<QString, QList<const DockFileListRaw *>> groups;
    QStringList groupOrder;
    for (const DockFileListRaw &raw : std::as_const(raws)) {
        // The normalized name serves as the key alone; the entry shows the name as the path spells
        // it.
        const QString key = raw.name.normalized(QString::NormalizationForm_C);
        auto group = groups.find(key);
        if (group == groups.end()) {
            groupOrder.append(key);
            group = groups.insert(key, {});
        }
        group->append(&raw);
    }
    QHash<QString, QString> displayNames;
    for (const QString &key : std::as_const(groupOrder))
        dockFileListNameGroup(groups.value(key), displayNames);

    // 3. and 4. The entries, sorted for the menu.
    QList<AppDockMenuFileEntry> entries;
    entries.reserve(raws.size());
    for (const DockFileListRaw &raw : std::as_const(raws))
        entries.append({raw.refId, displayNames.value(raw.refId), raw.url});
    std::stable_sort(entries.begin(), entries.end(), [](const AppDockMenuFileEntry &a, const AppDockMenuFileEntry &b) {
        if (const int byName = compareNamesLikeFileBrowser(a.displayName, b.displayName); byName != 0)
            return byName < 0;
        // Ids are unique here, so this settles ties and the result does not depend on the order of
        // the given ids.
        return codePointLess(a.fileRefId, b.fileRefId);
    });
    return entries;
}

} // namespace zelvo
