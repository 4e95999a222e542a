#pragma once

#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/canvas_interaction/new_file_kind.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelvo {

// The canvas vocabulary shared by the context menu, the control island and the menu bar: the kinds of canvas
// actions, the segments and families menus sort them into, the descriptor of one offered action and the target of a
// canvas menu.

/// The canvas actions, in their declaration order.
enum class CanvasActionKind {
    Open,
    RevealInFinder,
    RemoveFromSpace,
    MoveToDirectory,
    Trash,
    Relocate,
    Organize,
    RenameCard,
    AssociateTo,
    Group,
    GroupSmart,
    MoveToGroup,
    RenameByTemplate,
    RenameSmart,
    Compare,
    TogglePreview,
    PartitionSelection,
    PartitionSmart,
    AlignCards,
    GroupAsBlock,
    RenameGroup,
    DissolveGroup,
    RemoveGroup,
    MoveMembersToDirectory,
    TrashMembers,
    ChangeGroupDestination,
    ToggleGroupKeep,
    ConvertToBlock,
    ConvertToPlainGroup,
    CreateBlock,
    CreateFile,
    RenameGroupSmart,
    SubdivideSmart,
    SubdividePartition,
    StowAllGroups,
    RestoreGroupPositions,
    CopyToSpace,
    MoveToSpace,
};

/// Every kind in declaration order.
const QList<CanvasActionKind> &allCanvasActionKinds();

/// The segments of a context menu, in the order they are laid out; raw values 0 to 5.
enum class CanvasMenuSegment { View = 0, Organize = 1, Edit = 2, Destination = 3, Create = 4, Remove = 5 };

/// The segment of a raw value; none outside 0 to 5.
std::optional<CanvasMenuSegment> canvasMenuSegmentFromRawValue(int rawValue);

/// Where a kind stands in the context menu: its segment and its order inside the segment.
struct CanvasMenuPlacement
{
    CanvasMenuSegment segment = CanvasMenuSegment::View;
    int order = 0;
    friend bool operator==(const CanvasMenuPlacement &, const CanvasMenuPlacement &) = default;
};
CanvasMenuPlacement contextMenuPlacement(CanvasActionKind kind);

/// The submenus related actions are gathered into.
enum class CanvasActionFamily { GroupCreate, Bucket, Rename, Subdivide, Convert, CreateBlock, CreateFile, OtherSpaces };
QString canvasActionFamilyTitle(CanvasActionFamily family);

/// The button of an action on the floating control island.
struct IslandPlacement
{
    enum class Role { Primary, Light };

    Role role = Role::Light;
    /// Position among the island's buttons, lower first.
    int order = 0;
    /// The symbol name of the button.
    QString icon;
    /// The button shows a pressed state.
    bool isActive = false;
    /// A shorter title that replaces the descriptor's on the island.
    std::optional<QString> title;

    static IslandPlacement primary(int order, const QString &icon, std::optional<QString> title = std::nullopt)
    {
        return {Role::Primary, order, icon, false, std::move(title)};
    }
    static IslandPlacement light(int order, const QString &icon, bool isActive = false)
    {
        return {Role::Light, order, icon, isActive, std::nullopt};
    }

    friend bool operator==(const IslandPlacement &, const IslandPlacement &) = default;
};

QString canvasActionKindName(CanvasActionKind kind);

/// One offered action: its kind, whether it can run now and the refusal or help text, then its title and where the
/// menus and the island place it.
struct CanvasActionDescriptor
{
    CanvasActionKind kind = CanvasActionKind::Open;
    bool enabled = false;
    /// Help text; for a disabled entry, as a rule, why it is disabled.
    std::optional<QString> tooltip;
    /// The menu title, localised and with its count filled in.
    QString title;
    /// A destructive entry: drawn in red while enabled.
    bool isDanger = false;
    /// 0 ordinary, 1 moving files to a folder, 2 removing a group, 3 the Trash.
    int section = 0;
    CanvasMenuSegment segment = CanvasMenuSegment::View;
    int contextMenuOrder = 0;
    /// Stays in the list for the island and the menu bar, but the context menu leaves it out.
    bool hiddenInContextMenu = false;
    std::optional<IslandPlacement> island;
    std::optional<GroupRecord::Kind> blockKind;
    std::optional<PartitionDimension> dimension;
    std::optional<NewFileKind> newFileKind;
    std::optional<CanvasActionFamily> family;
    /// The run inside the family submenu; runs are separated.
    int familyGroup = 0;

    /// The island's shorter title when it has one, else the menu title.
    QString islandTitle() const { return island && island->title ? *island->title : title; }

    friend bool operator==(const CanvasActionDescriptor &, const CanvasActionDescriptor &) = default;
};

/// Whether the list has an enabled descriptor of the kind; the tooltip of the first descriptor of the kind.
bool hasEnabled(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind);
std::optional<QString> tooltipOf(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind);

/// The partition dimensions and the alignments in menu order.
inline constexpr PartitionDimension kPartitionDimensions[] = {PartitionDimension::Type, PartitionDimension::Ext,
                                                              PartitionDimension::Mtime};
inline constexpr AlignmentAction kAlignmentActions[] = {
    AlignmentAction::AlignLeft,   AlignmentAction::AlignCenterX,           AlignmentAction::AlignRight,
    AlignmentAction::AlignTop,    AlignmentAction::AlignCenterY,           AlignmentAction::AlignBottom,
    AlignmentAction::DistributeHorizontally, AlignmentAction::DistributeVertically,
};

/// The raw values of the partition verbs ("整理", "分桶", "细分") and back; the rule-partition menu titles.
QString partitionVerbRawValue(PartitionVerb verb);
std::optional<PartitionVerb> partitionVerbFromRawValue(QStringView rawValue);
QString partitionVerbMenuTitle(PartitionVerb verb);
inline constexpr PartitionVerb kPartitionVerbs[] = {PartitionVerb::WholeSpace, PartitionVerb::Selection,
                                                    PartitionVerb::Group};

/// "txt" or "md"; "文本文件" or "Markdown".
QString newFileKindExtension(NewFileKind kind);
QString newFileKindTitle(NewFileKind kind);
inline constexpr NewFileKind kNewFileKinds[] = {NewFileKind::PlainText, NewFileKind::Markdown};

/// Alignment titles as written and as looked up; whether an action distributes, and the fewest cards it needs.
QString alignmentDisplayName(AlignmentAction action);
QString alignmentMenuTitle(AlignmentAction action);
bool alignmentIsDistribution(AlignmentAction action);
int alignmentMinimumCount(AlignmentAction action);

/// "自动排列", a rule's title ("紧凑", "按名称", "按类型", "按修改日期"), "恢复自动大小"; "组内排列" for the submenu.
QString groupLayoutActionTitle(const GroupLayoutAction &action);
QString groupLayoutMenuTitle();

/// The stable names of a partition dimension ("type", "ext", "mtime") and of an alignment ("alignLeft", ...), as
/// menu items and command arguments spell them, and back: none for a name that is not one.
QString partitionDimensionName(PartitionDimension dimension);
std::optional<PartitionDimension> partitionDimensionFromName(QStringView name);
QString alignmentActionName(AlignmentAction action);
std::optional<AlignmentAction> alignmentActionFromName(QStringView name);

/// What a canvas menu acts on. Only the fields of the target's kind are set; the others keep their defaults.
struct CanvasMenuTarget
{
    enum class Kind { SingleCard, MultiCard, Group, Canvas, SpatialSelection };

    Kind kind = Kind::Canvas;
    /// The card of a single-card target; the cards of a multi-card target, sorted.
    QStringList cardIds;
    /// One card: its file can be moved, renamed or handed to the model; the file is known and not missing; the card
    /// is in preview display; it belongs to no group.
    bool movable = false;
    bool exists = false;
    bool isPreview = false;
    bool loose = false;
    /// Several cards: every one is in preview display; how many belong to no group.
    bool allPreview = false;
    int looseCount = 0;
    /// Of a group target: the group, its cards (those of its child groups included), whether and how it may be
    /// split, its action, its destination folder's name, its kind and whether it has no parent.
    QString groupId;
    int memberCount = 0;
    std::optional<GroupHierarchy::SubdivideEligibility> subdivide;
    GroupRecord::Action groupAction = GroupRecord::Action::Move;
    std::optional<QString> destinationName;
    GroupRecord::Kind groupKind = GroupRecord::Kind::Plain;
    bool isTopLevel = true;
    /// Of the canvas: top-level groups, whether one of them is stowed, cards in no group, all cards.
    int groupCount = 0;
    bool hasStowedGroups = false;
    int looseCardCount = 0;
    int cardCount = 0;

    static CanvasMenuTarget singleCard(const QString &id, bool movable, bool exists, bool isPreview, bool loose);
    static CanvasMenuTarget multiCard(QStringList ids, bool allPreview, int looseCount);
    /// A top-level plain group.
    static CanvasMenuTarget group(const QString &id, int memberCount,
                                  std::optional<GroupHierarchy::SubdivideEligibility> subdivide,
                                  GroupRecord::Action action, std::optional<QString> destinationName);
    static CanvasMenuTarget canvas(int groupCount, bool hasStowedGroups, int looseCardCount, int cardCount);
    static CanvasMenuTarget spatialSelection();

    friend bool operator==(const CanvasMenuTarget &, const CanvasMenuTarget &) = default;
};

} // namespace zelvo
