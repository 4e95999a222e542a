/*
 * Answers the planner's questions about the disk, turns conflict policies to and from text, and
 * sums up a finished draft. `live()` fills a probe with small functions, so the planning code
 * never calls the system itself; a path that is empty or holds a NUL is turned away before the
 * system calls made here. Failures come back as false or as no value, not as exceptions. The
 * counts are worked out from the draft's lists at each call, so they follow later changes to the
 * items.
 */
#include "kit/planner/plan_builder.h"

#include "kit/base/path_normalization.h"
#include "kit/plan/resolved_destination.h"
#include "kit/database/file_stat.h"
#include "kit/database/zelvo_data_directory.h"
#include "kit/fileops/trash_membership.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/listed_entry_kinds.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

QByteArray systemPath(const QString &path)
{
    return QFile::encodeName(path);
}

bool usableSystemPath(const QByteArray &encoded)
{
    // A NUL inside the text would make the system look at a shorter, different path.
    return !encoded.isEmpty() && !encoded.contains('\0');
}

} // namespace

PlanBuilder::FSProbe PlanBuilder::FSProbe::live()
{
    FSProbe probe;
    probe.fileExists = [](const QString &path) {
        const QByteArray encoded = systemPath(path);
        if (!usableSystemPath(encoded))
            return false;
        struct stat info{};
        // Whatever has the name occupies it, a dangling symbolic link too (a move onto it could not succeed): one
        // lstat answers for all of them.
        return ::lstat(encoded.constData(), &info) == 0;
    };
    // No value means the names are not known, while an empty list means the folder has no entries.
    // Callers that take an unlisted name as free depend on that difference.
    probe.listFolder = [](const QString &path) -> std::optional<QStringList> {
        const QByteArray encoded = systemPath(path);
        if (!usableSystemPath(encoded))
            return std::nullopt;
        DIR *folder = ::opendir(encoded.constData());
        if (!folder)
            return std::nullopt;
        QStringList names;
        // `readdir` returns null both at the end and on an error, and only `errno` tells them
        // apart, so it has to be zero before each call.
        errno = 0;
        while (const dirent *entry = ::readdir(folder)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names.append(QFile::decodeName(name));
            // Work on the entry may have left a value in `errno`, which would make a normal end
            // look like a failure.
            errno = 0;
        }
        // Read before `closedir`, which can change `errno` itself.
        const bool complete = errno == 0;
        ::closedir(folder);
        if (!complete)
            return std::nullopt;
        return names;
    };
    probe.isWritableDirectory = [](const QString &path) {
        const QByteArray encoded = systemPath(path);
        if (!usableSystemPath(encoded))
            return false;
        // `stat` follows symbolic links, unlike the `lstat` in `fileExists`, so a link to a folder
        // counts as a folder here.
        struct stat info{};
        if (::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        // Making an entry in a folder takes both write and search permission; one without the
        // other is not enough.
        return ::access(encoded.constData(), W_OK | X_OK) == 0;
    };
    probe.isInTrash = [](const QString &path) { return FileRefStore::isInTrash(path); };
    probe.isInTrashForOneBuild = [] {
        // Each call starts with fresh state, so nothing is carried from one build to the next. The
        // pointers are shared because copies of the returned function must keep using the same
        // state.
        auto membership = std::make_shared<TrashMembership>();
        // Most files of a plan share a few folders: a folder's listing tells that a file is a regular one on the
        // folder's volume (judged by its folder) or absent, where the membership would stat each file.
        auto listings = std::make_shared<ListedEntryKinds>();
        return std::function<bool(const QString &)>([membership, listings](const QString &path) {
            const ListedEntryKinds::Answer known = listings->entryOf(path);
            switch (known.kind) {
            case ListedEntryKinds::Kind::Absent:
                // The empty identity tells the membership that no file is there, which is
                // different from the call without an identity below.
                return membership->contains(path, std::optional<FileIdentity>());
            case ListedEntryKinds::Kind::RegularOnFolderVolume: {
                FileIdentity identity;
                identity.type = FileIdentity::Type::Regular;
                identity.deviceID = known.deviceID;
                return membership->contains(path, identity);
            }
            case ListedEntryKinds::Kind::Unknown:
                break;
            }
            return membership->contains(path);
        });
    };
    probe.realPath = &ResolvedDestination::liveRealPath;
    // An inode number is unique only within its file system, so the device must match too. Two
    // spellings of one name on a volume that ignores letter case match, and so do hard links; a
    // symbolic link does not match its target.
    probe.sameFile = [](const QString &a, const QString &b) {
        const QByteArray first = systemPath(a);
        const QByteArray second = systemPath(b);
        if (!usableSystemPath(first) || !usableSystemPath(second))
            return false;
        struct stat firstInfo{};
        struct stat secondInfo{};
        return ::lstat(first.constData(), &firstInfo) == 0 && ::lstat(second.constData(), &secondInfo) == 0
            && firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
    };
    probe.deviceID = [](const QString &path) -> std::optional<qint64> {
        try {
            return FileStat::at(path).deviceID;
        } catch (const FileStatError &) {
            return std::nullopt;
        }
    };
    // Named without creating it: planning must not change the disk.
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With an empty base the joined path would begin at the root, so the field is left as it was.
    if (!appData.isEmpty()) {
        probe.dataDirectory
            = standardizePath(appData + u'/' + QString::fromLatin1(ZelvoDataDirectory::kFolderName));
    }
    return probe;
}

QString PlanBuilder::conflictPolicyRawValue(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::AppendIndex:
        return QStringLiteral("appendIndex");
    case ConflictPolicy::Skip:
        return QStringLiteral("skip");
    case ConflictPolicy::Overwrite:
        return QStringLiteral("overwrite");
    }
    return QStringLiteral("appendIndex");
}

// The reverse of `conflictPolicyRawValue`, so the two must change together. The match is exact:
// "skip" is accepted, "Skip" gives no value.
std::optional<PlanBuilder::ConflictPolicy> PlanBuilder::conflictPolicyFromRawValue(const QString &text)
{
    if (text == QLatin1String("appendIndex"))
        return ConflictPolicy::AppendIndex;
    if (text == QLatin1String("skip"))
        return ConflictPolicy::Skip;
    if (text == QLatin1String("overwrite"))
        return ConflictPolicy::Overwrite;
    return std::nullopt;
}

// One blocking issue is enough, and an item without issues is not blocked.
bool PlanBuilder::DraftItem::blocked() const
{
    return std::any_of(issues.begin(), issues.end(), [](const Issue &issue) { return issue.blocks(); });
}

bool PlanBuilder::DraftItem::has(Issue::Kind kind) const
{
    return std::any_of(issues.begin(), issues.end(), [kind](const Issue &issue) { return issue.kind == kind; });
}

namespace {

template<typename Predicate>
int countItems(const std::vector<PlanBuilder::DraftItem> &items, Predicate predicate)
{
    return int(std::count_if(items.begin(), items.end(), predicate));
}

} // namespace

int PlanBuilder::Draft::moveCount() const
{
    return countItems(items, [](const DraftItem &item) { return item.op == PlanItemRecord::Op::Move; });
}

int PlanBuilder::Draft::renameCount() const
{
    // A `MoveRename` counts here and not in `moveCount`, so no item is in both. One item of each
    // of the three operations gives 1 move and 2 renames, blocked items included.
    return countItems(items, [](const DraftItem &item) {
        return item.op == PlanItemRecord::Op::Rename || item.op == PlanItemRecord::Op::MoveRename;
    });
}

int PlanBuilder::Draft::conflictCount() const
{
    // An item that both overwrites and was renamed counts once. Two overwriting items, three other
    // renamed ones and one skipped by the user give 6.
    return countItems(items,
                      [](const DraftItem &item) {
                          return item.overwrite || item.has(Issue::Kind::RenamedToAvoidCollision);
                      })
        + userSkippedCount();
}

int PlanBuilder::Draft::userSkippedCount() const
{
    return int(skippedItems.size());
}

int PlanBuilder::Draft::blockedCount() const
{
    return countItems(items, [](const DraftItem &item) { return item.blocked(); });
}

int PlanBuilder::Draft::skipCount() const
{
    // Blocked items stay in `items`, while the other two groups have lists of their own. One
    // skipped, two blocked and three already in place give 6.
    return userSkippedCount() + blockedCount() + int(alreadyAtDestinationItems.size());
}

int PlanBuilder::Draft::crossVolumeCount() const
{
    return countItems(items, [](const DraftItem &item) { return item.has(Issue::Kind::CrossVolume); });
}

int PlanBuilder::Draft::willCreateDirectoryCount() const
{
    return countItems(items, [](const DraftItem &item) { return item.has(Issue::Kind::WillCreateDirectory); });
}

int PlanBuilder::Draft::renamedCount() const
{
    return countItems(items, [](const DraftItem &item) { return item.has(Issue::Kind::RenamedToAvoidCollision); });
}

} // namespace zelvo
