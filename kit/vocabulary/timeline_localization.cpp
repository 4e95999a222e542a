/*
 * Composes the localized descriptions of actions on cards, groups, the shelf, associations, blocks
 * and stages. A compile-time table ties each key to its Chinese source text, which is also the
 * catalog lookup key. The public methods choose a key, list the arguments in the order its
 * placeholders expect and hand both to formatKey, adding the count where the text shows a number.
 * Texts without arguments skip the formatting and are looked up directly. Lookups happen on every
 * call; the key list behind allKeys is the only thing kept between calls.
 */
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

using TimelineKey = TimelineLocalization::Key;

using TimelineKeyEntry = KitTextEntry<TimelineKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms
// where the English wording needs them.
constexpr std::array keyTable{
    TimelineKeyEntry{TimelineKey::AlignLeft, QT_TRANSLATE_NOOP("Kit", "左对齐"), false},
    TimelineKeyEntry{TimelineKey::AlignCenterX, QT_TRANSLATE_NOOP("Kit", "水平居中"), false},
    TimelineKeyEntry{TimelineKey::AlignRight, QT_TRANSLATE_NOOP("Kit", "右对齐"), false},
    TimelineKeyEntry{TimelineKey::AlignTop, QT_TRANSLATE_NOOP("Kit", "顶部对齐"), false},
    TimelineKeyEntry{TimelineKey::AlignCenterY, QT_TRANSLATE_NOOP("Kit", "垂直居中"), false},
    TimelineKeyEntry{TimelineKey::AlignBottom, QT_TRANSLATE_NOOP("Kit", "底部对齐"), false},
    TimelineKeyEntry{TimelineKey::DistributeHorizontally, QT_TRANSLATE_NOOP("Kit", "水平等间距"), false},
    TimelineKeyEntry{TimelineKey::DistributeVertically, QT_TRANSLATE_NOOP("Kit", "垂直等间距"), false},
    TimelineKeyEntry{TimelineKey::AlignCards, QT_TRANSLATE_N_NOOP("Kit", "%1$@ %2$lld 张卡片"), true},
    TimelineKeyEntry{TimelineKey::MoveCards, QT_TRANSLATE_N_NOOP("Kit", "移动 %lld 张卡片"), true},
    TimelineKeyEntry{TimelineKey::MoveCardsToShelf, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡移入暂存架"), true},
    TimelineKeyEntry{TimelineKey::CopyCardsToShelf, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡复制到暂存架"), true},
    TimelineKeyEntry{TimelineKey::CopyGroupToShelf, QT_TRANSLATE_NOOP("Kit", "把组『%@』复制到暂存架"), false},
    TimelineKeyEntry{TimelineKey::MoveShelfItemsToCanvas, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 个暂存项移到画布"), true},
    TimelineKeyEntry{TimelineKey::CopyShelfItemsToCanvas, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 个暂存项复制到画布"), true},
    TimelineKeyEntry{TimelineKey::CopyShelfGroupToCanvas, QT_TRANSLATE_NOOP("Kit", "从暂存架复制组『%@』到画布"), false},
    TimelineKeyEntry{TimelineKey::MoveGroupToShelf, QT_TRANSLATE_NOOP("Kit", "把组『%@』移入暂存架"), false},
    TimelineKeyEntry{TimelineKey::MoveShelfGroupToCanvas, QT_TRANSLATE_NOOP("Kit", "从暂存架恢复组『%@』"), false},
    TimelineKeyEntry{TimelineKey::CopyCardsToSpace, QT_TRANSLATE_N_NOOP("Kit", "复制 %1$lld 张卡片到「%2$@」"), true},
    TimelineKeyEntry{TimelineKey::MoveCardsToSpace, QT_TRANSLATE_N_NOOP("Kit", "移动 %1$lld 张卡片到「%2$@」"), true},
    TimelineKeyEntry{TimelineKey::MoveCardsOut, QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张卡移出组"), true},
    TimelineKeyEntry{TimelineKey::MoveCardsInto, QT_TRANSLATE_N_NOOP("Kit", "把 %1$lld 张卡移入『%2$@』"), true},
    TimelineKeyEntry{TimelineKey::RaiseGroup, QT_TRANSLATE_NOOP("Kit", "置顶组『%@』"), false},
    TimelineKeyEntry{TimelineKey::MoveGroup, QT_TRANSLATE_NOOP("Kit", "移动组『%@』"), false},
    TimelineKeyEntry{TimelineKey::MoveGroups, QT_TRANSLATE_N_NOOP("Kit", "移动 %lld 个组"), true},
    TimelineKeyEntry{TimelineKey::StowGroups, QT_TRANSLATE_N_NOOP("Kit", "收起 %lld 个组"), true},
    TimelineKeyEntry{TimelineKey::RestoreGroupPositions, QT_TRANSLATE_N_NOOP("Kit", "恢复 %lld 个组位置"), true},
    TimelineKeyEntry{TimelineKey::RenameGroup, QT_TRANSLATE_NOOP("Kit", "重命名组『%1$@』→『%2$@』"), false},
    TimelineKeyEntry{TimelineKey::GroupLayout, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$@"), false},
    TimelineKeyEntry{TimelineKey::FallbackGroupName, QT_TRANSLATE_NOOP("Kit", "组"), false},
    TimelineKeyEntry{TimelineKey::FallbackFileName, QT_TRANSLATE_NOOP("Kit", "文件"), false},
    TimelineKeyEntry{TimelineKey::CreateGroup, QT_TRANSLATE_N_NOOP("Kit", "建组『%1$@』（%2$lld 张卡）"), true},
    TimelineKeyEntry{TimelineKey::DissolveGroup, QT_TRANSLATE_NOOP("Kit", "解散组『%@』"), false},
    TimelineKeyEntry{TimelineKey::RemoveGroup, QT_TRANSLATE_NOOP("Kit", "移除组『%@』"), false},
    TimelineKeyEntry{TimelineKey::CollapseGroup, QT_TRANSLATE_NOOP("Kit", "折叠组『%@』"), false},
    TimelineKeyEntry{TimelineKey::ExpandGroup, QT_TRANSLATE_NOOP("Kit", "展开组『%@』"), false},
    TimelineKeyEntry{TimelineKey::CollapseAllGroups, QT_TRANSLATE_NOOP("Kit", "折叠全部组（%lld 个）"), false},
    TimelineKeyEntry{TimelineKey::ExpandAllGroups, QT_TRANSLATE_NOOP("Kit", "展开全部组（%lld 个）"), false},
    TimelineKeyEntry{TimelineKey::CollapseGroups, QT_TRANSLATE_N_NOOP("Kit", "折叠 %lld 个组"), true},
    TimelineKeyEntry{TimelineKey::ExpandGroups, QT_TRANSLATE_N_NOOP("Kit", "展开 %lld 个组"), true},
    TimelineKeyEntry{TimelineKey::ClearGroupDestination, QT_TRANSLATE_NOOP("Kit", "清除『%@』的目标文件夹"), false},
    TimelineKeyEntry{TimelineKey::SetGroupDestination, QT_TRANSLATE_NOOP("Kit", "为『%@』设目标文件夹"), false},
    TimelineKeyEntry{TimelineKey::KeepGroupInPlace, QT_TRANSLATE_NOOP("Kit", "保留『%@』在原位"), false},
    TimelineKeyEntry{TimelineKey::RestoreGroupMove, QT_TRANSLATE_NOOP("Kit", "恢复『%@』的移动"), false},
    TimelineKeyEntry{TimelineKey::CreateAssociation, QT_TRANSLATE_NOOP("Kit", "关联『%1$@』与『%2$@』"), false},
    TimelineKeyEntry{TimelineKey::SetAssociationLabel, QT_TRANSLATE_NOOP("Kit", "给关联加标签『%@』"), false},
    TimelineKeyEntry{TimelineKey::ClearAssociationLabel, QT_TRANSLATE_NOOP("Kit", "清除关联标签"), false},
    TimelineKeyEntry{TimelineKey::ClearAssociationDirection, QT_TRANSLATE_NOOP("Kit", "取消关联方向"), false},
    TimelineKeyEntry{TimelineKey::SetAssociationDirection, QT_TRANSLATE_NOOP("Kit", "设关联方向『%1$@』→『%2$@』"), false},
    TimelineKeyEntry{TimelineKey::RemoveAssociation, QT_TRANSLATE_NOOP("Kit", "删除『%1$@』与『%2$@』的关联"), false},
    TimelineKeyEntry{TimelineKey::ExpandSinglePreview, QT_TRANSLATE_NOOP("Kit", "展开『%@』预览"), false},
    TimelineKeyEntry{TimelineKey::CollapseSinglePreview, QT_TRANSLATE_NOOP("Kit", "收起『%@』预览"), false},
    TimelineKeyEntry{TimelineKey::ExpandPreviews, QT_TRANSLATE_N_NOOP("Kit", "展开 %lld 张卡片预览"), true},
    TimelineKeyEntry{TimelineKey::CollapsePreviews, QT_TRANSLATE_N_NOOP("Kit", "收起 %lld 张卡片预览"), true},
    TimelineKeyEntry{TimelineKey::AcceptPlacementSuggestions, QT_TRANSLATE_N_NOOP("Kit", "应用 %lld 条放进组的建议"), true},
    TimelineKeyEntry{TimelineKey::AcceptOrganization, QT_TRANSLATE_N_NOOP("Kit", "应用整理方案（%lld 组）"), true},
    TimelineKeyEntry{TimelineKey::CommandPartition, QT_TRANSLATE_N_NOOP("Kit", "按命令分组（%lld 组）"), true},
    TimelineKeyEntry{TimelineKey::DimensionType, QT_TRANSLATE_NOOP("Kit", "类型"), false},
    TimelineKeyEntry{TimelineKey::DimensionExtension, QT_TRANSLATE_NOOP("Kit", "扩展名"), false},
    TimelineKeyEntry{TimelineKey::DimensionModificationTime, QT_TRANSLATE_NOOP("Kit", "修改日期"), false},
    TimelineKeyEntry{TimelineKey::VerbOrganize, QT_TRANSLATE_NOOP("Kit", "整理"), false},
    // The only prefixed key: the canvas action menu shares it for a family title; the catalogs show "分组".
    TimelineKeyEntry{TimelineKey::VerbBucket, QT_TRANSLATE_NOOP("Kit", "动词·分组"), false},
    TimelineKeyEntry{TimelineKey::VerbSubdivide, QT_TRANSLATE_NOOP("Kit", "拆分"), false},
    TimelineKeyEntry{TimelineKey::Partition, QT_TRANSLATE_N_NOOP("Kit", "按%1$@%2$@（%3$lld 组）"), true},
    TimelineKeyEntry{TimelineKey::SubdivisionFailed, QT_TRANSLATE_NOOP("Kit", "拆分『%@』（失败）"), false},
    TimelineKeyEntry{TimelineKey::SubdivisionSucceeded, QT_TRANSLATE_N_NOOP("Kit", "拆分『%1$@』（%2$lld 子组）"), true},
    TimelineKeyEntry{TimelineKey::CreateBlock, QT_TRANSLATE_NOOP("Kit", "新建框架「%@」"), false},
    TimelineKeyEntry{TimelineKey::CreateFile, QT_TRANSLATE_NOOP("Kit", "新建文件「%@」"), false},
    TimelineKeyEntry{TimelineKey::ConvertToBlock, QT_TRANSLATE_NOOP("Kit", "转换为流程框架「%@」"), false},
    TimelineKeyEntry{TimelineKey::ConvertToPlainGroup, QT_TRANSLATE_NOOP("Kit", "转换为普通组「%@」"), false},
    TimelineKeyEntry{TimelineKey::MoveToStage, QT_TRANSLATE_NOOP("Kit", "移入「%@」阶段"), false},
    TimelineKeyEntry{TimelineKey::ReorderInStage, QT_TRANSLATE_NOOP("Kit", "调整阶段顺序"), false},
    TimelineKeyEntry{TimelineKey::EditStages, QT_TRANSLATE_NOOP("Kit", "修改阶段"), false},
    TimelineKeyEntry{TimelineKey::MoveGroupIntoBlock, QT_TRANSLATE_NOOP("Kit", "把「%@」移入框架「%@」"), false},
    TimelineKeyEntry{TimelineKey::FlattenGroupIntoBlock, QT_TRANSLATE_N_NOOP("Kit", "把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组"), true},
    TimelineKeyEntry{TimelineKey::MoveGroupOutOfBlock, QT_TRANSLATE_NOOP("Kit", "把「%@」移出框架「%@」"), false},
    TimelineKeyEntry{TimelineKey::ChangeStage, QT_TRANSLATE_NOOP("Kit", "调整「%@」的阶段"), false},
    TimelineKeyEntry{TimelineKey::AssignStages, QT_TRANSLATE_NOOP("Kit", "按规则分阶段「%@」"), false},
};

// Pins the number of rows: adding or dropping one stops the build until this number is changed
// too, a prompt to compare the table with the enum.
static_assert(keyTable.size() == 78);

// A new key needs its row at the place where the enum declares it, not simply at the end of the
// table. allKeys takes its keys from these rows as well.
static_assert(followsDeclarationOrder(keyTable));

// The plain lookups and hasPluralForms read the same row through this function, so a key's text
// and its plural flag cannot drift apart.
const TimelineKeyEntry &entry(TimelineKey key)
{
    return kitTextEntry(keyTable, key);
}

// The count is passed apart from the arguments because its position differs between texts: it
// comes first in MoveCards, second in CreateGroup and third in Partition. Callers therefore give
// it twice, once in the list to be shown and once as the number the plural form depends on. It
// stays empty for texts that show no number.
QString formatKey(const KitTextContext &context, TimelineKey key, const QList<KitTextArgument> &arguments,
                  std::optional<qint64> count = std::nullopt)
{
    return formatKitText(keyTable, context, key, arguments, count);
}

// Takes the current context anew on each call. A method that also looks up a part of its sentence,
// such as alignCards or partition, uses the overload above instead, so that the part and the
// sentence around it come from one context.
QString formatKey(TimelineKey key, const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt)
{
    return formatKey(KitTextContext::current(), key, arguments, count);
}

// Maps by name rather than by position, so the order of AlignmentAction and that of the timeline
// keys can change independently.
TimelineKey alignmentKey(AlignmentAction action)
{
    // There is no default label, which lets the compiler warn when a new action has no case here.
    switch (action) {
    case AlignmentAction::AlignLeft:
        return TimelineKey::AlignLeft;
    case AlignmentAction::AlignCenterX:
        return TimelineKey::AlignCenterX;
    case AlignmentAction::AlignRight:
        return TimelineKey::AlignRight;
    case AlignmentAction::AlignTop:
        return TimelineKey::AlignTop;
    case AlignmentAction::AlignCenterY:
        return TimelineKey::AlignCenterY;
    case AlignmentAction::AlignBottom:
        return TimelineKey::AlignBottom;
    case AlignmentAction::DistributeHorizontally:
        return TimelineKey::DistributeHorizontally;
    case AlignmentAction::DistributeVertically:
        return TimelineKey::DistributeVertically;
    }
    // Reached only by a value outside the listed cases, for instance one made by a cast; such an
    // action is worded as a left alignment.
    return TimelineKey::AlignLeft;
}

} // namespace

const QList<TimelineLocalization::Key> &TimelineLocalization::allKeys()
{
    // Built on the first call and shared afterwards, so callers may hold the reference while the
    // program runs. The language guarantees that concurrent first calls build the list once.
    static const QList<TimelineKey> keys = kitTextKeys(keyTable);
    return keys;
}

// Returns the lookup key, not display text: MoveCards gives "移动 %lld 张卡片" with the placeholder
// still in it.
const char *TimelineLocalization::sourceText(TimelineKey key)
{
    return entry(key).source;
}

// Showing a number is not enough for this to be true: CollapseGroups and CollapseAllGroups both
// contain "%lld", but only the first is marked as having plural forms.
bool TimelineLocalization::hasPluralForms(TimelineKey key)
{
    return entry(key).plural;
}

// Only fits keys without placeholders. Nothing is filled in here, so a key such as MoveCards would
// come back with its "%lld" visible.
QString TimelineLocalization::localized(TimelineKey key)
{
    return KitLocalization::text(entry(key).source);
}

// Goes from action to key to source text and looks that up in the caller's context. alignCards
// relies on this to get the name in the same language as its sentence.
QString TimelineLocalization::alignmentName(AlignmentAction action, const Context &context)
{
    return context.text(entry(alignmentKey(action)).source);
}

// This method and the five after it have fixed wording, so they take no arguments and need no
// formatting.
QString TimelineLocalization::reorderInStage() { return localized(TimelineKey::ReorderInStage); }
QString TimelineLocalization::fallbackGroupName() { return localized(TimelineKey::FallbackGroupName); }
QString TimelineLocalization::fallbackFileName() { return localized(TimelineKey::FallbackFileName); }
QString TimelineLocalization::clearAssociationLabel() { return localized(TimelineKey::ClearAssociationLabel); }
QString TimelineLocalization::clearAssociationDirection() { return localized(TimelineKey::ClearAssociationDirection); }
QString TimelineLocalization::editStages() { return localized(TimelineKey::EditStages); }

// This message has no row in keyTable, so allKeys does not report it. The macro around the literal
// is what lets lupdate find it, and must stay with it.
QString TimelineLocalization::fileVerificationFailed()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "无法核验文件位置，历史未恢复，请重试"));
}

// Marked in place like fileVerificationFailed. The literal is the lookup key itself: rewording it
// here without the same change in the catalogs loses its translations.
QString TimelineLocalization::canvasChangedMeanwhile()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "画布在此期间有了变化，撤销或重做未完成，请重试"));
}

// Fetches the context once and hands it down, so the action's name and the sentence share it.
QString TimelineLocalization::alignCards(AlignmentAction action, qint64 count)
{
    return alignCards(action, count, Context::current());
}

QString TimelineLocalization::alignCards(AlignmentAction action, qint64 count, const Context &context)
{
    // The arguments follow the numbered placeholders: name first, count second. For AlignLeft and
    // 3 the source text becomes "左对齐 3 张卡片".
    return formatKey(context, TimelineKey::AlignCards, {alignmentName(action, context), count}, count);
}

QString TimelineLocalization::moveCards(qint64 count)
{
    return formatKey(TimelineKey::MoveCards, {count}, count);
}

// Gives the same text as cardsToShelf with ShelfTransferMode::Move, for callers that have no mode
// to pass.
QString TimelineLocalization::moveCardsToShelf(qint64 count)
{
    return formatKey(TimelineKey::MoveCardsToShelf, {count}, count);
}

// Tests for Copy by name, never by numeric value, because the transfer enums do not share one
// order. A mode other than Copy is worded as a move.
QString TimelineLocalization::cardsToShelf(qint64 count, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? TimelineKey::CopyCardsToShelf : TimelineKey::MoveCardsToShelf, {count}, count);
}

QString TimelineLocalization::moveGroupToShelf(const QString &name)
{
    return formatKey(TimelineKey::MoveGroupToShelf, {name});
}

// Speaks of one whole group by name, so there is no card count here, unlike in cardsToShelf.
QString TimelineLocalization::cardsToShelfGroup(const QString &name, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? TimelineKey::CopyGroupToShelf : TimelineKey::MoveGroupToShelf, {name});
}

QString TimelineLocalization::moveShelfItemsToCanvas(qint64 count)
{
    return formatKey(TimelineKey::MoveShelfItemsToCanvas, {count}, count);
}

// Counts shelf items, the reverse direction of cardsToShelf. With Copy and 2 the source text
// becomes "把 2 个暂存项复制到画布".
QString TimelineLocalization::shelfItemsToCanvas(qint64 count, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? TimelineKey::CopyShelfItemsToCanvas : TimelineKey::MoveShelfItemsToCanvas,
                     {count}, count);
}

QString TimelineLocalization::moveShelfGroupToCanvas(const QString &name)
{
    return formatKey(TimelineKey::MoveShelfGroupToCanvas, {name});
}

// The two texts differ in more than the verb: the move says that the group is restored from the
// shelf ("恢复") and does not mention the canvas, while the copy names the canvas as its target.
QString TimelineLocalization::shelfGroupToCanvas(const QString &name, ShelfTransferMode mode)
{
    return formatKey(mode == ShelfTransferMode::Copy ? TimelineKey::CopyShelfGroupToCanvas : TimelineKey::MoveShelfGroupToCanvas,
                     {name});
}

// The source text numbers its placeholders, so a translation may put the space before the count
// while this list stays as it is. With 2 and "A" it reads "复制 2 张卡片到「A」".
QString TimelineLocalization::copyCardsToSpace(qint64 count, const QString &spaceName)
{
    return formatKey(TimelineKey::CopyCardsToSpace, {count, spaceName}, count);
}

QString TimelineLocalization::moveCardsToSpace(qint64 count, const QString &spaceName)
{
    return formatKey(TimelineKey::MoveCardsToSpace, {count, spaceName}, count);
}

// The text does not say which group the cards leave, so only their number is needed; moveCardsInto
// names its target.
QString TimelineLocalization::moveCardsOut(qint64 count)
{
    return formatKey(TimelineKey::MoveCardsOut, {count}, count);
}

// The count comes before the name here, the opposite of createGroup. With 4 and "A" the source
// text becomes "把 4 张卡移入『A』".
QString TimelineLocalization::moveCardsInto(qint64 count, const QString &groupName)
{
    return formatKey(TimelineKey::MoveCardsInto, {count, groupName}, count);
}

QString TimelineLocalization::raiseGroup(const QString &groupName)
{
    return formatKey(TimelineKey::RaiseGroup, {groupName});
}

// For a single group, which is named; moveGroups covers several and gives only their number.
QString TimelineLocalization::moveGroup(const QString &groupName)
{
    return formatKey(TimelineKey::MoveGroup, {groupName});
}

QString TimelineLocalization::moveGroups(qint64 count)
{
    return formatKey(TimelineKey::MoveGroups, {count}, count);
}

QString TimelineLocalization::stowGroups(qint64 count)
{
    return formatKey(TimelineKey::StowGroups, {count}, count);
}

// The number is that of the groups whose positions are restored, not of the cards in them.
QString TimelineLocalization::restoreGroupPositions(qint64 count)
{
    return formatKey(TimelineKey::RestoreGroupPositions, {count}, count);
}

// The order carries the meaning, as the text draws an arrow from the first name to the second: "A"
// and "B" give "重命名组『A』→『B』".
QString TimelineLocalization::renameGroup(const QString &from, const QString &to)
{
    return formatKey(TimelineKey::RenameGroup, {from, to});
}

// The action must already be in the interface language: only the frame "%1$@ · %2$@" is looked up,
// and the action is inserted as an argument.
QString TimelineLocalization::groupLayout(const QString &action, const QString &groupName)
{
    return formatKey(TimelineKey::GroupLayout, {action, groupName});
}

// A style other than Thumbnails is described as cards, so a further display style would need its
// own branch here.
QString TimelineLocalization::groupDisplayStyle(GroupRecord::DisplayStyle style, const QString &groupName)
{
    // The layout menu's titles; they share their catalog entries with that menu.
    const QString action = style == GroupRecord::DisplayStyle::Thumbnails
                               ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "显示为缩略图"))
                               : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "显示为卡片"));
    // Both titles have been looked up by now, as groupLayout expects. With Thumbnails and "A" the
    // source texts give "显示为缩略图 · A".
    return groupLayout(action, groupName);
}

// Joins the names with "与" and draws no arrow; a direction is worded separately by
// setAssociationDirection.
QString TimelineLocalization::createAssociation(const QString &from, const QString &to)
{
    return formatKey(TimelineKey::CreateAssociation, {from, to});
}

// An empty label is not treated specially and would leave an empty pair of quotes in the text.
// Removing a label has its own wording in clearAssociationLabel.
QString TimelineLocalization::setAssociationLabel(const QString &label)
{
    return formatKey(TimelineKey::SetAssociationLabel, {label});
}

// Swapping the names reverses the arrow in the text and so states the opposite direction.
QString TimelineLocalization::setAssociationDirection(const QString &from, const QString &to)
{
    return formatKey(TimelineKey::SetAssociationDirection, {from, to});
}

QString TimelineLocalization::removeAssociation(const QString &from, const QString &to)
{
    return formatKey(TimelineKey::RemoveAssociation, {from, to});
}

// The name is used as passed, with no switch to fallbackGroupName when it is empty. With "A" and 3
// the source text becomes "建组『A』（3 张卡）".
QString TimelineLocalization::createGroup(const QString &name, qint64 cardCount)
{
    return formatKey(TimelineKey::CreateGroup, {name, cardCount}, cardCount);
}

QString TimelineLocalization::dissolveGroup(const QString &groupName)
{
    return formatKey(TimelineKey::DissolveGroup, {groupName});
}

QString TimelineLocalization::removeGroup(const QString &groupName)
{
    return formatKey(TimelineKey::RemoveGroup, {groupName});
}

QString TimelineLocalization::setGroupCollapsed(bool collapsed, const QString &name)
{
    return formatKey(collapsed ? TimelineKey::CollapseGroup : TimelineKey::ExpandGroup, {name});
}

// The flag decides the wording, not the count. Collapsing 3 groups reads "折叠全部组（3 个）" when all
// were requested and "折叠 3 个组" otherwise.
QString TimelineLocalization::setGroupsCollapsed(bool collapsed, qint64 count, bool requestedAll)
{
    TimelineKey key;
    if (requestedAll)
        key = collapsed ? TimelineKey::CollapseAllGroups : TimelineKey::ExpandAllGroups;
    else
        key = collapsed ? TimelineKey::CollapseGroups : TimelineKey::ExpandGroups;
    // The texts for all groups have no plural forms in keyTable but still display the number, so
    // the argument list is the same for the four keys.
    return formatKey(key, {count}, count);
}

// Names the one file concerned; setPreviewsExpanded is the counterpart that gives a number of
// cards instead.
QString TimelineLocalization::setSinglePreviewExpanded(bool expanded, const QString &fileName)
{
    return formatKey(expanded ? TimelineKey::ExpandSinglePreview : TimelineKey::CollapseSinglePreview, {fileName});
}

QString TimelineLocalization::setPreviewsExpanded(bool expanded, qint64 count)
{
    return formatKey(expanded ? TimelineKey::ExpandPreviews : TimelineKey::CollapsePreviews, {count}, count);
}

// Neither text mentions the folder, so the group's name is the only argument whether a destination
// is set or cleared.
QString TimelineLocalization::setGroupDestination(const QString &name, bool isClearing)
{
    return formatKey(isClearing ? TimelineKey::ClearGroupDestination : TimelineKey::SetGroupDestination, {name});
}

// False does not mean that nothing changed: it is worded as bringing the group's move back,
// "恢复『A』的移动".
QString TimelineLocalization::setGroupKeepingFilesInPlace(bool keepInPlace, const QString &name)
{
    return formatKey(keepInPlace ? TimelineKey::KeepGroupInPlace : TimelineKey::RestoreGroupMove, {name});
}

QString TimelineLocalization::createBlock(const QString &name)
{
    return formatKey(TimelineKey::CreateBlock, {name});
}

QString TimelineLocalization::createFile(const QString &name)
{
    return formatKey(TimelineKey::CreateFile, {name});
}

QString TimelineLocalization::convertToBlock(const QString &name)
{
    return formatKey(TimelineKey::ConvertToBlock, {name});
}

QString TimelineLocalization::convertToPlainGroup(const QString &name)
{
    return formatKey(TimelineKey::ConvertToPlainGroup, {name});
}

// Expects the name of the stage, not of the card or group being moved: "A" gives "移入「A」阶段".
QString TimelineLocalization::moveToStage(const QString &name)
{
    return formatKey(TimelineKey::MoveToStage, {name});
}

// The two placeholders in the source text are unnumbered, so the list order alone decides which
// name goes where. The group must come first: "把「A」移入框架「B」".
QString TimelineLocalization::moveGroupIntoBlock(const QString &group, const QString &block)
{
    return formatKey(TimelineKey::MoveGroupIntoBlock, {group, block});
}

// The parameters and the argument list run in different orders. Container "A", block "B" and 2
// become the list B, A, 2, and the source text reads "把「A」移入框架「B」，拆开 2 个子组".
QString TimelineLocalization::flattenGroupIntoBlock(const QString &container, const QString &block, qint64 count)
{
    // The list puts the block first; the wording takes the container from position 2.
    return formatKey(TimelineKey::FlattenGroupIntoBlock, {block, container, count}, count);
}

// Takes the names in the same order as moveGroupIntoBlock, group before block, and its
// placeholders are unnumbered too.
QString TimelineLocalization::moveGroupOutOfBlock(const QString &group, const QString &block)
{
    return formatKey(TimelineKey::MoveGroupOutOfBlock, {group, block});
}

QString TimelineLocalization::changeStage(const QString &group)
{
    return formatKey(TimelineKey::ChangeStage, {group});
}

// Names the block whose contents are sorted into stages, whereas changeStage names the group that
// changes its stage.
QString TimelineLocalization::assignStages(const QString &block)
{
    return formatKey(TimelineKey::AssignStages, {block});
}

// The number shown is that of the suggestions applied; acceptOrganization and commandPartition
// count groups.
QString TimelineLocalization::acceptPlacementSuggestions(qint64 count)
{
    return formatKey(TimelineKey::AcceptPlacementSuggestions, {count}, count);
}

QString TimelineLocalization::acceptOrganization(qint64 groupCount)
{
    return formatKey(TimelineKey::AcceptOrganization, {groupCount}, groupCount);
}

QString TimelineLocalization::commandPartition(qint64 groupCount)
{
    return formatKey(TimelineKey::CommandPartition, {groupCount}, groupCount);
}

QString TimelineLocalization::partition(PartitionDimension dimension, PartitionVerb verb, qint64 groupCount)
{
    // One context serves the three lookups below, so the dimension, the verb and the sentence
    // around them cannot end up in different languages.
    const Context context = Context::current();
    // The dimension and the verb become ordinary keys of this table, which is why their words have
    // rows of their own beside the full sentences.
    const TimelineKey dimensionKey = partitionDimensionKey<TimelineKey>(dimension);
    const TimelineKey verbKey = partitionVerbKey<TimelineKey>(verb);
    // The two words are translated before they go in, since formatKey looks up only the sentence.
    // With DimensionExtension, VerbOrganize and 4 the source texts give "按扩展名整理（4 组）".
    return formatKey(context, TimelineKey::Partition,
                     {context.text(entry(dimensionKey).source), context.text(entry(verbKey).source), groupCount},
                     groupCount);
}

// Reports how many child groups came out of the split: "A" and 3 give "拆分『A』（3 子组）".
QString TimelineLocalization::subdivisionSucceeded(const QString &groupName, qint64 childCount)
{
    return formatKey(TimelineKey::SubdivisionSucceeded, {groupName, childCount}, childCount);
}

// The failure is part of the fixed wording, so there is no count to pass and no plural form to
// choose.
QString TimelineLocalization::subdivisionFailed(const QString &groupName)
{
    return formatKey(TimelineKey::SubdivisionFailed, {groupName});
}

} // namespace zelvo
