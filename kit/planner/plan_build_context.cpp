#include "kit/planner/plan_build_context.h"

#include "kit/base/file_name_component.h"
#include "kit/base/path_normalization.h"
#include "kit/plan/resolved_destination.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

namespace zelvo {

PlanBuildContext::PlanBuildContext(const PlanBuilder::FSProbe &probe)
    : m_probe(probe)
{
    if (m_probe.realPath)
        m_cachedRealPath = [this](const QString &path) { return realPathCached(path); };
    m_isInTrash = m_probe.isInTrashForOneBuild ? m_probe.isInTrashForOneBuild() : m_probe.isInTrash;
}

std::optional<QString> PlanBuildContext::realPathCached(const QString &path) const
{
    const auto found = m_realPaths.constFind(path);
    if (found != m_realPaths.constEnd())
        return *found;
    const std::optional<QString> answer = m_probe.realPath(path);
    m_realPaths.insert(path, answer);
    return answer;
}

bool PlanBuildContext::fileExists(const QString &path) const
{
    return m_probe.fileExists && m_probe.fileExists(path);
}

namespace {

/// Whether a folder listing can tell that `name` is free: among names of ASCII characters, what any file system
/// takes for one name differs at most by letter case. Other characters (case folding that changes length,
/// equivalent text), the short-name marker "~" and a trailing dot or space (which some file systems drop) leave the
/// answer to the disk.
bool planListingSettles(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || c == u'~')
            return false;
    }
    return true;
}

} // namespace

bool PlanBuildContext::targetExists(const QString &path) const
{
    if (!m_probe.listFolder)
        return fileExists(path);
    const QString folder = parentPath(path);
    const QString name = lastComponent(path);
    if (folder.isEmpty() || !planListingSettles(name))
        return fileExists(path);
    FolderListing &listing = m_listings[folder];
    // A few files into a large folder are cheaper asked one by one than by listing it.
    if (++listing.asked <= namesAskedBeforeListing)
        return fileExists(path);
    if (!listing.listed) {
        listing.listed = true;
        std::optional<QStringList> names = m_probe.listFolder(folder);
        // A folder holding any other name is not judged from its listing.
        if (names && std::all_of(names->cbegin(), names->cend(), [](const QString &entry) {
                return std::all_of(entry.cbegin(), entry.cend(), [](QChar c) { return c.unicode() < 0x80; });
            })) {
            QSet<QString> keys;
            keys.reserve(names->size());
            for (const QString &entry : std::as_const(*names))
                keys.insert(caseKey(entry));
            listing.keys = std::move(keys);
        }
    }
    // Only the absence of every entry like the name is taken from the listing; a name it may hold is asked of the
    // disk, which judges letter case as the folder's file system does.
    if (listing.keys && !listing.keys->contains(caseKey(name)))
        return false;
    return fileExists(path);
}

bool PlanBuildContext::isInTrash(const QString &path) const
{
    return m_isInTrash && m_isInTrash(path);
}

bool PlanBuildContext::isUnplannable(const FileRefRecord &ref) const
{
    switch (ref.status) {
    case FileRefRecord::Status::Missing:
    case FileRefRecord::Status::Excluded:
    case FileRefRecord::Status::Trashed:
        return true;
    case FileRefRecord::Status::Ok:
    case FileRefRecord::Status::Relocated:
        break;
    }
    return isInTrash(ref.currentPath);
}

bool PlanBuildContext::existsCached(const QString &path)
{
    const auto found = m_exists.constFind(path);
    if (found != m_exists.constEnd())
        return *found;
    const bool answer = fileExists(path);
    m_exists.insert(path, answer);
    return answer;
}

bool PlanBuildContext::writableDirectoryCached(const QString &path)
{
    const auto found = m_writableDirectories.constFind(path);
    if (found != m_writableDirectories.constEnd())
        return *found;
    const bool answer = m_probe.isWritableDirectory && m_probe.isWritableDirectory(path);
    m_writableDirectories.insert(path, answer);
    return answer;
}

PlanBuildContext::DestinationCheck PlanBuildContext::checkDestination(const QString &directory)
{
    const auto cached = m_destinationChecks.constFind(directory);
    if (cached != m_destinationChecks.constEnd())
        return *cached;

    DestinationCheck check;
    if (writableDirectoryCached(directory)) {
        check.anchor = directory;
    } else if (existsCached(directory)) {
        check.issue = Issue::Kind::TargetNotWritable;
        check.anchor = directory;
    } else {
        // The folder will be created when the plan runs, so what matters is its nearest existing ancestor.
        QString ancestor = parentPath(directory);
        while (ancestor.size() > 1) {
            if (existsCached(ancestor))
                break;
            const QString parent = parentPath(ancestor);
            if (parent == ancestor)
                break;
            ancestor = parent;
        }
        check.issue = writableDirectoryCached(ancestor) ? Issue::Kind::WillCreateDirectory
                                                        : Issue::Kind::TargetDirectoryMissing;
        check.anchor = ancestor;
    }
    m_destinationChecks.insert(directory, check);
    return check;
}

std::optional<qint64> PlanBuildContext::deviceID(const QString &path)
{
    const auto found = m_devices.constFind(path);
    if (found != m_devices.constEnd())
        return *found;
    const std::optional<qint64> device = m_probe.deviceID ? m_probe.deviceID(path) : std::nullopt;
    m_devices.insert(path, device);
    return device;
}

bool PlanBuildContext::crossesVolumes(const QString &sourceFolder, const QString &anchor)
{
    const std::optional<qint64> sourceDevice = deviceID(sourceFolder);
    const std::optional<qint64> targetDevice = deviceID(anchor);
    return sourceDevice && targetDevice && *sourceDevice != *targetDevice;
}

bool PlanBuildContext::isClaimed(const QString &path) const
{
    return m_claimed.contains(caseKey(path));
}

void PlanBuildContext::claim(const QString &path)
{
    m_claimed.insert(caseKey(path));
}

namespace {

/// `stem` cut on a character boundary to at most `budget` bytes of UTF-8, so that a numbered name still fits in one
/// path component.
QString stemFitting(const QString &stem, int budget)
{
    if (stem.toUtf8().size() <= budget)
        return stem;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype fitting = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (stem.left(end).toUtf8().size() > budget)
            break;
        fitting = end;
    }
    return stem.left(fitting);
}

} // namespace

bool PlanBuildContext::settleTakenTarget(PlanBuilder::DraftItem &item, const QString &wanted, const QString &folder,
                                         const QString &name, const QString &currentPath,
                                         PlanBuilder::ConflictPolicy policy) const
{
    using Issue = PlanBuilder::Issue;
    if (policy == PlanBuilder::ConflictPolicy::Skip)
        return true;
    if (policy == PlanBuilder::ConflictPolicy::Overwrite && fileExists(wanted) && !isClaimed(wanted)) {
        item.issues.push_back(Issue::of(Issue::Kind::OverwriteExisting));
        item.overwrite = true;
    } else {
        item.toPath = freeName(folder, name, currentPath);
        item.issues.push_back(Issue::renamedToAvoidCollision(wanted));
    }
    return false;
}

QString PlanBuildContext::freeName(const QString &folder, const QString &name, const QString &currentPath) const
{
    // "report.pdf" → "report 2.pdf"; a leading dot starts a name, not an extension.
    QString stem = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot + 1 < name.size()) {
        stem = name.left(dot);
        extension = name.mid(dot + 1);
    }
    for (int n = 2;; ++n) {
        QString suffix = u' ' + QString::number(n);
        if (!extension.isEmpty())
            suffix += u'.' + extension;
        const QString candidateName = stemFitting(stem, maximumFileNameBytes - int(suffix.toUtf8().size())) + suffix;
        const QString candidate = appendComponent(folder, candidateName);
        if (n >= 10000 || sameText(candidate, currentPath))
            return candidate;
        if (!isTaken(candidate))
            return candidate;
    }
}

bool PlanBuildContext::isAcceptableModelDestination(const QString &path) const
{
    if (!path.startsWith(u'/'))
        return false;
    const QStringList components = path.mid(1).split(u'/');
    for (const QString &component : components) {
        if (component.isEmpty() || component.startsWith(u'.'))
            return false; // empty, ".", ".." and hidden folders alike
        if (fileNameComponentWithoutControls(component) != component)
            return false;
    }
    if (!m_probe.dataDirectory.isEmpty()) {
        const QString dataKey = caseKey(standardizePath(m_probe.dataDirectory));
        const QString key = caseKey(path);
        if (key == dataKey || isBelow(key, dataKey))
            return false;
    }
    return !isInTrash(path);
}

QString PlanBuildContext::parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString PlanBuildContext::lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString PlanBuildContext::appendComponent(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString PlanBuildContext::equalityKey(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

QString PlanBuildContext::caseKey(const QString &path)
{
    // Text of ASCII letters alone is its own normal form: lowering its capitals is the whole key, and text without
    // capitals is its own key (shared, not copied). Any other character takes the general way.
    qsizetype firstCapital = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (c >= 0x80)
            return equalityKey(equalityKey(path).toLower());
        if (firstCapital < 0 && c >= u'A' && c <= u'Z')
            firstCapital = i;
    }
    if (firstCapital < 0)
        return path;
    QString key = path;
    QChar *data = key.data();
    for (qsizetype i = firstCapital; i < key.size(); ++i) {
        if (data[i].unicode() >= u'A' && data[i].unicode() <= u'Z')
            data[i] = QChar(char16_t(data[i].unicode() + (u'a' - u'A')));
    }
    return key;
}

bool PlanBuildContext::isBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || path.size() <= folder.size() || !path.startsWith(folder))
        return false;
    return folder.endsWith(u'/') || path.at(folder.size()) == u'/';
}

QString PlanBuildContext::usableFileName(const QString &proposal)
{
    const QStringList parts = proposal.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    const QString name = fileNameComponentWithoutControls(parts.last());
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QSet<QString> PlanBuildContext::conflictingReferences(const std::vector<CardRecord> &cards,
                                                      const QHash<QString, QString> &directoriesByCardId)
{
    // The first folder asked of each reference: a card of the same reference asking another one makes it conflict.
    QHash<QString, QString> firstFolderByRef;
    firstFolderByRef.reserve(qsizetype(cards.size()));
    // Most cards share a few folders: each folder's key is made once.
    QHash<QString, QString> keyByDirectory;
    QSet<QString> conflicting;
    for (const CardRecord &card : cards) {
        const auto directory = directoriesByCardId.constFind(card.id);
        if (directory == directoriesByCardId.constEnd())
            continue;
        auto key = keyByDirectory.constFind(*directory);
        if (key == keyByDirectory.constEnd())
            key = keyByDirectory.insert(*directory, equalityKey(standardizePath(*directory)));
        const auto first = firstFolderByRef.constFind(card.fileRefId);
        if (first == firstFolderByRef.cend())
            firstFolderByRef.insert(card.fileRefId, *key);
        else if (*first != *key)
            conflicting.insert(card.fileRefId);
    }
    return conflicting;
}

PlanItemRecord::Op PlanBuildContext::operationFor(const QString &targetFolder, const QString &sourceFolder,
                                                  const QString &target, const QString &sourceName)
{
    if (sameText(targetFolder, sourceFolder))
        return PlanItemRecord::Op::Rename;
    if (sameText(lastComponent(target), sourceName))
        return PlanItemRecord::Op::Move;
    return PlanItemRecord::Op::MoveRename;
}

namespace {

void block(PlanBuilder::DraftItem &item)
{
    if (!item.has(PlanBuilder::Issue::Kind::ConflictingReferenceDestinations))
        item.issues.push_back(PlanBuilder::Issue::of(PlanBuilder::Issue::Kind::ConflictingReferenceDestinations));
}

} // namespace

void PlanBuildContext::settleNestedItems(std::vector<DraftItem> &items)
{
    const int count = int(items.size());
    const size_t size = items.size();
    // Only items that really move something matter; paths are compared without regard to letter case, so a volume
    // that ignores case cannot hide a nesting.
    std::vector<QString> fromKeys(size);
    std::vector<QString> toKeys(size);
    std::vector<bool> moving(size, false);
    // The items of each source and target key: the last one's index by key, and each item's next one with the same
    // key (-1 ends), so that a plan of thousands of distinct paths makes no list per path. Made to their size at
    // once: growing a hash of paths step by step hashes every path again at each step.
    struct ItemsByKey
    {
        QHash<QString, int> last; ///< the index plus one, so that a new key's zero tells it is new
        std::vector<int> next;

        void add(const QString &key, int item)
        {
            int &slot = last[key];
            if (slot > 0)
                next[size_t(item)] = slot - 1;
            slot = item + 1;
        }
        QList<int> of(const QString &key) const
        {
            QList<int> found;
            for (int item = last.value(key, 0) - 1; item >= 0; item = next[size_t(item)])
                found.append(item);
            return found;
        }
    };
    ItemsByKey byFrom{{}, std::vector<int>(size, -1)};
    ItemsByKey byTo{{}, std::vector<int>(size, -1)};
    byFrom.last.reserve(count);
    byTo.last.reserve(count);
    for (int i = 0; i < count; ++i) {
        const DraftItem &item = items[size_t(i)];
        // A trash item has no target of its own, but it takes its folder away like a move.
        const bool trash = item.op == PlanItemRecord::Op::Trash;
        if (!trash && (item.toPath.isEmpty() || sameText(item.fromPath, item.toPath)))
            continue;
        moving[size_t(i)] = true;
        fromKeys[size_t(i)] = caseKey(item.fromPath);
        byFrom.add(fromKeys[size_t(i)], i);
        if (!trash) {
            toKeys[size_t(i)] = caseKey(item.toPath);
            byTo.add(toKeys[size_t(i)], i);
        }
    }

    std::vector<bool> blocked(size, false);
    std::vector<QList<int>> innerItems(size);
    bool anyInner = false;
    // The items whose source or target is a folder or one of its ancestors, nearest first: most items share their
    // few folders, so each folder's chain is walked once.
    struct FolderHits
    {
        QList<int> from;
        QList<int> to;
    };
    QHash<QString, FolderHits> hitsByFolder;
    const std::function<FolderHits(const QString &)> hitsOf = [&](const QString &folder) -> FolderHits {
        const auto known = hitsByFolder.constFind(folder);
        if (known != hitsByFolder.cend())
            return *known;
        FolderHits hits{byFrom.of(folder), byTo.of(folder)};
        const QString parent = parentPath(folder);
        if (!parent.isEmpty() && parent != folder) {
            const FolderHits above = hitsOf(parent);
            hits.from += above.from;
            hits.to += above.to;
        }
        hitsByFolder.insert(folder, hits);
        return hits;
    };
    /// The hits of the folders above `key` ("/a/b/c" → "/a/b", "/a", "/").
    const auto hitsAbove = [&](const QString &key) {
        const QString parent = parentPath(key);
        return parent.isEmpty() || parent == key ? FolderHits{} : hitsOf(parent);
    };
    for (int x = 0; x < count; ++x) {
        if (!moving[size_t(x)])
            continue;
        const QString &from = fromKeys[size_t(x)];
        const QString &to = toKeys[size_t(x)];
        if (!to.isEmpty()) {
            // A folder moved into itself, or onto a folder that holds it.
            if (isBelow(to, from) || isBelow(from, to))
                blocked[size_t(x)] = true;
            // Landing on or inside something another item moves away.
            for (int y : byFrom.of(to)) {
                if (y != x)
                    blocked[size_t(x)] = true;
            }
            const FolderHits above = hitsAbove(to);
            for (int y : above.from) {
                if (y != x)
                    blocked[size_t(x)] = true;
            }
            // Landing inside another item's target: the two would travel together on undo.
            for (int y : above.to) {
                if (y != x)
                    blocked[size_t(x)] = true;
            }
        }
        const FolderHits above = hitsAbove(from);
        // Another item lands on a folder that holds this file.
        for (int y : above.to) {
            if (y != x)
                blocked[size_t(y)] = true;
        }
        // This file lies inside a folder another item moves: it must go first.
        for (int y : above.from) {
            if (y != x) {
                innerItems[size_t(y)].append(x);
                anyInner = true;
            }
        }
    }

    for (int i = 0; i < count; ++i) {
        if (blocked[size_t(i)])
            block(items[size_t(i)]);
    }
    if (!anyInner)
        return;

    std::vector<DraftItem> ordered;
    ordered.reserve(items.size());
    std::vector<bool> placed(size, false);
    std::function<void(int)> place = [&](int i) {
        if (placed[size_t(i)])
            return;
        placed[size_t(i)] = true;
        // The inner items were collected in plan order, so nested folders come out innermost first.
        for (int inner : innerItems[size_t(i)])
            place(inner);
        ordered.push_back(std::move(items[size_t(i)]));
    };
    for (int i = 0; i < count; ++i)
        place(i);
    items = std::move(ordered);
}

bool PlanBuildContext::isAlreadyAt(const QString &folder, const QString &name, const QString &current) const
{
    // A file keeping its name: both sides end in "/" and that name, and no normal form joins characters across a
    // "/", so the answer is the folders' alone. It is worked out for the first file of each pair of folders (most
    // files of a plan share one) and kept.
    const qsizetype slash = current.lastIndexOf(u'/');
    if (slash >= 0 && QStringView(current).mid(slash + 1) == name) {
        const QStringView currentFolder = QStringView(current).left(slash);
        if (m_lastAlreadyAt && currentFolder == m_lastAlreadyAt->currentFolder && folder == m_lastAlreadyAt->folder)
            return m_lastAlreadyAt->answer;
        const bool answer = isAlreadyAtWorkedOut(folder, name, current);
        m_lastAlreadyAt = AlreadyAtAnswer{folder, currentFolder.toString(), answer};
        return answer;
    }
    return isAlreadyAtWorkedOut(folder, name, current);
}

bool PlanBuildContext::isAlreadyAtWorkedOut(const QString &folder, const QString &name, const QString &current) const
{
    const QString wanted = appendComponent(folder, name);
    if (sameText(wanted, current))
        return true;
    if (!m_probe.realPath || !folder.startsWith(u'/'))
        return false;
    return sameText(appendComponent(ResolvedDestination::resolve(folder, m_cachedRealPath), name),
                    ResolvedDestination::resolveParent(current, m_cachedRealPath));
}

} // namespace zelvo
