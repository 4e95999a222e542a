#include "kit/fileref/source_backfill_scan.h"

#include "kit/base/path_normalization.h"
#include "kit/fileref/discovery_exclusion.h"
#include "kit/fileref/file_name_decoding.h"
#include "kit/fileref/source_file_type_filter.h"
#include "kit/fileref/watch_scope.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelvo::SourceBackfillScan {

namespace {

enum class EntryKind : unsigned char { Unknown, File, Directory, Other };

struct Entry
{
    QByteArray name;
    EntryKind kind = EntryKind::Unknown;
};

// One folder being walked: its path as text (for comparisons) and as bytes (for system calls), and its entries.
struct Frame
{
    QString path;
    QByteArray bytes;
    std::vector<Entry> entries;
    size_t next = 0;
    /// Entries passed over because their names are not valid UTF-8, logged when the folder is done.
    int undecodable = 0;
};

EntryKind kindFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

// Reads the visible entries of a folder, in name order so that repeated scans (and the cap) see the same items.
// The folder is opened without following a link, so a folder swapped for a link while we walk is not entered.
bool readEntries(const QByteArray &folder, std::vector<Entry> &entries)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent *item = ::readdir(dir)) {
        // Hidden items (and "." and "..") are neither reported nor entered.
        if (item->d_name[0] == '.')
            continue;
        Entry entry;
        entry.name = QByteArray(item->d_name);
        switch (item->d_type) {
        case DT_REG:
            entry.kind = EntryKind::File;
            break;
        case DT_DIR:
            entry.kind = EntryKind::Directory;
            break;
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.kind = kindFromMode(st.st_mode);
            break;
        }
        default:
            entry.kind = EntryKind::Other;
            break;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

QString childOf(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QByteArray childOf(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

Result scan(const QStringList &sourcePaths, const QSet<QString> &knownNormalizedPaths,
            const QSet<QString> &ignoredNormalizedPaths, const QSet<QString> &ignoredDirectories,
            const QMap<QString, QSet<FileType>> &sourceFileTypes, int entryCap, std::stop_token stop)
{
    Result result;
    if (sourcePaths.isEmpty())
        return result;
    const SourceFileTypeFilter filter(sourcePaths, sourceFileTypes);
    QStringList roots;
    roots.reserve(sourcePaths.size());
    for (const QString &source : sourcePaths)
        roots.append(normalizePath(expandTilde(source)));
    // A file can be seen twice only when one source lies in (or is) another; without that, skip the found-set.
    bool overlapping = false;
    for (qsizetype i = 0; i < roots.size() && !overlapping; ++i) {
        for (qsizetype j = 0; j < roots.size() && !overlapping; ++j)
            overlapping = i != j && (roots[i] == roots[j] || isUnderAnyDirectory(roots[i], {roots[j]}));
    }
    QSet<QString> found;

    for (const QString &root : std::as_const(roots)) {
        const QByteArray rootBytes = QFile::encodeName(root);
        struct stat rootStat {};
        if (rootBytes.isEmpty() || rootBytes.contains('\0') || ::stat(rootBytes.constData(), &rootStat) != 0
            || !S_ISDIR(rootStat.st_mode))
            continue;
        if (ignoredDirectories.contains(root) || isUnderAnyDirectory(root, ignoredDirectories))
            continue;
        // Every item below a root inside a media library is inside it too.
        const bool rootInPackage = WatchScope::isInSystemPackage(root);

        std::vector<Frame> stack;
        stack.push_back(Frame{root, rootBytes, {}, 0});
        if (!readEntries(rootBytes, stack.back().entries))
            continue;

        // The root was resolved, and only real folders are entered, so each joined path is already normalized.
        qint64 count = 0;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next == frame.entries.size()) {
                FileNameDecoding::logSkipped("SourceBackfillScan", frame.path, frame.undecodable);
                stack.pop_back();
                continue;
            }
            const Entry &entry = frame.entries[frame.next++];
            if (stop.stop_requested())
                return result;
            if (++count > entryCap) {
                result.truncated = true;
                break;
            }
            const std::optional<QString> decoded = FileNameDecoding::decode(entry.name);
            if (!decoded) {
                ++frame.undecodable;
                ++result.undecodableNames;
                continue;
            }
            const QString &name = *decoded;
            if (rootInPackage || WatchScope::isSystemPackageName(name))
                continue;
            if (entry.kind == EntryKind::Directory) {
                const QString path = childOf(frame.path, name);
                if (ignoredDirectories.contains(path) || DiscoveryExclusion::excludesDirectory(path, root))
                    continue;
                Frame child{path, childOf(frame.bytes, entry.name), {}, 0};
                // A folder that cannot be read is passed over, as the walk's other errors are.
                if (readEntries(child.bytes, child.entries))
                    stack.push_back(std::move(child)); // invalidates `frame` and `entry`; nothing uses them after
            } else if (entry.kind == EntryKind::File) {
                const QString path = childOf(frame.path, name);
                if (!filter.allows(path, false) || knownNormalizedPaths.contains(path)
                    || ignoredNormalizedPaths.contains(path))
                    continue;
                if (overlapping) {
                    if (found.contains(path))
                        continue;
                    found.insert(path);
                }
                result.newPaths.append(path);
            }
        }
    }
    return result;
}

} // namespace zelvo::SourceBackfillScan
