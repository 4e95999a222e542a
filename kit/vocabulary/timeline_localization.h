#pragma once

#include "kit/database/group_record.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

enum class AlignmentAction;
enum class PartitionDimension;
enum class PartitionVerb;
enum class ShelfTransferMode;

/// The labels of undoable canvas steps, as the operation history and the canvas timeline show them. A label is
/// made once, when its step is recorded.
class TimelineLocalization final
{
public:
    TimelineLocalization() = delete;

    enum class Key {
        // Alignment and moves (the first eight in the order of AlignmentAction)
        AlignLeft,
        AlignCenterX,
        AlignRight,
        AlignTop,
        AlignCenterY,
        AlignBottom,
        DistributeHorizontally,
        DistributeVertically,
        AlignCards,
        MoveCards,
        // Shelf and other spaces
        MoveCardsToShelf,
        CopyCardsToShelf,
        CopyGroupToShelf,
        MoveShelfItemsToCanvas,
        CopyShelfItemsToCanvas,
        CopyShelfGroupToCanvas,
        MoveGroupToShelf,
        MoveShelfGroupToCanvas,
        CopyCardsToSpace,
        MoveCardsToSpace,
        // Groups
        MoveCardsOut,
        MoveCardsInto,
        RaiseGroup,
        MoveGroup,
        MoveGroups,
        StowGroups,
        RestoreGroupPositions,
        RenameGroup,
        GroupLayout,
        FallbackGroupName,
        FallbackFileName,
        CreateGroup,
        DissolveGroup,
        RemoveGroup,
        CollapseGroup,
        ExpandGroup,
        CollapseAllGroups,
        ExpandAllGroups,
        CollapseGroups,
        ExpandGroups,
        ClearGroupDestination,
        SetGroupDestination,
        KeepGroupInPlace,
        RestoreGroupMove,
        // Associations and previews
        CreateAssociation,
        SetAssociationLabel,
        ClearAssociationLabel,
        ClearAssociationDirection,
        SetAssociationDirection,
        RemoveAssociation,
        ExpandSinglePreview,
        CollapseSinglePreview,
        ExpandPreviews,
        CollapsePreviews,
        // AI and rule results
        AcceptPlacementSuggestions,
        AcceptOrganization,
        CommandPartition,
        DimensionType,
        DimensionExtension,
        DimensionModificationTime,
        VerbOrganize,
        VerbBucket,
        VerbSubdivide,
        Partition,
        SubdivisionFailed,
        SubdivisionSucceeded,
        // Blocks, stages and files
        CreateBlock,
        CreateFile,
        ConvertToBlock,
        ConvertToPlainGroup,
        MoveToStage,
        ReorderInStage,
        EditStages,
        MoveGroupIntoBlock,
        FlattenGroupIntoBlock,
        MoveGroupOutOfBlock,
        ChangeStage,
        AssignStages,
    };
    using Context = KitTextContext;

    /// The keys in declaration order.
    static const QList<Key> &allKeys();
    /// The Chinese source text of a key: its lookup key.
    static const char *sourceText(Key key);
    /// Whether the catalogs hold plural forms for the key (its count picks the form).
    static bool hasPluralForms(Key key);

    // Fixed texts.
    static QString reorderInStage();
    /// The name used when a group to be named is no longer in the snapshot.
    static QString fallbackGroupName();
    /// The name used when a file to be named is not loaded.
    static QString fallbackFileName();
    static QString clearAssociationLabel();
    static QString clearAssociationDirection();
    static QString editStages();
    /// Moving along the timeline could not verify where created files are (no key of its own).
    static QString fileVerificationFailed();
    /// An undo, redo or jump was not carried out: the canvas or its steps changed under it meanwhile (no key of its
    /// own).
    static QString canvasChangedMeanwhile();

    // Labels. Counts are never inspected: a count of 1 gets the counted wording.
    static QString alignCards(AlignmentAction action, qint64 count);
    static QString alignCards(AlignmentAction action, qint64 count, const Context &context);
    static QString moveCards(qint64 count);
    static QString moveCardsToShelf(qint64 count);
    static QString cardsToShelf(qint64 count, ShelfTransferMode mode);
    static QString moveGroupToShelf(const QString &name);
    static QString cardsToShelfGroup(const QString &name, ShelfTransferMode mode);
    static QString moveShelfItemsToCanvas(qint64 count);
    static QString shelfItemsToCanvas(qint64 count, ShelfTransferMode mode);
    static QString moveShelfGroupToCanvas(const QString &name);
    static QString shelfGroupToCanvas(const QString &name, ShelfTransferMode mode);
    static QString copyCardsToSpace(qint64 count, const QString &spaceName);
    static QString moveCardsToSpace(qint64 count, const QString &spaceName);
    static QString moveCardsOut(qint64 count);
    static QString moveCardsInto(qint64 count, const QString &groupName);
    static QString raiseGroup(const QString &groupName);
    static QString moveGroup(const QString &groupName);
    static QString moveGroups(qint64 count);
    static QString stowGroups(qint64 count);
    static QString restoreGroupPositions(qint64 count);
    static QString renameGroup(const QString &from, const QString &to);
    static QString groupLayout(const QString &action, const QString &groupName);
    /// groupLayout with the display style's action title ("显示为卡片" / "显示为缩略图").
    static QString groupDisplayStyle(GroupRecord::DisplayStyle style, const QString &groupName);
    static QString createAssociation(const QString &from, const QString &to);
    static QString setAssociationLabel(const QString &label);
    static QString setAssociationDirection(const QString &from, const QString &to);
    static QString removeAssociation(const QString &from, const QString &to);
    static QString createGroup(const QString &name, qint64 cardCount);
    static QString dissolveGroup(const QString &groupName);
    static QString removeGroup(const QString &groupName);
    static QString setGroupCollapsed(bool collapsed, const QString &name);
    static QString setGroupsCollapsed(bool collapsed, qint64 count, bool requestedAll);
    static QString setSinglePreviewExpanded(bool expanded, const QString &fileName);
    static QString setPreviewsExpanded(bool expanded, qint64 count);
    static QString setGroupDestination(const QString &name, bool isClearing);
    static QString setGroupKeepingFilesInPlace(bool keepInPlace, const QString &name);
    static QString createBlock(const QString &name);
    static QString createFile(const QString &name);
    static QString convertToBlock(const QString &name);
    static QString convertToPlainGroup(const QString &name);
    static QString moveToStage(const QString &name);
    static QString moveGroupIntoBlock(const QString &group, const QString &block);
    /// "把「container」移入框架「block」，拆开 n 个子组": the block is the first argument of the wording.
    static QString flattenGroupIntoBlock(const QString &container, const QString &block, qint64 count);
    static QString moveGroupOutOfBlock(const QString &group, const QString &block);
    static QString changeStage(const QString &group);
    static QString assignStages(const QString &block);
    static QString acceptPlacementSuggestions(qint64 count);
    static QString acceptOrganization(qint64 groupCount);
    static QString commandPartition(qint64 groupCount);
    static QString partition(PartitionDimension dimension, PartitionVerb verb, qint64 groupCount);
    static QString subdivisionSucceeded(const QString &groupName, qint64 childCount);
    static QString subdivisionFailed(const QString &groupName);

private:
    static QString localized(Key key);
    static QString alignmentName(AlignmentAction action, const Context &context);
};

} // namespace zelvo
