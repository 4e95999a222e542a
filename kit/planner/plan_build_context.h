#pragma once

#include "kit/planner/plan_builder.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zelvo {

/// The working state of one plan build and the path rules every builder shares: per-build caches of the answers
/// about folders, the set of targets already given to earlier items, and the free-name search. It lives for one
/// builder call only, so nothing it remembers can go stale between builds.
class PlanBuildContext
{
public:
    using Issue = PlanBuilder::Issue;
    using DraftItem = PlanBuilder::DraftItem;

    /// The outcome of checking a destination folder: the folder issue, if any, and the folder whose device number
    /// stands for the destination (the destination itself, or its nearest existing ancestor).
    struct DestinationCheck
    {
        std::optional<Issue::Kind> issue;
        QString anchor;
    };

    explicit PlanBuildContext(const PlanBuilder::FSProbe &probe);
    PlanBuildContext(const PlanBuildContext &) = delete;
    PlanBuildContext &operator=(const PlanBuildContext &) = delete;

    /// Asked of the disk every time: a target can appear between two items.
    bool fileExists(const QString &path) const;
    bool isInTrash(const QString &path) const;
    /// True when the reference cannot take part in any plan: missing, excluded, trashed, or lying in a Trash folder.
    bool isUnplannable(const FileRefRecord &ref) const;

    /// The destination check of a folder, cached per folder for the build.
    DestinationCheck checkDestination(const QString &directory);
    /// The device number of the file system holding `path`, cached per path for the build.
    std::optional<qint64> deviceID(const QString &path);
    /// Both device numbers are known and differ: the move crosses file systems.
    bool crossesVolumes(const QString &sourceFolder, const QString &anchor);

    bool isClaimed(const QString &path) const;
    void claim(const QString &path);
    /// Something exists at the path, or an earlier item of this draft goes there. Past the first few names asked
    /// of one folder, the folder is listed once: an ASCII name that no entry matches, even ignoring letter case, is
    /// free without asking the disk (in a folder of ASCII names only); any other is asked as `fileExists` asks.
    bool isTaken(const QString &path) const { return targetExists(path) || isClaimed(path); }
    /// How many names of one folder `isTaken` asks of the disk before it lists the folder.
    static constexpr int namesAskedBeforeListing = 32;

    /// The first free "stem N.ext" (N = 2, 3, …) in `folder` for the wanted `name`. The file's own path counts as
    /// free, and the search gives up testing at N = 10000. The stem is shortened where the numbered name would not
    /// fit in one path component.
    QString freeName(const QString &folder, const QString &name, const QString &currentPath) const;
    /// Settles an item whose wanted target is taken, by the file's conflict policy: `Overwrite` of a file that is
    /// on disk and not claimed marks the item as overwriting; otherwise (or with `AppendIndex`) the item gets a free
    /// name. Returns true, changing nothing, when the policy is `Skip`.
    bool settleTakenTarget(PlanBuilder::DraftItem &item, const QString &wanted, const QString &folder,
                           const QString &name, const QString &currentPath, PlanBuilder::ConflictPolicy policy) const;

    /// Whether a destination folder that a model suggested may be used: an absolute path that standardizing leaves
    /// as it is, whose components are usable names, outside hidden folders, the data folder and Trash folders.
    bool isAcceptableModelDestination(const QString &path) const;

    static QString parentPath(const QString &path);
    static QString lastComponent(const QString &path);
    /// `folder` and `name` joined by exactly one separator.
    static QString appendComponent(const QString &folder, const QString &name);
    /// The form in which two paths are equal: canonically equivalent text compares equal.
    static QString equalityKey(const QString &path);
    /// `equalityKey` of the lowercased path, for tests where letter case must not matter.
    static QString caseKey(const QString &path);
    static bool sameText(const QString &a, const QString &b) { return equalityKey(a) == equalityKey(b); }
    /// True when the file at `current` already lies in `folder` under `name`, also when `folder` (or one of its
    /// ancestors) is reached through a symbolic link: both sides are compared by the real path of their nearest
    /// existing ancestor.
    bool isAlreadyAt(const QString &folder, const QString &name, const QString &current) const;
    /// True when `path` lies strictly below `folder`; both given as keys of the same kind.
    static bool isBelow(const QString &path, const QString &folder);

    /// The file name a proposal can become: its last path component without control characters and at most 255
    /// bytes long; empty when nothing usable remains (also for "." and "..").
    static QString usableFileName(const QString &proposal);

    /// The ids of the file references whose cards are sent to two or more different folders. Cards without an
    /// entry in `directoriesByCardId` take no part.
    /// Makes room for the targets of about `count` items, so that claiming them does not grow the set step by step.
    void expectItems(std::size_t count) { m_claimed.reserve(qsizetype(count)); }

    static QSet<QString> conflictingReferences(const std::vector<CardRecord> &cards,
                                               const QHash<QString, QString> &directoriesByCardId);

    /// Keeps a plan from holding one item inside another item's folder: an item whose file lies inside a folder
    /// that another item moves or trashes is ordered before that item (the order stays stable otherwise); an item
    /// that would land inside a moving folder, inside another item's target, onto a folder that holds a moving file,
    /// or inside itself is blocked with `ConflictingReferenceDestinations`.
    static void settleNestedItems(std::vector<DraftItem> &items);

    /// The operation of a planned move: `rename` when the folder does not change, else `move` when the name does
    /// not change, else `moveRename`.
    static PlanItemRecord::Op operationFor(const QString &targetFolder, const QString &sourceFolder,
                                           const QString &target, const QString &sourceName);

private:
    /// `isAlreadyAt` asked of the paths themselves.
    bool isAlreadyAtWorkedOut(const QString &folder, const QString &name, const QString &current) const;

    /// The probe's real path of a folder, asked once per folder for the build (every item of a folder shares it).
    std::optional<QString> realPathCached(const QString &path) const;
    bool existsCached(const QString &path);
    bool targetExists(const QString &path) const;
    bool writableDirectoryCached(const QString &path);

    const PlanBuilder::FSProbe &m_probe;
    QHash<QString, bool> m_exists;
    QHash<QString, bool> m_writableDirectories;
    QHash<QString, std::optional<qint64>> m_devices;
    QHash<QString, DestinationCheck> m_destinationChecks;
    QSet<QString> m_claimed;
    /// The probe's Trash check, or the one it makes for this build.
    std::function<bool(const QString &)> m_isInTrash;
    mutable QHash<QString, std::optional<QString>> m_realPaths;
    /// `isAlreadyAt`'s last answer for a file keeping its name: the destination, the file's folder as written.
    struct AlreadyAtAnswer
    {
        QString folder;
        QString currentFolder;
        bool answer = false;
    };
    mutable std::optional<AlreadyAtAnswer> m_lastAlreadyAt;
    /// A destination folder's names as `isTaken` lists them: how often it was asked, and the `caseKey`s of the
    /// entries once listed (nothing while not listed, or when the listing failed).
    struct FolderListing
    {
        int asked = 0;
        bool listed = false;
        std::optional<QSet<QString>> keys;
    };
    mutable QHash<QString, FolderListing> m_listings;
    /// `realPathCached` in the form `ResolvedDestination` takes.
    std::function<std::optional<QString>(const QString &)> m_cachedRealPath;
};

} // namespace zelvo
