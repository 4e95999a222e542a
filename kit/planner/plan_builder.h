#pragma once

#include "kit/database/plan_item_record.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zelvo {

struct CardRecord;
struct FileRefRecord;
struct GroupRecord;

/// Turns a picture of the canvas into a draft of file operations. A draft changes nothing on disk; every question
/// asked of the disk goes through the injected probe, so drafts can be built on any thread and in tests.
class PlanBuilder
{
public:
    PlanBuilder() = delete;

    /// The only questions a builder asks of the disk.
    struct FSProbe
    {
        std::function<bool(const QString &)> fileExists;
        std::function<bool(const QString &)> isWritableDirectory;
        /// The names in a folder, nothing when it cannot be listed. A build that asks about many names in one folder
        /// lists it once and asks the disk only about names the listing may hold. Empty: every name is asked with
        /// `fileExists`.
        std::function<std::optional<QStringList>(const QString &)> listFolder;
        std::function<bool(const QString &)> isInTrash;
        /// Makes a check that answers as `isInTrash` does for the length of one build, remembering what it found
        /// about folders meanwhile. Empty: `isInTrash` is asked for every path.
        std::function<std::function<bool(const QString &)>()> isInTrashForOneBuild;
        std::function<std::optional<qint64>(const QString &)> deviceID;
        /// The real path of an existing path (symbolic links resolved), nothing when it does not exist. Empty: paths
        /// are compared as written.
        std::function<std::optional<QString>(const QString &)> realPath;
        /// Whether both paths name one file (the same device and inode). Decides whether a name that differs from a
        /// file's own only in letter case is that file (a case-only rename) or another file it would collide with.
        /// Empty: such a name is taken to be the file itself.
        std::function<bool(const QString &, const QString &)> sameFile;
        /// The application's data folder; destinations a model suggests may not lie in it. Empty: not checked.
        QString dataDirectory;

        /// The probe bound to the real file system.
        static FSProbe live();
    };

    struct Issue
    {
        enum class Kind {
            RenamedToAvoidCollision,
            ConflictingReferenceDestinations,
            OverwriteExisting,
            TargetDirectoryMissing,
            TargetNotWritable,
            CrossVolume,
            WillCreateDirectory,
        };
        Kind kind = Kind::RenamedToAvoidCollision;
        /// The wanted target path of `RenamedToAvoidCollision`; empty for the other kinds.
        QString original;

        static Issue renamedToAvoidCollision(const QString &original) { return {Kind::RenamedToAvoidCollision, original}; }
        static Issue of(Kind kind) { return {kind, {}}; }
        bool blocks() const
        {
            return kind == Kind::ConflictingReferenceDestinations || kind == Kind::TargetDirectoryMissing
                || kind == Kind::TargetNotWritable;
        }
        friend bool operator==(const Issue &, const Issue &) = default;
    };

    enum class ConflictPolicy { AppendIndex, Skip, Overwrite };
    /// "appendIndex", "skip", "overwrite".
    static QString conflictPolicyRawValue(ConflictPolicy policy);
    static std::optional<ConflictPolicy> conflictPolicyFromRawValue(const QString &text);

    struct DraftItem
    {
        QString fileRefId;
        PlanItemRecord::Op op = PlanItemRecord::Op::Move;
        QString fromPath;
        /// Empty for trash items.
        QString toPath;
        std::vector<Issue> issues;
        bool overwrite = false;

        bool blocked() const;
        bool has(Issue::Kind kind) const;
        friend bool operator==(const DraftItem &, const DraftItem &) = default;
    };

    struct Draft
    {
        std::vector<DraftItem> items;
        QStringList droppedRefIds;
        int ungroupedCount = 0;
        std::vector<DraftItem> skippedItems;
        std::vector<DraftItem> alreadyAtDestinationItems;

        int moveCount() const;
        int renameCount() const;
        int conflictCount() const;
        int userSkippedCount() const;
        int blockedCount() const;
        int skipCount() const;
        int crossVolumeCount() const;
        int willCreateDirectoryCount() const;
        int renamedCount() const;

        friend bool operator==(const Draft &, const Draft &) = default;
    };

    /// Plans moving each plain move group's files into the group's destination folder.
    static Draft build(const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards,
                       const std::vector<FileRefRecord> &refs, const FSProbe &probe,
                       const QHash<QString, QString> &renames,
                       const QHash<QString, ConflictPolicy> &conflictPolicies,
                       const QHash<QString, QString> &defaultDests);

    static Draft buildRename(const std::vector<FileRefRecord> &refs, const QHash<QString, QString> &renames,
                             const FSProbe &probe);
    static Draft buildExport(const std::vector<CardRecord> &cards, const std::vector<GroupRecord> &groups,
                             const std::vector<FileRefRecord> &refs, const FSProbe &probe, const QString &root,
                             const QHash<QString, QString> &subdirNames);
    static Draft buildTrash(const std::vector<CardRecord> &cards, const std::vector<FileRefRecord> &refs,
                            const FSProbe &probe);
    static Draft buildMoveToDirectories(const std::vector<CardRecord> &cards, const std::vector<FileRefRecord> &refs,
                                        const FSProbe &probe, const QHash<QString, QString> &directoriesByCardId,
                                        const QHash<QString, ConflictPolicy> &conflictPolicies,
                                        bool reportUnchanged);
    static Draft buildMoveToDirectory(const std::vector<CardRecord> &cards, const std::vector<FileRefRecord> &refs,
                                      const FSProbe &probe, const QString &directory,
                                      const QHash<QString, ConflictPolicy> &conflictPolicies);
};

} // namespace zelvo
