/*
 * Holds the fixed vocabulary of the canvas menus: the names, titles and menu places of actions,
 * and the targets a menu can open on. Internal names and raw values are plain literals, while menu
 * titles go through KitLocalization. Reverse lookups walk a list of values and compare against the
 * forward function, so each pair shares a single table. The target factories fill in the fields
 * that belong to one kind of target, and two small queries search a finished list of action
 * descriptors. The switches have no default branch, so a new enumerator needs its own case in each
 * of them.
 */
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include "kit/vocabulary/kit_localization.h"

#include <algorithm>

namespace zelvo {

// Built once, on the first call, and shared afterwards, so the returned reference stays valid
// while the program runs.
const QList<CanvasActionKind> &allCanvasActionKinds()
{
    static const QList<CanvasActionKind> kinds = [] {
        QList<CanvasActionKind> all;
        // Casting the counter relies on the enumerators running from 0 to MoveToSpace without
        // gaps. A kind declared after MoveToSpace would be missing from the list until this bound
        // changes.
        for (int i = 0; i <= int(CanvasActionKind::MoveToSpace); ++i)
            all.append(CanvasActionKind(i));
        return all;
    }();
    return kinds;
}

// These names are not translated, so they read the same in every interface language. Each must
// stay distinct if a name is to identify its kind.
QString canvasActionKindName(CanvasActionKind kind)
{
    switch (kind) {
    case CanvasActionKind::Open: return QStringLiteral("open");
    case CanvasActionKind::RevealInFinder: return QStringLiteral("revealInFinder");
    case CanvasActionKind::RemoveFromSpace: return QStringLiteral("removeFromSpace");
    case CanvasActionKind::MoveToDirectory: return QStringLiteral("moveToDirectory");
    case CanvasActionKind::Trash: return QStringLiteral("trash");
    case CanvasActionKind::Relocate: return QStringLiteral("relocate");
    case CanvasActionKind::Organize: return QStringLiteral("organize");
    case CanvasActionKind::RenameCard: return QStringLiteral("renameCard");
    case CanvasActionKind::AssociateTo: return QStringLiteral("associateTo");
    case CanvasActionKind::Group: return QStringLiteral("group");
    case CanvasActionKind::GroupSmart: return QStringLiteral("groupSmart");
    case CanvasActionKind::MoveToGroup: return QStringLiteral("moveToGroup");
    case CanvasActionKind::RenameByTemplate: return QStringLiteral("renameByTemplate");
    case CanvasActionKind::RenameSmart: return QStringLiteral("renameSmart");
    case CanvasActionKind::Compare: return QStringLiteral("compare");
    case CanvasActionKind::TogglePreview: return QStringLiteral("togglePreview");
    case CanvasActionKind::PartitionSelection: return QStringLiteral("partitionSelection");
    case CanvasActionKind::PartitionSmart: return QStringLiteral("partitionSmart");
    case CanvasActionKind::AlignCards: return QStringLiteral("alignCards");
    case CanvasActionKind::GroupAsBlock: return QStringLiteral("groupAsBlock");
    case CanvasActionKind::RenameGroup: return QStringLiteral("renameGroup");
    case CanvasActionKind::DissolveGroup: return QStringLiteral("dissolveGroup");
    case CanvasActionKind::RemoveGroup: return QStringLiteral("removeGroup");
    case CanvasActionKind::MoveMembersToDirectory: return QStringLiteral("moveMembersToDirectory");
    case CanvasActionKind::TrashMembers: return QStringLiteral("trashMembers");
    case CanvasActionKind::ChangeGroupDestination: return QStringLiteral("changeGroupDestination");
    case CanvasActionKind::ToggleGroupKeep: return QStringLiteral("toggleGroupKeep");
    case CanvasActionKind::ConvertToBlock: return QStringLiteral("convertToBlock");
    case CanvasActionKind::ConvertToPlainGroup: return QStringLiteral("convertToPlainGroup");
    case CanvasActionKind::CreateBlock: return QStringLiteral("createBlock");
    case CanvasActionKind::CreateFile: return QStringLiteral("createFile");
    case CanvasActionKind::RenameGroupSmart: return QStringLiteral("renameGroupSmart");
    case CanvasActionKind::SubdivideSmart: return QStringLiteral("subdivideSmart");
    case CanvasActionKind::SubdividePartition: return QStringLiteral("subdividePartition");
    case CanvasActionKind::StowAllGroups: return QStringLiteral("stowAllGroups");
    case CanvasActionKind::RestoreGroupPositions: return QStringLiteral("restoreGroupPositions");
    case CanvasActionKind::CopyToSpace: return QStringLiteral("copyToSpace");
    case CanvasActionKind::MoveToSpace: return QStringLiteral("moveToSpace");
    }
    // Reached only when the value matches no enumerator, for instance after casting an arbitrary
    // integer. Q_UNREACHABLE makes that undefined behaviour in release builds, so callers must
    // pass a declared kind; the return after it is no fallback to rely on.
    Q_UNREACHABLE();
    return QString();
}

// Both ends are checked before the cast, so an integer outside the range gives none instead of an
// invalid enumerator. This holds only while View is the lowest segment, Remove the highest, and
// the values between them have no gaps.
std::optional<CanvasMenuSegment> canvasMenuSegmentFromRawValue(int rawValue)
{
    if (rawValue < int(CanvasMenuSegment::View) || rawValue > int(CanvasMenuSegment::Remove))
        return std::nullopt;
    return CanvasMenuSegment(rawValue);
}

// Gives each kind a segment and a number that separates kinds within it. Organize uses 0 to 4:
// grouping shares 0, partitioning and subdividing share 1, moving to a group and converting share
// 2, Relocate has 3, and aligning, stowing and restoring positions share 4. Destination uses 0 for
// the two space transfers and 1 for the rest. The other segments use 0 throughout.
CanvasMenuPlacement contextMenuPlacement(CanvasActionKind kind)
{
    using Segment = CanvasMenuSegment;
    switch (kind) {
    case CanvasActionKind::Open: return {Segment::View, 0};
    case CanvasActionKind::RevealInFinder: return {Segment::View, 0};
    case CanvasActionKind::RemoveFromSpace: return {Segment::Remove, 0};
    case CanvasActionKind::MoveToDirectory: return {Segment::Destination, 1};
    case CanvasActionKind::Trash: return {Segment::Remove, 0};
    case CanvasActionKind::Relocate: return {Segment::Organize, 3};
    case CanvasActionKind::Organize: return {Segment::Organize, 0};
    case CanvasActionKind::RenameCard: return {Segment::Edit, 0};
    case CanvasActionKind::AssociateTo: return {Segment::Edit, 0};
    case CanvasActionKind::Group: return {Segment::Organize, 0};
    case CanvasActionKind::GroupSmart: return {Segment::Organize, 0};
    case CanvasActionKind::MoveToGroup: return {Segment::Organize, 2};
    case CanvasActionKind::RenameByTemplate: return {Segment::Edit, 0};
    case CanvasActionKind::RenameSmart: return {Segment::Edit, 0};
    case CanvasActionKind::Compare: return {Segment::View, 0};
    case CanvasActionKind::TogglePreview: return {Segment::View, 0};
    case CanvasActionKind::PartitionSelection: return {Segment::Organize, 1};
    case CanvasActionKind::PartitionSmart: return {Segment::Organize, 1};
    case CanvasActionKind::AlignCards: return {Segment::Organize, 4};
    case CanvasActionKind::GroupAsBlock: return {Segment::Organize, 0};
    case CanvasActionKind::RenameGroup: return {Segment::Edit, 0};
    case CanvasActionKind::DissolveGroup: return {Segment::Remove, 0};
    case CanvasActionKind::RemoveGroup: return {Segment::Remove, 0};
    case CanvasActionKind::MoveMembersToDirectory: return {Segment::Destination, 1};
    case CanvasActionKind::TrashMembers: return {Segment::Remove, 0};
    case CanvasActionKind::ChangeGroupDestination: return {Segment::Destination, 1};
    case CanvasActionKind::ToggleGroupKeep: return {Segment::Destination, 1};
    case CanvasActionKind::ConvertToBlock: return {Segment::Organize, 2};
    case CanvasActionKind::ConvertToPlainGroup: return {Segment::Organize, 2};
    case CanvasActionKind::CreateBlock: return {Segment::Create, 0};
    case CanvasActionKind::CreateFile: return {Segment::Create, 0};
    case CanvasActionKind::RenameGroupSmart: return {Segment::Edit, 0};
    case CanvasActionKind::SubdivideSmart: return {Segment::Organize, 1};
    case CanvasActionKind::SubdividePartition: return {Segment::Organize, 1};
    case CanvasActionKind::StowAllGroups: return {Segment::Organize, 4};
    case CanvasActionKind::RestoreGroupPositions: return {Segment::Organize, 4};
    case CanvasActionKind::CopyToSpace: return {Segment::Destination, 0};
    case CanvasActionKind::MoveToSpace: return {Segment::Destination, 0};
    }
    Q_UNREACHABLE();
    return {};
}

// QT_TRANSLATE_NOOP only marks a literal for extraction and hands it back unchanged; the lookup
// happens in KitLocalization::text at each call. The Chinese literal is the lookup key, so
// rewording it here also means changing its entry in the translations.
QString canvasActionFamilyTitle(CanvasActionFamily family)
{
    switch (family) {
    case CanvasActionFamily::GroupCreate: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "成组"));
    case CanvasActionFamily::Bucket: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "动词·分组"));
    case CanvasActionFamily::Rename: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "重命名"));
    case CanvasActionFamily::Subdivide: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "动词·拆分"));
    case CanvasActionFamily::Convert: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "转换为"));
    case CanvasActionFamily::CreateBlock: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "新建框架"));
    case CanvasActionFamily::CreateFile: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "新建文件"));
    case CanvasActionFamily::OtherSpaces: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "其他空间"));
    }
    Q_UNREACHABLE();
    return QString();
}

// Deliberately distinct from the menu title: Selection is "分桶" here but "按规则分组" in the menu. These
// strings bypass localization because partitionVerbFromRawValue matches against them, and a
// translated value would no longer be read back.
QString partitionVerbRawValue(PartitionVerb verb)
{
    switch (verb) {
    case PartitionVerb::WholeSpace: return QStringLiteral("整理");
    case PartitionVerb::Selection: return QStringLiteral("分桶");
    case PartitionVerb::Group: return QStringLiteral("细分");
    }
    Q_UNREACHABLE();
    return QString();
}

// The match is exact, with no trimming, and unknown or empty text gives none. A verb absent from
// kPartitionVerbs could be written by partitionVerbRawValue but not read back here.
std::optional<PartitionVerb> partitionVerbFromRawValue(QStringView rawValue)
{
    for (PartitionVerb verb : kPartitionVerbs) {
        if (partitionVerbRawValue(verb) == rawValue)
            return verb;
    }
    return std::nullopt;
}

QString partitionVerbMenuTitle(PartitionVerb verb)
{
    switch (verb) {
    case PartitionVerb::WholeSpace: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按规则整理"));
    case PartitionVerb::Selection: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按规则分组"));
    case PartitionVerb::Group: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按规则拆分"));
    }
    Q_UNREACHABLE();
    return QString();
}

// The extension comes without a leading dot. Any kind other than Markdown falls into the text
// branch, here and in newFileKindTitle, so a third kind would silently become "txt" until both are
// extended.
QString newFileKindExtension(NewFileKind kind)
{
    return kind == NewFileKind::Markdown ? QStringLiteral("md") : QStringLiteral("txt");
}

QString newFileKindTitle(NewFileKind kind)
{
    return kind == NewFileKind::Markdown ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "Markdown"))
                                         : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "文本文件"));
}

namespace {

// The alignment titles as written; they are also the keys of their looked-up forms.
const char *alignmentSourceTitle(AlignmentAction action)
{
    // Returns string literals, so the pointer stays valid for the whole run and callers need not
    // copy or free it.
    switch (action) {
    case AlignmentAction::AlignLeft: return QT_TRANSLATE_NOOP("Kit", "左对齐");
    case AlignmentAction::AlignCenterX: return QT_TRANSLATE_NOOP("Kit", "水平居中");
    case AlignmentAction::AlignRight: return QT_TRANSLATE_NOOP("Kit", "右对齐");
    case AlignmentAction::AlignTop: return QT_TRANSLATE_NOOP("Kit", "顶部对齐");
    case AlignmentAction::AlignCenterY: return QT_TRANSLATE_NOOP("Kit", "垂直居中");
    case AlignmentAction::AlignBottom: return QT_TRANSLATE_NOOP("Kit", "底部对齐");
    case AlignmentAction::DistributeHorizontally: return QT_TRANSLATE_NOOP("Kit", "水平等间距");
    case AlignmentAction::DistributeVertically: return QT_TRANSLATE_NOOP("Kit", "垂直等间距");
    }
    Q_UNREACHABLE();
    return "";
}

} // namespace

// Gives the title as written in the source, whatever the interface language; alignmentMenuTitle is
// the one that looks up a translation. The literals are not ASCII, hence the explicit UTF-8
// decoding.
QString alignmentDisplayName(AlignmentAction action)
{
    return QString::fromUtf8(alignmentSourceTitle(action));
}

QString alignmentMenuTitle(AlignmentAction action)
{
    return KitLocalization::text(alignmentSourceTitle(action));
}

// CanvasAlignment::targets uses this to choose between its two computations, and
// alignmentMinimumCount uses it for the threshold. An added distribution action must be listed
// here, or it would be handled as an alignment.
bool alignmentIsDistribution(AlignmentAction action)
{
    return action == AlignmentAction::DistributeHorizontally || action == AlignmentAction::DistributeVertically;
}

// A distribution moves only the frames between the two outer ones, so it needs at least three. An
// alignment needs two, since a lone frame already equals its own union. Lowering the alignment
// count to zero would let an empty list reach code in CanvasAlignment that reads the first frame.
int alignmentMinimumCount(AlignmentAction action)
{
    return alignmentIsDistribution(action) ? 3 : 2;
}

QString groupLayoutActionTitle(const GroupLayoutAction &action)
{
    switch (action.kind) {
    case GroupLayoutAction::Kind::ToggleAutomatic: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "自动排列"));
    case GroupLayoutAction::Kind::Fit: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "恢复自动大小"));
    // Only Arrange goes on to the second switch, where the rule picks the title; the two kinds
    // above return without looking at the rule.
    case GroupLayoutAction::Kind::Arrange: break;
    }
    // An Arrange action without a rule is titled as Compact, so the missing value never has to be
    // handled by the cases below.
    switch (action.rule.value_or(GroupRecord::ArrangementRule::Compact)) {
    case GroupRecord::ArrangementRule::Compact: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "紧凑"));
    case GroupRecord::ArrangementRule::Name: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按名称"));
    case GroupRecord::ArrangementRule::Type: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按类型"));
    case GroupRecord::ArrangementRule::Modified: return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "按修改日期"));
    }
    Q_UNREACHABLE();
    return QString();
}

QString groupLayoutMenuTitle()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "组内排列"));
}

// Fills only the fields that describe one card and leaves the rest at their defaults. The flags
// are stored as passed: nothing here checks that the card exists or can be moved, so the caller
// must supply current facts.
CanvasMenuTarget CanvasMenuTarget::singleCard(const QString &id, bool movable, bool exists, bool isPreview, bool loose)
{
    CanvasMenuTarget target;
    target.kind = Kind::SingleCard;
    target.cardIds = {id};
    target.movable = movable;
    target.exists = exists;
    target.isPreview = isPreview;
    target.loose = loose;
    return target;
}

// Sorting and removing duplicates gives the same id list for a selection in whatever order it was
// collected: "b", "a", "b" becomes "a", "b". The loose count is stored as passed and not
// recomputed after duplicates go, so it should already count distinct cards.
CanvasMenuTarget CanvasMenuTarget::multiCard(QStringList ids, bool allPreview, int looseCount)
{
    CanvasMenuTarget target;
    target.kind = Kind::MultiCard;
    ids.sort();
    ids.removeDuplicates();
    target.cardIds = std::move(ids);
    target.allPreview = allPreview;
    target.looseCount = looseCount;
    return target;
}

// Carries the group's id and member count but leaves cardIds untouched, so code that needs the
// members has to find them through the group id. An empty subdivide or destination name is stored
// as none.
CanvasMenuTarget CanvasMenuTarget::group(const QString &id, int memberCount,
                                         std::optional<GroupHierarchy::SubdivideEligibility> subdivide,
                                         GroupRecord::Action action, std::optional<QString> destinationName)
{
    CanvasMenuTarget target;
    target.kind = Kind::Group;
    target.groupId = id;
    target.memberCount = memberCount;
    target.subdivide = std::move(subdivide);
    target.groupAction = action;
    target.destinationName = std::move(destinationName);
    return target;
}

// Describes the canvas background by counts alone, without naming a card or group. The four values
// are stored unchecked, including whether the loose cards fit within the total.
CanvasMenuTarget CanvasMenuTarget::canvas(int groupCount, bool hasStowedGroups, int looseCardCount, int cardCount)
{
    CanvasMenuTarget target;
    target.kind = Kind::Canvas;
    target.groupCount = groupCount;
    target.hasStowedGroups = hasStowedGroups;
    target.looseCardCount = looseCardCount;
    target.cardCount = cardCount;
    return target;
}

// Only the kind is set; a menu opened on this target learns nothing from it about what is
// selected.
CanvasMenuTarget CanvasMenuTarget::spatialSelection()
{
    CanvasMenuTarget target;
    target.kind = Kind::SpatialSelection;
    return target;
}

// One enabled entry of the kind is enough, even if a disabled entry of the same kind comes before
// it. An empty list gives false.
bool hasEnabled(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind)
{
    return std::any_of(actions.cbegin(), actions.cend(), [kind](const CanvasActionDescriptor &action) {
        return action.kind == kind && action.enabled;
    });
}

// The first entry of the kind decides, enabled or not, and later ones are not consulted. None
// therefore has two meanings: the kind is not in the list, or its first entry has no tooltip. A
// caller that must tell them apart has to search the list itself.
std::optional<QString> tooltipOf(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind)
{
    for (const CanvasActionDescriptor &action : actions) {
        if (action.kind == kind)
            return action.tooltip;
    }
    return std::nullopt;
}

QString partitionDimensionName(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type: return QStringLiteral("type");
    case PartitionDimension::Ext: return QStringLiteral("ext");
    case PartitionDimension::Mtime: return QStringLiteral("mtime");
    }
    Q_UNREACHABLE();
    return QString();
}

// Compares against partitionDimensionName, so a renamed dimension changes in both directions at
// once. Case matters: "ext" is found, "Ext" gives none.
std::optional<PartitionDimension> partitionDimensionFromName(QStringView name)
{
    for (PartitionDimension dimension : kPartitionDimensions) {
        if (partitionDimensionName(dimension) == name)
            return dimension;
    }
    return std::nullopt;
}

// These identifiers are separate from the Chinese titles above, so a title can be reworded without
// affecting alignmentActionFromName, which matches on the names given here.
QString alignmentActionName(AlignmentAction action)
{
    switch (action) {
    case AlignmentAction::AlignLeft: return QStringLiteral("alignLeft");
    case AlignmentAction::AlignCenterX: return QStringLiteral("alignCenterX");
    case AlignmentAction::AlignRight: return QStringLiteral("alignRight");
    case AlignmentAction::AlignTop: return QStringLiteral("alignTop");
    case AlignmentAction::AlignCenterY: return QStringLiteral("alignCenterY");
    case AlignmentAction::AlignBottom: return QStringLiteral("alignBottom");
    case AlignmentAction::DistributeHorizontally: return QStringLiteral("distributeHorizontally");
    case AlignmentAction::DistributeVertically: return QStringLiteral("distributeVertically");
    }
    Q_UNREACHABLE();
    return QString();
}

// Searches kAlignmentActions in order and returns the first exact match; text that names no action
// gives none, which the caller has to handle. An action left out of that array has a name but
// cannot be found by it.
std::optional<AlignmentAction> alignmentActionFromName(QStringView name)
{
    for (AlignmentAction action : kAlignmentActions) {
        if (alignmentActionName(action) == name)
            return action;
    }
    return std::nullopt;
}

} // namespace zelvo
