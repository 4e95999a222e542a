#pragma once

// The small value types that the coordinator's fields hold and that belong to the coordinator itself. Records of
// other areas (audit outcomes, dock records, selection kinds) have their own headers.

#include "kit/database/association_record.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelvo {

/// Why the snapshot is rebuilt: the content may have changed, or only positions, z-order, collapse, layout or
/// associations did (nothing that the search, the dock or the file facts depend on).
enum class RebuildReason { SearchSetMayChange, PositionOnly };

/// What the last "ignore" of new files covered.
struct IgnoreOutcome
{
    QSet<QString> ignoredFilePaths;
    QSet<QString> ignoredDirectories;
    QSet<QString> coveredPreexistingFilePaths;

    int fileCount() const { return int(ignoredFilePaths.size()); }
    int directoryCount() const { return int(ignoredDirectories.size()); }

    friend bool operator==(const IgnoreOutcome &, const IgnoreOutcome &) = default;
};

/// A group whose name should be edited in place.
struct GroupEdit
{
    QString renameGroupId;
    static GroupEdit rename(const QString &groupId) { return GroupEdit{groupId}; }
    friend bool operator==(const GroupEdit &, const GroupEdit &) = default;
};

/// The rename the inspector shows an input for: one card's name typed by hand, or a template over cards (none: the
/// whole space).
struct RenameInput
{
    enum class Kind { Manual, Template };
    Kind kind = Kind::Manual;
    QString cardId;
    std::optional<QSet<QString>> cardIds;
    static RenameInput manual(const QString &cardId) { return RenameInput{Kind::Manual, cardId, std::nullopt}; }
    static RenameInput byTemplate(const std::optional<QSet<QString>> &cardIds)
    {
        return RenameInput{Kind::Template, {}, cardIds};
    }
    friend bool operator==(const RenameInput &, const RenameInput &) = default;
};

/// What a rule partition sorts: the given cards, or every card of the space.
struct PartitionRequest
{
    /// None: the whole space.
    std::optional<QSet<QString>> cardIds;
    static PartitionRequest cards(const QSet<QString> &ids) { return PartitionRequest{ids}; }
    static PartitionRequest wholeSpace() { return PartitionRequest{}; }
    friend bool operator==(const PartitionRequest &, const PartitionRequest &) = default;
};

/// A revert of applied file moves that left failures.
struct RevertFailure
{
    QString planId;
    int failed = 0;
    bool viaRollback = false;
    friend bool operator==(const RevertFailure &, const RevertFailure &) = default;
};

struct IngestProgress
{
    enum class Phase { Reading, Placing };
    int done = 0;
    int total = 0;
    Phase phase = Phase::Reading;
    std::optional<QString> currentPath;
    friend bool operator==(const IngestProgress &, const IngestProgress &) = default;
};

/// The state of a space's canvas captured for undo.
struct CanvasUndoSnapshot
{
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QList<AssociationRecord> associations;
    QDateTime createdAt;
    friend bool operator==(const CanvasUndoSnapshot &, const CanvasUndoSnapshot &) = default;
};

// Canvas history: what a recorded step did beyond the canvas ------------------------------------------------

/// Where a file created by a canvas step lies while its step is undone. All empty: at its original path.
struct CanvasCreatedFileCredentials
{
    std::optional<QString> trashedPath;
    std::optional<qint64> trashedInode;
    /// The file went to the Trash but its place there could not be established.
    bool trashLocationUnknown = false;
    std::optional<QString> trashedVolumeUUID;

    bool isEmpty() const { return !trashedPath && !trashedInode && !trashLocationUnknown && !trashedVolumeUUID; }
    friend bool operator==(const CanvasCreatedFileCredentials &, const CanvasCreatedFileCredentials &) = default;
};

/// A new empty file that a canvas step created. Shared by the entry and its replays, which update `credentials`.
struct CanvasCreatedFileTransition
{
    QString originalPath;
    QString fileRefId;
    QString cardId;
    CanvasCreatedFileCredentials credentials;
    friend bool operator==(const CanvasCreatedFileTransition &, const CanvasCreatedFileTransition &) = default;
};

/// The placement of the cards and shelf items a transfer to or from the shelf touched, before and after it.
struct CanvasShelfTransition
{
    CanvasPlacementState before;
    CanvasPlacementState after;
    friend bool operator==(const CanvasShelfTransition &, const CanvasShelfTransition &) = default;
};

/// The groups and cards a step created in another space, in creation order.
struct CanvasCrossSpaceTransition
{
    QString destinationSessionId;
    QList<GroupRecord> createdGroups;
    QList<CardRecord> createdCards;
    friend bool operator==(const CanvasCrossSpaceTransition &, const CanvasCrossSpaceTransition &) = default;
};

/// One recorded canvas step: the state just before it, its label and kind, and what it did beyond the canvas.
struct CanvasUndoEntry
{
    qint64 id = 0;
    CanvasUndoSnapshot snapshot;
    QString label;
    CanvasOperationKind kind{};
    std::optional<CanvasShelfTransition> shelfTransition;
    std::optional<CanvasCrossSpaceTransition> crossSpaceTransition;
    /// Shared: the step and its replays see the same record of where the created file went.
    std::shared_ptr<CanvasCreatedFileTransition> createdFileTransition;
    friend bool operator==(const CanvasUndoEntry &, const CanvasUndoEntry &) = default;
};
// (end of canvas history types)

} // namespace zelvo
