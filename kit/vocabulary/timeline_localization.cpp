#include "kit/vocabulary/timeline_localization.h"

#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_table.h"
#include "kit/vocabulary/partition_wording.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <array>

namespace zelvo {

namespace {

using Key = TimelineLocalization::Key;

using KeyEntry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms
// where the English wording needs them.
constexpr std::array keyTable{
    KeyEntry{Key::AlignLeft, QT_TRANSLATE_NOOP("Kit", "左对齐"), false},
    KeyEntry{Key::AlignCenterX, QT_TRANSLATE_NOOP("Kit", "水平居中"), false},
    KeyEntry{Key::AlignRight, QT_TRANSLATE_NOOP("Kit", "右对齐"), false},
    KeyEntry{Key::AlignTop, QT_TRANSLATE_NOOP("Kit", "顶部对齐"), false},
    KeyEntry{Key::AlignCenterY, QT_TRANSLATE_NOOP("Kit", "垂直居中"), false},
    KeyEntry{Key::AlignBottom, QT_TRANSLATE_NOOP("Kit", "底部对齐"), false},
    KeyEntry{Key::DistributeHorizontally, QT_TRANSLATE_NOOP("Kit", "水平等间距"), false},
    KeyEntry{Key::DistributeVertically, QT_TRANSLATE_NOOP("Kit", "垂直等间距"), false},
    KeyEntry{Key::AlignCards, QT_TRANSLATE_N_NOOP("Kit", "%1$@ %2$lld 张卡片"), true},
    KeyEntry{Key::MoveCards, QT_TRANSLATE_N_NOOP("Kit", "移动 %lld 张卡片"), true},
    KeyEntry{Key::MoveCardsToShelf, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡移入暂存架"), true},
    KeyEntry{Key::CopyCardsToShelf, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡复制到暂存架"), true},
    KeyEntry{Key::CopyGroupToShelf, QT_TRANSLATE_NOOP("Kit", "把组『%@』复制到暂存架"), false},
    KeyEntry{Key::MoveShelfItemsToCanvas, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 个暂存项移到画布"), true},
    KeyEntry{Key::CopyShelfItemsToCanvas, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 个暂存项复制到画布"), true},
    KeyEntry{Key::CopyShelfGroupToCanvas, QT_TRANSLATE_NOOP("Kit", "从暂存架复制组『%@』到画布"), false},
    KeyEntry{Key::MoveGroupToShelf, QT_TRANSLATE_NOOP("Kit", "把组『%@』移入暂存架"), false},
    KeyEntry{Key::MoveShelfGroupToCanvas, QT_TRANSLATE_NOOP("Kit", "从暂存架恢复组『%@』"), false},
    KeyEntry{Key::CopyCardsToSpace, QT_TRANSLATE_N_NOOP("Kit", "复制 %1$lld 张卡片到「%2$@」"), true},
    KeyEntry{Key::MoveCardsToSpace, QT_TRANSLATE_N_NOOP("Kit", "移动 %1$lld 张卡片到「%2$@」"), true},
    KeyEntry{Key::MoveCardsOut, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡移出组"), true},
    KeyEntry{Key::MoveCardsInto, QT_TRANSLATE_N_NOOP("Kit", "把 %1$lld 张卡移入『%2$@』"), true},
    KeyEntry{Key::RaiseGroup, QT_TRANSLATE_NOOP("Kit", "置顶组『%@』"), false},
    KeyEntry{Key::MoveGroup, QT_TRANSLATE_NOOP("Kit", "移动组『%@』"), false},
    KeyEntry{Key::MoveGroups, QT_TRANSLATE_N_NOOP("Kit", "移动 %lld 个组"), true},
    KeyEntry{Key::StowGroups, QT_TRANSLATE_N_NOOP("Kit", "收起 %lld 个组"), true},
    KeyEntry{Key::RestoreGroupPositions, QT_TRANSLATE_N_NOOP("Kit", "恢复 %lld 个组位置"), true},
    KeyEntry{Key::RenameGroup, QT_TRANSLATE_NOOP("Kit", "重命名组『%1$@』→『%2$@』"), false},
    KeyEntry{Key::GroupLayout, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$@"), false},
    KeyEntry{Key::FallbackGroupName, QT_TRANSLATE_NOOP("Kit", "组"), false},
    KeyEntry{Key::FallbackFileName, QT_TRANSLATE_NOOP("Kit", "文件"), false},
    KeyEntry{Key::CreateGroup, QT_TRANSLATE_N_NOOP("Kit", "建组『%1$@』（%2$lld 张卡）"), true},
    KeyEntry{Key::DissolveGroup, QT_TRANSLATE_NOOP("Kit", "解散组『%@』"), false},
    KeyEntry{Key::RemoveGroup, QT_TRANSLATE_NOOP("Kit", "移除组『%@』"), false},
    KeyEntry{Key::CollapseGroup, QT_TRANSLATE_NOOP("Kit", "折叠组『%@』"), false},
    KeyEntry{Key::ExpandGroup, QT_TRANSLATE_NOOP("Kit", "展开组『%@』"), false},
    KeyEntry{Key::CollapseAllGroups, QT_TRANSLATE_NOOP("Kit", "折叠全部组（%lld 个）"), false},
    KeyEntry{Key::ExpandAllGroups, QT_TRANSLATE_NOOP("Kit", "展开全部组（%lld 个）"), false},
    KeyEntry{Key::CollapseGroups, QT_TRANSLATE_N_NOOP("Kit", "折叠 %lld 个组"), true},
    KeyEntry{Key::ExpandGroups, QT_TRANSLATE_N_NOOP("Kit", "展开 %lld 个组"), true},
    KeyEntry{Key::ClearGroupDestination, QT_TRANSLATE_NOOP("Kit", "清除『%@』的目标文件夹"), false},
    KeyEntry{Key::SetGroupDestination, QT_TRANSLATE_NOOP("Kit", "为『%@』设目标文件夹"), false},
    KeyEntry{Key::KeepGroupInPlace, QT_TRANSLATE_NOOP("Kit", "保留『%@』在原位"), false},
    KeyEntry{Key::RestoreGroupMove, QT_TRANSLATE_NOOP("Kit", "恢复『%@』的移动"), false},
    KeyEntry{Key::CreateAssociation, QT_TRANSLATE_NOOP("Kit", "关联『%1$@』与『%2$@』"), false},
    KeyEntry{Key::SetAssociationLabel, QT_TRANSLATE_NOOP("Kit", "给关联加标签『%@』"), false},
    KeyEntry{Key::ClearAssociationLabel, QT_TRANSLATE_NOOP("Kit", "清除关联标签"), false},
    KeyEntry{Key::ClearAssociationDirection, QT_TRANSLATE_NOOP("Kit", "取消关联方向"), false},
    KeyEntry{Key::SetAssociationDirection, QT_TRANSLATE_NOOP("Kit", "设关联方向『%1$@』→『%2$@』"), false},
    KeyEntry{Key::RemoveAssociation, QT_TRANSLATE_NOOP("Kit", "删除『%1$@』与『%2$@』的关联"), false},
    KeyEntry{Key::ExpandSinglePreview, QT_TRANSLATE_NOOP("Kit", "展开『%@』预览"), false},
    KeyEntry{Key::CollapseSinglePreview, QT_TRANSLATE_NOOP("Kit", "收起『%@』预览"), false},
    KeyEntry{Key::ExpandPreviews, QT_TRANSLATE_N_NOOP("Kit", "展开 %lld 张卡片预览"), true},
    KeyEntry{Key::CollapsePreviews, QT_TRANSLATE_N_NOOP("Kit", "收起 %lld 张卡片预览"), true},
    KeyEntry{Key::AcceptPlacementSuggestions, QT_TRANSLATE_N_NOOP("Kit", "应用 %lld 条放进组的建议"), true},
    KeyEntry{Key::AcceptOrganization, QT_TRANSLATE_N_NOOP("Kit", "应用整理方案（%lld 组）"), true},
    KeyEntry{Key::CommandPartition, QT_TRANSLATE_N_NOOP("Kit", "按命令分组（%lld 组）"), true},
    KeyEntry{Key::DimensionType, QT_TRANSLATE_NOOP("Kit", "类型"), false},
    KeyEntry{Key::DimensionExtension, QT_TRANSLATE_NOOP("Kit", "扩展名"), false},
    KeyEntry{Key::DimensionModificationTime, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    KeyEntry{Key::VerbOrganize, QT_TRANSLATE_NOOP("Kit", "整理"), false},
    // The only prefixed key: the canvas action menu shares it for a family title; the catalogs show "分组".
    KeyEntry{Key::VerbBucket, QT_TRANSLATE_NOOP("Kit", "动词·分组"), false},
    KeyEntry{Key::VerbSubdivide, QT_TRANSLATE_NOOP("Kit", "拆分"), false},
    KeyEntry{Key::Partition, QT_TRANSLATE_N_NOOP("Kit", "按%1$@%2$@（%3$lld 组）"), true},
    KeyEntry{Key::SubdivisionFailed, QT_TRANSLATE_NOOP("Kit", "拆分『%@』（失败）"), false},
    KeyEntry{Key::SubdivisionSucceeded, QT_TRANSLATE_N_NOOP("Kit", "拆分『%1$@』（%2$lld 子组）"), true},
    KeyEntry{Key::CreateBlock, QT_TRANSLATE_NOOP("Kit", "新建框架「%@」"), false},
    KeyEntry{Key::CreateFile, QT_TRANSLATE_NOOP("Kit", "新建文件「%@」"), false},
    KeyEntry{Key::ConvertToBlock, QT_TRANSLATE_NOOP("Kit", "转换为流程框架「%@」"), false},
    KeyEntry{Key::ConvertToPlainGroup, QT_TRANSLATE_NOOP("Kit", "转换为普通组「%@」"), false},
    KeyEntry{Key::MoveToStage, QT_TRANSLATE_NOOP("Kit", "移入「%@」阶段"), false},
    KeyEntry{Key::ReorderInStage, QT_TRANSLATE_NOOP("Kit", "调整阶段顺序"), false},
    KeyEntry{Key::EditStages, QT_TRANSLATE_NOOP("Kit", "修改阶段"), false},
    KeyEntry{Key::MoveGroupIntoBlock, QT_TRANSLATE_NOOP("Kit", "把「%@」移入框架「%@」"), false},
    KeyEntry{Key::FlattenGroupIntoBlock, QT_TRANSLATE_N_NOOP("Kit", "把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组"), true},
    KeyEntry{Key::MoveGroupOutOfBlock, QT_TRANSLATE_NOOP("Kit", "把「%@」移出框架「%@」"), false},
    KeyEntry{Key::ChangeStage, QT_TRANSLATE_NOOP("Kit", "调整「%@」的阶段"), false},
    KeyEntry{Key::AssignStages, QT_TRANSLATE_NOOP("Kit", "按规则分阶段「%@」"), false},
};

static_assert(keyTable.size() == 78);

static_assert(followsDeclarationOrder(keyTable));

const KeyEntry &entry(Key key)
{
    return kitTextEntry(keyTable, key);
}

QString formatKey(const KitTextContext &context, Key key, const QList<KitTextArgument> &arguments,
                  std::optional<qint64> count = std::nullopt)
{
    return formatKitText(keyTable, context, key, arguments, count);
}

QString formatKey(Key key, const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt)
{
    return formatKey(KitTextContext::current(), key, arguments, count);
}

Key alignmentKey(AlignmentAction action)
{
    switch (action) {
    case AlignmentAction::AlignLeft:
        return Key::AlignLeft;
    case AlignmentAction::AlignCenterX:
        return Key::AlignCenterX;
    case AlignmentAction::AlignRight:
        return Key::AlignRight;
    case AlignmentAction::AlignTop:
        return Key::AlignTop;
    case AlignmentAction::AlignCenterY:
        return Key::AlignCenterY;
    case AlignmentAction::AlignBottom:
        return Key::AlignBottom;
    case AlignmentAction::DistributeHorizontally:
        return Key::DistributeHorizontally;
    case AlignmentAction::DistributeVertically:
        return Key::DistributeVertically;
    }
    return Key::AlignLeft;
}

} // namespace

const QList<TimelineLocalization::Key> &TimelineLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(keyTable);
    return keys;
}

const char *TimelineLocalization::sourceText(Key key)
{
    return entry(key).source;
}

bool TimelineLocalization::hasPluralForms(Key key)
{
    return entry(key).plural;
}

QString TimelineLocalization::localized(Key key)
{
    return KitLocalization::text(entry(key).source);
}

QString TimelineLocalization::alignmentName(AlignmentAction action, const Context &context)
{
    return context.text(entry(alignmentKey(action)).source);
}

QString TimelineLocalization::reorderInStage() { return localized(Key::ReorderInStage); }
QString TimelineLocalization::fallbackGroupName() { return localized(Key::FallbackGroupName); }
QString TimelineLocalization::fallbackFileName() { return localized(Key::FallbackFileName); }
QString TimelineLocalization::clearAssociationLabel() { return localized(Key::ClearAssociationLabel); }
QString TimelineLocalization::clearAssociationDirection() { return localized(Key::ClearAssociationDirection); }
QString TimelineLocalization::editStages() { return localized(Key::EditStages); }

QString TimelineLocalization::fileVerificationFailed()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "无法核验文件位置，历史未恢复，请重试"));
}

QString TimelineLocalization::alignCards(AlignmentAction action, qint64 count)
{
    return alignCards(action, count, Context::current());
}

QString TimelineLocalization::alignCards(AlignmentAction action, qint64 count, const Context &context)
{
    return formatKey(context, Key::AlignCards, {alignmentName(action, context), count}, count);
}

QString TimelineLocalization::moveCards(qint64 count)
{
    return formatKey(Key::MoveCards, {count}, count);
}

QString TimelineLocalization::moveCardsToShelf(qint64 count)
{
    return formatKey(Key::MoveCardsToShelf, {count}, count);
}

QString TimelineLocalization::cardsToShelf(qint64 count, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? Key::CopyCardsToShelf : Key::MoveCardsToShelf, {count}, count);
}

QString TimelineLocalization::moveGroupToShelf(const QString &name)
{
    return formatKey(Key::MoveGroupToShelf, {name});
}

QString TimelineLocalization::cardsToShelfGroup(const QString &name, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? Key::CopyGroupToShelf : Key::MoveGroupToShelf, {name});
}

QString TimelineLocalization::moveShelfItemsToCanvas(qint64 count)
{
    return formatKey(Key::MoveShelfItemsToCanvas, {count}, count);
}

QString TimelineLocalization::shelfItemsToCanvas(qint64 count, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? Key::CopyShelfItemsToCanvas : Key::MoveShelfItemsToCanvas,
                     {count}, count);
}

QString TimelineLocalization::moveShelfGroupToCanvas(const QString &name)
{
    return formatKey(Key::MoveShelfGroupToCanvas, {name});
}

QString TimelineLocalization::shelfGroupToCanvas(const QString &name, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? Key::CopyShelfGroupToCanvas : Key::MoveShelfGroupToCanvas,
                     {name});
}

QString TimelineLocalization::copyCardsToSpace(qint64 count, const QString &spaceName)
{
    return formatKey(Key::CopyCardsToSpace, {count, spaceName}, count);
}

QString TimelineLocalization::moveCardsToSpace(qint64 count, const QString &spaceName)
{
    return formatKey(Key::MoveCardsToSpace, {count, spaceName}, count);
}

QString TimelineLocalization::moveCardsOut(qint64 count)
{
    return formatKey(Key::MoveCardsOut, {count}, count);
}

QString TimelineLocalization::moveCardsInto(qint64 count, const QString &groupName)
{
    return formatKey(Key::MoveCardsInto, {count, groupName}, count);
}

QString TimelineLocalization::raiseGroup(const QString &groupName)
{
    return formatKey(Key::RaiseGroup, {groupName});
}

QString TimelineLocalization::moveGroup(const QString &groupName)
{
    return formatKey(Key::MoveGroup, {groupName});
}

QString TimelineLocalization::moveGroups(qint64 count)
{
    return formatKey(Key::MoveGroups, {count}, count);
}

QString TimelineLocalization::stowGroups(qint64 count)
{
    return formatKey(Key::StowGroups, {count}, count);
}

QString TimelineLocalization::restoreGroupPositions(qint64 count)
{
    return formatKey(Key::RestoreGroupPositions, {count}, count);
}

QString TimelineLocalization::renameGroup(const QString &from, const QString &to)
{
    return formatKey(Key::RenameGroup, {from, to});
}

QString TimelineLocalization::groupLayout(const QString &action, const QString &groupName)
{
    return formatKey(Key::GroupLayout, {action, groupName});
}

QString TimelineLocalization::groupDisplayStyle(GroupRecord::DisplayStyle style, const QString &groupName)
{
    // The layout menu's titles; they share their catalog entries with that menu.
    const QString action = style == GroupRecord::DisplayStyle::Thumbnails
                               ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "显示为缩略图"))
                               : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "显示为卡片"));
    return groupLayout(action, groupName);
}

QString TimelineLocalization::createAssociation(const QString &from, const QString &to)
{
    return formatKey(Key::CreateAssociation, {from, to});
}

QString TimelineLocalization::setAssociationLabel(const QString &label)
{
    return formatKey(Key::SetAssociationLabel, {label});
}

QString TimelineLocalization::setAssociationDirection(const QString &from, const QString &to)
{
    return formatKey(Key::SetAssociationDirection, {from, to});
}

QString TimelineLocalization::removeAssociation(const QString &from, const QString &to)
{
    return formatKey(Key::RemoveAssociation, {from, to});
}

QString TimelineLocalization::createGroup(const QString &name, qint64 cardCount)
{
    return formatKey(Key::CreateGroup, {name, cardCount}, cardCount);
}

QString TimelineLocalization::dissolveGroup(const QString &groupName)
{
    return formatKey(Key::DissolveGroup, {groupName});
}

QString TimelineLocalization::removeGroup(const QString &groupName)
{
    return formatKey(Key::RemoveGroup, {groupName});
}

QString TimelineLocalization::setGroupCollapsed(bool collapsed, const QString &name)
{
    return formatKey(collapsed ? Key::CollapseGroup : Key::ExpandGroup, {name});
}

QString TimelineLocalization::setGroupsCollapsed(bool collapsed, qint64 count, bool requestedAll)
{
    Key key;
    if (requestedAll)
        key = collapsed ? Key::CollapseAllGroups : Key::ExpandAllGroups;
    else
        key = collapsed ? Key::CollapseGroups : Key::ExpandGroups;
    return formatKey(key, {count}, count);
}

QString TimelineLocalization::setSinglePreviewExpanded(bool expanded, const QString &fileName)
{
    return formatKey(expanded ? Key::ExpandSinglePreview : Key::CollapseSinglePreview, {fileName});
}

QString TimelineLocalization::setPreviewsExpanded(bool expanded, qint64 count)
{
    return formatKey(expanded ? Key::ExpandPreviews : Key::CollapsePreviews, {count}, count);
}

QString TimelineLocalization::setGroupDestination(const QString &name, bool isClearing)
{
    return formatKey(isClearing ? Key::ClearGroupDestination : Key::SetGroupDestination, {name});
}

QString TimelineLocalization::setGroupKeepingFilesInPlace(bool keepInPlace, const QString &name)
{
    return formatKey(keepInPlace ? Key::KeepGroupInPlace : Key::RestoreGroupMove, {name});
}

QString TimelineLocalization::createBlock(const QString &name)
{
    return formatKey(Key::CreateBlock, {name});
}

QString TimelineLocalization::createFile(const QString &name)
{
    return formatKey(Key::CreateFile, {name});
}

QString TimelineLocalization::convertToBlock(const QString &name)
{
    return formatKey(Key::ConvertToBlock, {name});
}

QString TimelineLocalization::convertToPlainGroup(const QString &name)
{
    return formatKey(Key::ConvertToPlainGroup, {name});
}

QString TimelineLocalization::moveToStage(const QString &name)
{
    return formatKey(Key::MoveToStage, {name});
}

QString TimelineLocalization::moveGroupIntoBlock(const QString &group, const QString &block)
{
    return formatKey(Key::MoveGroupIntoBlock, {group, block});
}

QString TimelineLocalization::flattenGroupIntoBlock(const QString &container, const QString &block, qint64 count)
{
    // The list puts the block first; the wording takes the container from position 2.
    return formatKey(Key::FlattenGroupIntoBlock, {block, container, count}, count);
}

QString TimelineLocalization::moveGroupOutOfBlock(const QString &group, const QString &block)
{
    return formatKey(Key::MoveGroupOutOfBlock, {group, block});
}

QString TimelineLocalization::changeStage(const QString &group)
{
    return formatKey(Key::ChangeStage, {group});
}

QString TimelineLocalization::assignStages(const QString &block)
{
    return formatKey(Key::AssignStages, {block});
}

QString TimelineLocalization::acceptPlacementSuggestions(qint64 count)
{
    return formatKey(Key::AcceptPlacementSuggestions, {count}, count);
}

QString TimelineLocalization::acceptOrganization(qint64 groupCount)
{
    return formatKey(Key::AcceptOrganization, {groupCount}, groupCount);
}

QString TimelineLocalization::commandPartition(qint64 groupCount)
{
    return formatKey(Key::CommandPartition, {groupCount}, groupCount);
}

QString TimelineLocalization::partition(PartitionDimension dimension, PartitionVerb verb, qint64 groupCount)
{
    const Context context = Context::current();
    const Key dimensionKey = partitionDimensionKey<Key>(dimension);
    const Key verbKey = partitionVerbKey<Key>(verb);
    return formatKey(context, Key::Partition,
                     {context.text(entry(dimensionKey).source), context.text(entry(verbKey).source), groupCount},
                     groupCount);
}

QString TimelineLocalization::subdivisionSucceeded(const QString &groupName, qint64 childCount)
{
    return formatKey(Key::SubdivisionSucceeded, {groupName, childCount}, childCount);
}

QString TimelineLocalization::subdivisionFailed(const QString &groupName)
{
    return formatKey(Key::SubdivisionFailed, {groupName});
}

} // namespace zelvo
