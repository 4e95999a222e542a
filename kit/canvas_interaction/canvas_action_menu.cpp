/*
 * Builds the entries that menus offer for whatever is selected on the canvas. A snapshot and a
 * selection become a target, descriptors() hands that target to the builder for its kind, and the
 * builder combines it with the context to set each entry's title, enabled state, reason and
 * grouping. The floating island shows a subset of the same list, so a rule changed in a builder
 * reaches both surfaces. Nothing here performs an action or keeps state, apart from a few titles
 * cached at first use; a scene holds the result of one such pass.
 */
#include "kit/canvas_interaction/canvas_action_menu.h"

#include "kit/canvas_model/block_kind_catalog.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/read_only_gate_copy.h"

#include <QDir>

#include <algorithm>

namespace zelvo {

namespace {

using Kind = CanvasActionKind;

QString archivedText();
using Family = CanvasActionFamily;

// The QT_TRANSLATE_NOOP around a literal at the call only marks it for the translation tools and
// yields the literal itself; the lookup happens here, each time an entry is built.
QString menuText(const char *source)
{
    return KitLocalization::text(source);
}

// A template with one "%lld" filled with the count, its plural form chosen by the count.
QString formatCount(const char *source, qint64 count)
{
    return KitLocalization::formatPlural(source, count, {count});
}

// Placement in the context menu follows from the kind alone, so entries of one kind, such as the
// partition entries for each dimension, get the same segment and order. What tells them apart
// (dimension, block kind, new file kind) is set by the caller afterwards.
CanvasActionDescriptor entry(Kind kind, QString title, bool enabled, std::optional<QString> tooltip = std::nullopt)
{
    CanvasActionDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.title = std::move(title);
    descriptor.enabled = enabled;
    descriptor.tooltip = std::move(tooltip);
    const CanvasMenuPlacement placement = contextMenuPlacement(kind);
    descriptor.segment = placement.segment;
    descriptor.contextMenuOrder = placement.order;
    return descriptor;
}

// Works on a copy and returns it, so that it can wrap entry() in one expression. Fields set on the
// caller's own descriptor after this call do not reach the copy already in the list; set the
// island and the dimension first.
CanvasActionDescriptor inFamily(CanvasActionDescriptor descriptor, Family family, int group)
{
    descriptor.family = family;
    descriptor.familyGroup = group;
    return descriptor;
}

QString archivedText()
{
    return ReadOnlyGateCopy::archivedSpaceReadOnly();
}

// While enabled the entry explains itself with `text`; while disabled it gives the context's blocking reason when
// there is one, else the same text.
QString fallback(bool enabled, const CanvasMenuContext &context, const QString &text)
{
    if (enabled)
        return text;
    return menuBlockedReason(context).value_or(text);
}

QString noRelocationCandidatesText()
{
    return menuText(QT_TRANSLATE_NOOP("Kit", "画布上还没有组或框架，散卡没有地方可放"));
}

QString noTextModelText()
{
    return CanvasActionMenu::noTextModelReason();
}

QString dimensionTitle(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type: return menuText(QT_TRANSLATE_NOOP("Kit", "按类型"));
    case PartitionDimension::Ext: return menuText(QT_TRANSLATE_NOOP("Kit", "按扩展名"));
    case PartitionDimension::Mtime: return menuText(QT_TRANSLATE_NOOP("Kit", "按修改日期"));
    }
    // A new dimension needs a case of its own above: the compiler may assume that this point is
    // never reached, so the empty string below is no fallback.
    Q_UNREACHABLE();
    return QString();
}

// With 3 loose cards the title carries the number 3; with none it drops the count rather than
// saying zero.
QString looseCardsTitle(int looseCount)
{
    return looseCount >= 1 ? formatCount(QT_TRANSLATE_N_NOOP("Kit", "把 %lld 张散卡放进组"), looseCount)
                           : menuText(QT_TRANSLATE_NOOP("Kit", "放进组"));
}

QList<CanvasActionDescriptor> transferEntries(const CanvasMenuContext &context)
{
    // All three conditions are needed; the reason below is worked out only when one of them fails.
    const bool possible =
        context.canTransferToSpace && !context.isArchived && !context.transferDestinations.isEmpty();
    std::optional<QString> reason;
    if (!possible) {
        // Having nowhere to go is named first, even in an archived space. If there are
        // destinations, the space is neither archived nor busy and only canTransferToSpace is
        // false, the reason stays empty and both entries are off without a tooltip.
        reason = context.transferDestinations.isEmpty() ? std::optional(menuText(QT_TRANSLATE_NOOP("Kit", "没有别的空间")))
                                                        : menuBlockedReason(context);
    }
    return {inFamily(entry(Kind::CopyToSpace, menuText(QT_TRANSLATE_NOOP("Kit", "复制到空间")), possible, reason),
                     Family::OtherSpaces, 0),
            inFamily(entry(Kind::MoveToSpace, menuText(QT_TRANSLATE_NOOP("Kit", "移到空间")), possible, reason),
                     Family::OtherSpaces, 0)};
}

// Names only the causes particular to this card and to the model, the card's file first. None does
// not mean that renaming is possible: an archived space or a false canRename is left for the
// caller to explain.
std::optional<QString> smartRenameReason(bool movable, const CanvasMenuContext &context)
{
    if (!movable)
        return menuText(QT_TRANSLATE_NOOP("Kit", "这张卡没有可改动的文件实体"));
    if (!context.isSmartRenameAvailable)
        return noTextModelText();
    return std::nullopt;
}

// Why the model cannot rename or name what is selected: no text model, else what holds the space, else that renaming
// cannot begin now. None while it can.
std::optional<QString> smartSelectionReason(bool enabled, const CanvasMenuContext &context)
{
    if (enabled)
        return std::nullopt;
    if (!context.isSmartRenameAvailable)
        return noTextModelText();
    if (std::optional<QString> blocked = menuBlockedReason(context))
        return blocked;
    return menuText(QT_TRANSLATE_NOOP("Kit", "现在不能重命名"));
}

QList<CanvasActionDescriptor> singleCardEntries(const CanvasMenuTarget &target, const CanvasMenuContext &context)
{
    const bool writable = !context.isArchived;
    QList<CanvasActionDescriptor> list;
    // Opening and revealing change nothing in the space, so they need only the file and stay
    // enabled in an archived one.
    list.append(entry(Kind::Open, menuText(QT_TRANSLATE_NOOP("Kit", "打开")), target.exists));
    list.append(entry(Kind::RevealInFinder, menuText(QT_TRANSLATE_NOOP("Kit", "在 Finder 中显示")), target.exists));

    // The title names what a click will do, not the present state: a card shown as a preview
    // offers to collapse. In an archived space the tooltip gives the archive reason in place of
    // either description.
    CanvasActionDescriptor preview =
        entry(Kind::TogglePreview,
              target.isPreview ? menuText(QT_TRANSLATE_NOOP("Kit", "收起预览"))
                               : menuText(QT_TRANSLATE_NOOP("Kit", "展开预览")),
              writable,
              !writable ? archivedText()
                        : target.isPreview ? menuText(QT_TRANSLATE_NOOP("Kit", "恢复成卡片"))
                                           : menuText(QT_TRANSLATE_NOOP("Kit", "放大看内容")));
    preview.island = IslandPlacement::light(2,
                                            target.isPreview ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                             : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                            target.isPreview);
    list.append(preview);

    // The tooltip checks below run from the most particular cause to the most general: the card is
    // already in a group, there is no group to receive it, then whatever holds the space. A
    // grouped card in an archived space is therefore explained by its group.
    const bool relocatable = target.loose && context.hasRelocationCandidates && context.canRelocate && writable;
    QString relocateTip;
    if (!target.loose)
        relocateTip = menuText(QT_TRANSLATE_NOOP("Kit", "已经在组里"));
    else if (!context.hasRelocationCandidates)
        relocateTip = noRelocationCandidatesText();
    else
        relocateTip = fallback(relocatable, context, menuText(QT_TRANSLATE_NOOP("Kit", "放进最合适的已有组，不改组")));
    CanvasActionDescriptor relocate =
        entry(Kind::Relocate, menuText(QT_TRANSLATE_NOOP("Kit", "放进已有组")), relocatable, relocateTip);
    // The entry is still in the list for a grouped card, disabled and with its reason; only the
    // context menu leaves it out.
    relocate.hiddenInContextMenu = !target.loose;
    list.append(relocate);

    // Off on every surface where renaming by hand is not offered at all.
    list.append(entry(Kind::RenameCard, menuText(QT_TRANSLATE_NOOP("Kit", "重命名…")),
                      CanvasActionMenu::offersRenameByHand && target.movable && context.canRename && writable));

    const bool smart = target.movable && context.canRename && writable && context.isSmartRenameAvailable;
    const QString smartText = menuText(QT_TRANSLATE_NOOP("Kit", "AI 按内容起新名，改之前你先看"));
    // The tooltip is chosen in steps. A movable card with a model in an archived space gets no
    // reason here, so the fallback below supplies the archive text; if only canRename is false and
    // nothing is busy, the plain description is shown on the disabled entry.
    const std::optional<QString> smartReason = smartRenameReason(target.movable, context);
    CanvasActionDescriptor renameSmart =
        entry(Kind::RenameSmart, menuText(QT_TRANSLATE_NOOP("Kit", "AI 重命名")), smart,
              smart ? smartText : smartReason.value_or(fallback(false, context, smartText)));
    renameSmart.island = IslandPlacement::light(0, QStringLiteral("pencil"));
    list.append(renameSmart);

    // Here writable is false only when the space is archived, so the fallback then ends in the
    // archive text; a busy reason neither disables this entry nor shows in its tooltip.
    CanvasActionDescriptor associate =
        entry(Kind::AssociateTo, menuText(QT_TRANSLATE_NOOP("Kit", "关联到…")), writable,
              fallback(writable, context, menuText(QT_TRANSLATE_NOOP("Kit", "再点一张卡，把两者关联起来"))));
    associate.island = IslandPlacement::light(1, QStringLiteral("link.badge.plus"));
    list.append(associate);

    list.append(entry(Kind::RemoveFromSpace, menuText(QT_TRANSLATE_NOOP("Kit", "移出空间")), writable));
    list.append(transferEntries(context));
    // Moving to a folder is left out of the list when it is not on offer, rather than shown
    // disabled; once listed it is enabled without another check.
    if (target.movable && context.canMoveToDirectory) {
        CanvasActionDescriptor move = entry(Kind::MoveToDirectory, menuText(QT_TRANSLATE_NOOP("Kit", "移到文件夹…")), true);
        move.section = 1;
        list.append(move);
    }
    // Trashing needs more than a writable space: while the context holds an apply result it is off
    // here, and likewise for several cards and for a group's members.
    CanvasActionDescriptor trash = entry(Kind::Trash, menuText(QT_TRANSLATE_NOOP("Kit", "移到废纸篓")),
                                         target.exists && writable && !context.hasApplyResult);
    trash.isDanger = true;
    trash.section = 3;
    list.append(trash);
    return list;
}

QList<CanvasActionDescriptor> multiCardEntries(const CanvasMenuTarget &target, const CanvasMenuContext &context)
{
    const bool writable = !context.isArchived;
    const int count = int(target.cardIds.size());
    // One card shown as a thumbnail tile is enough to block aligning for the whole selection.
    const bool includesThumbnailTile = std::any_of(target.cardIds.cbegin(), target.cardIds.cend(), [&](const QString &id) {
        return context.thumbnailTileCardIds.contains(id);
    });
    QList<CanvasActionDescriptor> list;

    // Comparing only reads the files, so the archive state plays no part; the size of the
    // selection alone decides. Above the limit, the title and the tooltip give the limit instead
    // of the number selected.
    const bool comparable = count <= CanvasActionMenu::compareLimit;
    CanvasActionDescriptor compare =
        comparable ? entry(Kind::Compare, formatCount(QT_TRANSLATE_N_NOOP("Kit", "并排对比 %lld 项"), count), true,
                           menuText(QT_TRANSLATE_NOOP("Kit", "并排查看内容，不会改动文件")))
                   : entry(Kind::Compare,
                           formatCount(QT_TRANSLATE_N_NOOP("Kit", "并排对比（最多 %lld 项）"), CanvasActionMenu::compareLimit),
                           false,
                           formatCount(QT_TRANSLATE_N_NOOP("Kit", "最多同时对比 %lld 项"), CanvasActionMenu::compareLimit));
    compare.island = IslandPlacement::light(2, QStringLiteral("rectangle.on.rectangle"));
    list.append(compare);

    // A mixed selection offers to expand, because allPreview needs every card to be a preview
    // already. The number is the whole selection: with 5 cards of which 2 are previews, the title
    // says 5.
    list.append(entry(Kind::TogglePreview,
                      target.allPreview ? formatCount(QT_TRANSLATE_N_NOOP("Kit", "收起 %lld 个预览"), count)
                                        : formatCount(QT_TRANSLATE_N_NOOP("Kit", "展开 %lld 个预览"), count),
                      writable));

    // The reason doubles as the switch: any reason disables aligning. The stack browsing reason
    // goes before the thumbnail one. An archived space disables the entry too but adds no reason,
    // so it then has no tooltip.
    std::optional<QString> alignReason = context.stackBrowseAlignBlockedReason;
    if (!alignReason && includesThumbnailTile)
        alignReason = CanvasActionMenu::thumbnailAlignBlockedReason();
    list.append(entry(Kind::AlignCards, menuText(QT_TRANSLATE_NOOP("Kit", "对齐与分布")), !alignReason && writable,
                      alignReason));

    CanvasActionDescriptor group =
        entry(Kind::Group, menuText(QT_TRANSLATE_NOOP("Kit", "成组")), writable,
              writable ? menuText(QT_TRANSLATE_NOOP("Kit", "把所选合成一个组")) : archivedText());
    group.island = IslandPlacement::primary(0, QStringLiteral("rectangle.stack.badge.plus"));
    list.append(inFamily(group, Family::GroupCreate, 0));
    // Grouping by hand needs only a writable space; naming the new group as well also needs
    // renaming to be allowed and a text model.
    const bool smartGroup = context.canRename && writable && context.isSmartRenameAvailable;
    list.append(inFamily(entry(Kind::GroupSmart, menuText(QT_TRANSLATE_NOOP("Kit", "成组并起名")), smartGroup,
                               smartSelectionReason(smartGroup, context)),
                         Family::GroupCreate, 0));
    // Any kind other than Calendar gets the flow wording, here as in emptyBlockText, so a newly
    // shipped kind needs a branch in both places.
    for (const BlockKindDescriptor &block : BlockKindCatalog::shipped()) {
        // Each kind of frame says which frame the selection goes into.
        const QString blockTip = !writable ? archivedText()
            : block.kind == GroupRecord::Kind::Calendar
            ? menuText(QT_TRANSLATE_NOOP("Kit", "把所选放进一个日历框架"))
            : menuText(QT_TRANSLATE_NOOP("Kit", "把所选放进一个流程框架"));
        CanvasActionDescriptor asBlock = entry(Kind::GroupAsBlock, block.displayName, writable, blockTip);
        // These entries share one action kind; the block kind is what tells the handler which
        // frame to make.
        asBlock.blockKind = block.kind;
        list.append(inFamily(asBlock, Family::GroupCreate, 1));
    }
    // Without a leaf group to move into, the entry is absent rather than disabled.
    if (context.hasLeafGroups)
        list.append(entry(Kind::MoveToGroup, menuText(QT_TRANSLATE_NOOP("Kit", "移到组")), writable));

    // Only the loose cards count, not the whole selection: with 5 cards of which 2 are loose, the
    // entry is on offer and its title says 2. With none loose it is disabled and also hidden in
    // the context menu.
    const bool relocatable =
        target.looseCount >= 1 && context.hasRelocationCandidates && context.canRelocate && writable;
    QString relocateTip;
    if (target.looseCount < 1)
        relocateTip = menuText(QT_TRANSLATE_NOOP("Kit", "所选都已经在组里"));
    else if (!context.hasRelocationCandidates)
        relocateTip = noRelocationCandidatesText();
    else
        relocateTip = fallback(relocatable, context, menuText(QT_TRANSLATE_NOOP("Kit", "把所选散卡放进最合适的已有组")));
    CanvasActionDescriptor relocate = entry(Kind::Relocate, looseCardsTitle(target.looseCount), relocatable, relocateTip);
    relocate.hiddenInContextMenu = target.looseCount == 0;
    list.append(relocate);

    // The AI partition depends on canOrganize, the rule-based ones below on canPartition, so one
    // can be on while the other is off.
    const bool smartPartition = context.canOrganize && writable;
    list.append(inFamily(entry(Kind::PartitionSmart, menuText(QT_TRANSLATE_NOOP("Kit", "AI 分组")), smartPartition,
                               fallback(smartPartition, context,
                                        menuText(QT_TRANSLATE_NOOP("Kit", "AI 按主题分成几组，你看过再应用")))),
                         Family::Bucket, 0));
    const bool partition = context.canPartition && writable;
    const QString partitionTip =
        fallback(partition, context, menuText(QT_TRANSLATE_NOOP("Kit", "按类型或日期把所选分成几组")));
    for (PartitionDimension dimension : kPartitionDimensions) {
        CanvasActionDescriptor byRule = entry(Kind::PartitionSelection, dimensionTitle(dimension), partition, partitionTip);
        byRule.dimension = dimension;
        // Only the partition by type carries an island placement, which keeps the other dimensions
        // off the island while the menu lists them all.
        if (dimension == PartitionDimension::Type)
            byRule.island = IslandPlacement::light(1, QStringLiteral("square.grid.2x2"));
        list.append(inFamily(byRule, Family::Bucket, 1));
    }

    list.append(inFamily(entry(Kind::RenameByTemplate, menuText(QT_TRANSLATE_NOOP("Kit", "批量重命名…")),
                               context.canRename && writable),
                         Family::Rename, 0));
    const bool smartRename = context.canRename && writable && context.isSmartRenameAvailable;
    list.append(inFamily(entry(Kind::RenameSmart, menuText(QT_TRANSLATE_NOOP("Kit", "AI 重命名")), smartRename,
                               smartSelectionReason(smartRename, context)),
                         Family::Rename, 0));
    list.append(entry(Kind::RemoveFromSpace, menuText(QT_TRANSLATE_NOOP("Kit", "移出空间")), writable));
    list.append(transferEntries(context));
    if (context.canMoveToDirectory) {
        CanvasActionDescriptor move = entry(Kind::MoveToDirectory, menuText(QT_TRANSLATE_NOOP("Kit", "移到文件夹…")), true);
        move.section = 1;
        list.append(move);
    }
    CanvasActionDescriptor trash =
        entry(Kind::Trash, menuText(QT_TRANSLATE_NOOP("Kit", "移到废纸篓")), writable && !context.hasApplyResult);
    trash.isDanger = true;
    trash.section = 3;
    list.append(trash);
    return list;
}

QList<CanvasActionDescriptor> groupEntries(const CanvasMenuTarget &target, const CanvasMenuContext &context)
{
    const bool writable = !context.isArchived;
    // Eligibility may be absent, and the check for it must come first, as the variant is read
    // through the optional.
    const bool nestedLeaf =
        target.subdivide && std::holds_alternative<GroupHierarchy::SubdivideNestedLeaf>(*target.subdivide);
    const QString emptyGroupText = menuText(QT_TRANSLATE_NOOP("Kit", "这个组还是空的"));
    // Holds only the causes that lie in the group itself. When it stays empty and splitting is
    // still off, because canSubdivide is false or eligibility is absent, the tooltips below fall
    // back to the context's blocking reason and then to the plain description.
    std::optional<QString> subdivideReason;
    if (nestedLeaf)
        subdivideReason = menuText(QT_TRANSLATE_NOOP("Kit", "子组不能再拆分，先把它移出来"));
    else if (target.memberCount < 1)
        subdivideReason = emptyGroupText;
    // The archive state is left to the controller here: splitting is proposed before anything changes.
    const bool subdividable = target.subdivide && !nestedLeaf && target.memberCount >= 1 && context.canSubdivide;
    QList<CanvasActionDescriptor> list;

    list.append(inFamily(entry(Kind::RenameGroup, menuText(QT_TRANSLATE_NOOP("Kit", "重命名")), writable), Family::Rename, 0));
    // Groups have a permission of their own, canRenameGroup; canRename, which the card entries
    // use, is not consulted. An empty group cannot be named by the AI, as there are no files to
    // name it from.
    const bool smartName =
        context.canRenameGroup && writable && context.isSmartRenameAvailable && target.memberCount >= 1;
    QString smartNameTip;
    // Emptiness is reported before the missing model: configuring a model would not help a group
    // with nothing in it.
    if (target.memberCount < 1)
        smartNameTip = emptyGroupText;
    else if (!context.isSmartRenameAvailable)
        smartNameTip = noTextModelText();
    else
        smartNameTip = fallback(smartName, context, menuText(QT_TRANSLATE_NOOP("Kit", "AI 按组里的文件起名")));
    CanvasActionDescriptor renameSmart =
        entry(Kind::RenameGroupSmart, menuText(QT_TRANSLATE_NOOP("Kit", "AI 重命名")), smartName, smartNameTip);
    renameSmart.island = IslandPlacement::light(2, QStringLiteral("pencil"));
    list.append(inFamily(renameSmart, Family::Rename, 0));

    const QString smartSplitText = menuText(QT_TRANSLATE_NOOP("Kit", "AI 按内容拆成子组，你看过再应用"));
    CanvasActionDescriptor subdivideSmart =
        entry(Kind::SubdivideSmart, menuText(QT_TRANSLATE_NOOP("Kit", "AI 拆分此组")), subdividable,
              subdividable ? smartSplitText : subdivideReason.value_or(fallback(false, context, smartSplitText)));
    subdivideSmart.island =
        IslandPlacement::primary(0, QStringLiteral("wand.and.stars"), menuText(QT_TRANSLATE_NOOP("Kit", "拆分")));
    list.append(inFamily(subdivideSmart, Family::Subdivide, 0));
    const QString ruleSplitText = menuText(QT_TRANSLATE_NOOP("Kit", "按类型或日期拆成子组"));
    for (PartitionDimension dimension : kPartitionDimensions) {
        CanvasActionDescriptor byRule =
            entry(Kind::SubdividePartition, dimensionTitle(dimension), subdividable,
                  subdividable ? ruleSplitText : subdivideReason.value_or(fallback(false, context, ruleSplitText)));
        byRule.dimension = dimension;
        if (dimension == PartitionDimension::Type)
            byRule.island = IslandPlacement::light(1, QStringLiteral("square.split.2x2"));
        list.append(inFamily(byRule, Family::Subdivide, 1));
    }

    // The toggle offers the opposite of the present action: a Move group offers to keep its files,
    // and a Keep group to restore the move, naming the folder when one is known. A CleanupSuggest
    // group has neither state to switch and gets no entry. The context menu hides the toggle, but
    // the list still carries it.
    if (target.groupAction != GroupRecord::Action::CleanupSuggest) {
        const QString title = target.groupAction == GroupRecord::Action::Move
                                  ? CanvasMenuLocalization::keepGroupFilesTitle()
                                  : CanvasMenuLocalization::restoreMoveTitle(target.destinationName);
        CanvasActionDescriptor keep = entry(Kind::ToggleGroupKeep, title, writable);
        keep.hiddenInContextMenu = true;
        list.append(keep);
    }

    // A nested group gets no conversion entries at all, not even disabled ones.
    if (target.isTopLevel) {
        const bool plain = target.groupKind == GroupRecord::Kind::Plain;
        for (const BlockKindDescriptor &block : BlockKindCatalog::shipped()) {
            // A frame is not offered its own kind; a plain group matches no frame kind and so sees
            // every shipped one.
            if (block.kind == target.groupKind)
                continue;
            const bool convertible = plain && writable;
            // For a frame, the other kinds are listed but off. Their tooltip gives the archive or
            // busy reason when there is one, and otherwise says that frames cannot be turned into
            // each other. The way from one kind to another is through a plain group.
            const QString tip = plain ? fallback(convertible, context, block.displayName)
                                      : fallback(false, context, menuText(QT_TRANSLATE_NOOP("Kit", "框架之间暂不能互转")));
            CanvasActionDescriptor convert = entry(Kind::ConvertToBlock, block.displayName, convertible, tip);
            convert.blockKind = block.kind;
            list.append(inFamily(convert, Family::Convert, 0));
        }
        if (!plain) {
            // Turning a frame back into a plain group needs at least one member; an empty frame is
            // told so before the archive or busy reason is considered.
            const bool dropStages = target.memberCount >= 1 && writable;
            const QString tip = target.memberCount < 1
                                    ? menuText(QT_TRANSLATE_NOOP("Kit", "框架还是空的"))
                                    : fallback(dropStages, context,
                                               menuText(QT_TRANSLATE_NOOP("Kit", "去掉阶段列，变回普通组，文件不动")));
            list.append(inFamily(entry(Kind::ConvertToPlainGroup, menuText(QT_TRANSLATE_NOOP("Kit", "普通组")), dropStages, tip),
                                 Family::Convert, 0));
        }
    }

    list.append(transferEntries(context));
    // An empty group has no files to move, so the entry is left out; trashing the members, by
    // contrast, stays listed and is disabled.
    if (target.memberCount >= 1 && context.canMoveToDirectory) {
        CanvasActionDescriptor move =
            entry(Kind::MoveMembersToDirectory, menuText(QT_TRANSLATE_NOOP("Kit", "文件移到文件夹…")), true);
        move.section = 1;
        list.append(move);
    }
    // The numbered sections gather the entries that take something away: dissolving and removing
    // the group share section 2, while trashing the files themselves has section 3, the same as
    // for cards.
    CanvasActionDescriptor dissolve = entry(Kind::DissolveGroup, menuText(QT_TRANSLATE_NOOP("Kit", "解散组")), writable);
    dissolve.isDanger = true;
    dissolve.section = 2;
    list.append(dissolve);
    CanvasActionDescriptor remove = entry(Kind::RemoveGroup, menuText(QT_TRANSLATE_NOOP("Kit", "整组移出空间")), writable);
    remove.isDanger = true;
    remove.section = 2;
    list.append(remove);
    CanvasActionDescriptor trash = entry(Kind::TrashMembers, menuText(QT_TRANSLATE_NOOP("Kit", "文件移到废纸篓")),
                                         target.memberCount >= 1 && writable && !context.hasApplyResult);
    trash.isDanger = true;
    trash.section = 3;
    list.append(trash);
    return list;
}

QString emptyBlockText(GroupRecord::Kind kind)
{
    return kind == GroupRecord::Kind::Calendar ? menuText(QT_TRANSLATE_NOOP("Kit", "新建一个空的日历框架"))
                                               : menuText(QT_TRANSLATE_NOOP("Kit", "新建一个空的流程框架"));
}

QList<CanvasActionDescriptor> canvasEntries(const CanvasMenuTarget &target, const CanvasMenuContext &context)
{
    const bool writable = !context.isArchived;
    QList<CanvasActionDescriptor> list;

    const bool organize = context.canOrganize && writable;
    CanvasActionDescriptor organizeEntry =
        entry(Kind::Organize, menuText(QT_TRANSLATE_NOOP("Kit", "整理")), organize,
              fallback(organize, context, menuText(QT_TRANSLATE_NOOP("Kit", "让 AI 整理整个空间，先给方案"))));
    organizeEntry.island = IslandPlacement::primary(0, QStringLiteral("wand.and.stars"));
    list.append(organizeEntry);

    // Reuses the kind of the rule entries for several cards but sets no dimension: here a single
    // entry stands for partitioning the whole space. An empty space is reported as such before any
    // blocking reason.
    const bool partition = context.canPartition && writable && target.cardCount >= 1;
    CanvasActionDescriptor partitionEntry =
        entry(Kind::PartitionSelection, partitionVerbMenuTitle(PartitionVerb::WholeSpace), partition,
              target.cardCount < 1
                  ? menuText(QT_TRANSLATE_NOOP("Kit", "这个空间还没有文件"))
                  : fallback(partition, context, menuText(QT_TRANSLATE_NOOP("Kit", "按类型或日期把空间分成组"))));
    partitionEntry.island = IslandPlacement::light(1, QStringLiteral("square.grid.2x2"));
    list.append(partitionEntry);

    // Reads looseCardCount, the loose cards of the whole canvas, not the looseCount of a
    // selection. Unlike the card entries, this one is never hidden when there are none: it is
    // shown disabled with its reason.
    const bool relocatable =
        target.looseCardCount >= 1 && context.hasRelocationCandidates && context.canRelocate && writable;
    QString relocateTip;
    if (target.looseCardCount < 1)
        relocateTip = menuText(QT_TRANSLATE_NOOP("Kit", "没有散卡"));
    else if (!context.hasRelocationCandidates)
        relocateTip = noRelocationCandidatesText();
    else
        relocateTip = fallback(relocatable, context, menuText(QT_TRANSLATE_NOOP("Kit", "把散卡放进最合适的已有组，不改组")));
    CanvasActionDescriptor relocate =
        entry(Kind::Relocate, looseCardsTitle(target.looseCardCount), relocatable, relocateTip);
    relocate.island = IslandPlacement::light(2, QStringLiteral("tray.and.arrow.down"));
    list.append(relocate);

    for (const BlockKindDescriptor &block : BlockKindCatalog::shipped()) {
        CanvasActionDescriptor create =
            entry(Kind::CreateBlock, block.displayName, writable, writable ? emptyBlockText(block.kind) : archivedText());
        create.blockKind = block.kind;
        // One kind of frame reaches the island; the others are found only in the full list.
        if (block.kind == GroupRecord::Kind::Flow)
            create.island = IslandPlacement::light(3, block.symbolName);
        list.append(inFamily(create, Family::CreateBlock, 1));
    }

    // One value decides both the enabled state and the tooltip of every new file entry: any reason
    // disables them all. A reason given by the context goes before the archive text.
    std::optional<QString> newFileReason = context.newFileBlockedReason;
    if (!newFileReason && context.isArchived)
        newFileReason = archivedText();
    for (NewFileKind fileKind : kNewFileKinds) {
        CanvasActionDescriptor create =
            entry(Kind::CreateFile, newFileKindTitle(fileKind), !newFileReason,
                  newFileReason.value_or(menuText(QT_TRANSLATE_NOOP("Kit", "在默认文件夹新建文件并打开"))));
        create.newFileKind = fileKind;
        list.append(inFamily(create, Family::CreateFile, 0));
    }

    const bool hasGroups = target.groupCount >= 1 && writable;
    // Exactly one of the two entries is listed. A single stowed group is enough to offer
    // restoring, even while other groups are still spread out.
    if (target.hasStowedGroups) {
        list.append(entry(Kind::RestoreGroupPositions, menuText(QT_TRANSLATE_NOOP("Kit", "恢复组位置")), hasGroups,
                          target.groupCount < 1 ? std::optional(menuText(QT_TRANSLATE_NOOP("Kit", "没有收起的组")))
                                                : std::nullopt));
    } else {
        list.append(entry(Kind::StowAllGroups, menuText(QT_TRANSLATE_NOOP("Kit", "收起全部组")), hasGroups,
                          target.groupCount < 1 ? std::optional(menuText(QT_TRANSLATE_NOOP("Kit", "没有可收起的组")))
                                                : std::nullopt));
    }
    return list;
}

} // namespace

bool menuAllowsOrderChanges(const CanvasMenuContext &context)
{
    return !context.isArchived;
}

// The archive goes before a busy reason, as it outlasts whatever is running. None means only that
// the space as a whole is not held; a single entry may still be off for a cause of its own.
std::optional<QString> menuBlockedReason(const CanvasMenuContext &context)
{
    if (context.isArchived)
        return archivedText();
    return context.busyReason;
}

// A destination named "A" with the detail "B" reads "A · B", which tells apart two spaces of the
// same name.
QString transferDestinationTitle(const CanvasTransferDestination &destination)
{
    return destination.detail ? destination.name + QStringLiteral(" \u00B7 ") + *destination.detail : destination.name;
}

QString CanvasActionMenu::noTextModelReason()
{
    return menuText(QT_TRANSLATE_NOOP("Kit", "还没有可用的文本模型：到「设置 › AI」里配一个"));
}

QString CanvasActionMenu::thumbnailAlignBlockedReason()
{
    return menuText(QT_TRANSLATE_NOOP("Kit", "缩略图方式的组里不能对齐或分布"));
}

// There is no default case, so the compiler can warn when a new target kind is not handled. A
// spatial selection has no entries: its list is empty, and so is its island.
QList<CanvasActionDescriptor> CanvasActionMenu::descriptors(const CanvasMenuTarget &target,
                                                             const CanvasMenuContext &context)
{
    switch (target.kind) {
    case CanvasMenuTarget::Kind::SingleCard: return singleCardEntries(target, context);
    case CanvasMenuTarget::Kind::MultiCard: return multiCardEntries(target, context);
    case CanvasMenuTarget::Kind::Group: return groupEntries(target, context);
    case CanvasMenuTarget::Kind::Canvas: return canvasEntries(target, context);
    case CanvasMenuTarget::Kind::SpatialSelection: return {};
    }
    Q_UNREACHABLE();
    return {};
}

QList<CanvasActionDescriptor> CanvasActionMenu::islandDescriptors(const CanvasMenuTarget &target,
                                                                   const CanvasMenuContext &context)
{
    QList<CanvasActionDescriptor> island;
    for (const CanvasActionDescriptor &descriptor : descriptors(target, context)) {
        if (descriptor.island)
            island.append(descriptor);
    }
    // Every element left has a placement, so reading it in the comparison is valid. The sort is
    // stable: orders 2, 0, 1 come out as 0, 1, 2, and entries with equal orders keep their place
    // in the menu.
    std::stable_sort(island.begin(), island.end(), [](const CanvasActionDescriptor &a, const CanvasActionDescriptor &b) {
        return a.island->order < b.island->order;
    });
    return island;
}

// Built apart from descriptors(), for surfaces that show only what happens to a group's files.
// These entries carry no tooltip, and only the archive state can disable them for a group; a busy
// reason does not.
QList<CanvasActionDescriptor> CanvasActionMenu::groupDestinationDescriptors(const CanvasMenuTarget &target,
                                                                             bool isArchived)
{
    const auto destinationEntry = [](Kind kind, QString title, bool enabled) { return entry(kind, std::move(title), enabled); };
    // Without a group both entries are still returned, but disabled, under the titles a Move group
    // has.
    if (target.kind != CanvasMenuTarget::Kind::Group) {
        return {destinationEntry(Kind::ChangeGroupDestination, CanvasMenuLocalization::changeGroupDestinationTitle(), false),
                destinationEntry(Kind::ToggleGroupKeep, CanvasMenuLocalization::keepGroupFilesTitle(), false)};
    }
    // Changing the folder makes sense only while the files are to be moved, so a Keep group gets
    // just the way back to moving, and a CleanupSuggest group gets nothing.
    switch (target.groupAction) {
    case GroupRecord::Action::Move:
        return {destinationEntry(Kind::ChangeGroupDestination, CanvasMenuLocalization::changeGroupDestinationTitle(),
                                 !isArchived),
                destinationEntry(Kind::ToggleGroupKeep, CanvasMenuLocalization::keepGroupFilesTitle(), !isArchived)};
    case GroupRecord::Action::Keep:
        return {destinationEntry(Kind::ToggleGroupKeep, CanvasMenuLocalization::restoreMoveTitle(target.destinationName),
                                 !isArchived)};
    case GroupRecord::Action::CleanupSuggest: return {};
    }
    Q_UNREACHABLE();
    return {};
}

// Falls through from the most particular target to the least: a selected group wins over selected
// cards, and the canvas is the answer when nothing selected is found. It therefore always yields a
// target, even for an outdated selection.
CanvasMenuTarget CanvasActionMenu::selectionTarget(const std::optional<QString> &selectedGroupId,
                                                   const QSet<QString> &selectedCardIds, const CanvasSnapshot &snapshot)
{
    if (selectedGroupId) {
        if (std::optional<CanvasMenuTarget> group = groupTarget(*selectedGroupId, snapshot))
            return *group;
    }
    // Only cards present in the snapshot count, so a selection may shrink to another kind of
    // target: of 3 selected ids with 1 still on the canvas, the result is a single card, and with
    // none it is the canvas.
    QSet<QString> onCanvas;
    for (const CardRecord &card : snapshot.cards) {
        if (selectedCardIds.contains(card.id))
            onCanvas.insert(card.id);
    }
    if (onCanvas.size() == 1) {
        if (std::optional<CanvasMenuTarget> single = singleCardTarget(*onCanvas.cbegin(), snapshot))
            return *single;
    } else if (onCanvas.size() >= 2) {
        return multiCardTarget(onCanvas, snapshot);
    }
    return canvasTarget(snapshot);
}

std::optional<CanvasMenuTarget> CanvasActionMenu::groupTarget(const QString &groupId, const CanvasSnapshot &snapshot)
{
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == groupId; });
    if (found == snapshot.groups.cend())
        return std::nullopt;
    std::optional<QString> destinationName;
    if (found->suggestedDest && !found->suggestedDest->isEmpty()) {
        // The last path component, a trailing separator ignored.
        const QString name = QDir::cleanPath(*found->suggestedDest).section(u'/', -1);
        // "/data/Docs/" gives "Docs". The root "/" leaves an empty last part, so no name is set
        // and the restore title does without one.
        if (!name.isEmpty())
            destinationName = name;
    }
    CanvasMenuTarget target = CanvasMenuTarget::group(
        groupId, int(GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards).size()),
        GroupHierarchy::subdivideEligibility(groupId, snapshot.groups), found->action, destinationName);
    // The kind and the level are not among the factory's arguments; without these two lines
    // groupEntries would choose the conversion entries from defaults.
    target.groupKind = found->kind;
    target.isTopLevel = !found->parentId.has_value();
    return target;
}

std::optional<CanvasMenuTarget> CanvasActionMenu::singleCardTarget(const QString &cardId, const CanvasSnapshot &snapshot)
{
    const auto found = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                    [&](const CardRecord &card) { return card.id == cardId; });
    if (found == snapshot.cards.cend())
        return std::nullopt;
    return singleCardTarget(*found, snapshot);
}

// A card whose file reference is not in the snapshot is still a valid target; cardBodyState then
// answers with a value-initialized state.
CanvasMenuTarget CanvasActionMenu::singleCardTarget(const CardRecord &card, const CanvasSnapshot &snapshot)
{
    const auto ref = snapshot.refsById.constFind(card.fileRefId);
    const CardBodyState body =
        cardBodyState(ref == snapshot.refsById.cend() ? std::nullopt : std::optional<FileRefRecord>(*ref));
    return CanvasMenuTarget::singleCard(card.id, body.movable, body.exists,
                                        card.displayMode == CardRecord::DisplayMode::Preview, !card.groupId.has_value());
}

CanvasMenuTarget CanvasActionMenu::multiCardTarget(const QSet<QString> &cardIds, const CanvasSnapshot &snapshot)
{
    // Points into the snapshot's cards to avoid copying records; the pointers are used only within
    // this call, while the snapshot is alive.
    QList<const CardRecord *> found;
    for (const CardRecord &card : snapshot.cards) {
        if (cardIds.contains(card.id))
            found.append(&card);
    }
    // The ids are passed on whole, so one that matches no card still counts in the titles but adds
    // nothing to the loose or preview figures; selectionTarget filters its ids beforehand. Taken
    // from a set, they have no defined order.
    return multiCardTarget(QStringList(cardIds.cbegin(), cardIds.cend()), found);
}

CanvasMenuTarget CanvasActionMenu::multiCardTarget(QStringList cardIds, const QList<const CardRecord *> &cards)
{
    const bool anyNormal = previewToggleWillExpand(std::span(cards.constData(), size_t(cards.size())));
    // No cards at all is not "all previews": without the check for emptiness, such a target would
    // offer to collapse.
    const bool allPreview = !cards.isEmpty() && !anyNormal;
    const int looseCount = int(std::count_if(cards.cbegin(), cards.cend(),
                                             [](const CardRecord *card) { return !card->groupId.has_value(); }));
    return CanvasMenuTarget::multiCard(std::move(cardIds), allPreview, looseCount);
}

CanvasMenuTarget CanvasActionMenu::canvasTarget(const CanvasSnapshot &snapshot)
{
    int groupCount = 0;
    bool hasStowed = false;
    for (const GroupRecord &group : snapshot.groups) {
        // Nested groups are skipped whole, their stow anchor included: 2 top-level groups with 1
        // child between them count as 2.
        if (group.parentId)
            continue;
        ++groupCount;
        hasStowed = hasStowed || group.stowAnchor.has_value();
    }
    const int loose = int(std::count_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                        [](const CardRecord &card) { return !card.groupId.has_value(); }));
    return CanvasMenuTarget::canvas(groupCount, hasStowed, loose, int(snapshot.cards.size()));
}

CanvasActionMenu::CardBodyState CanvasActionMenu::cardBodyState(const std::optional<FileRefRecord> &ref)
{
    if (!ref)
        return {};
    // The two answers differ on purpose: a file lying in the trash with a status other than
    // Missing exists but is not movable, so its card can be opened while every rename is off.
    const bool exists = ref->status != FileRefRecord::Status::Missing;
    const bool usable = FileRefRecord::isOnDisk(ref->status);
    return {usable && !FileRefStore::isInTrash(ref->currentPath), exists};
}

// The island list is built from the member, as the parameter has been moved from by then; target
// must therefore stay declared before actions. The context is not kept, so a scene shows the state
// it was made in and a change needs a new one.
CanvasActionScene::CanvasActionScene(CanvasMenuTarget sceneTarget, const CanvasMenuContext &context)
    : target(std::move(sceneTarget))
    , actions(CanvasActionMenu::islandDescriptors(target, context))
{
}

bool CanvasActionScene::isEnabled(CanvasActionKind kind) const
{
    return hasEnabled(actions, kind);
}

// Knows only the actions on the island: for any other kind, such as Trash, it answers none even
// though the menu offers it. An action without a tooltip is explained by its title.
std::optional<QString> CanvasActionScene::help(CanvasActionKind kind) const
{
    for (const CanvasActionDescriptor &action : actions) {
        if (action.kind == kind)
            return action.tooltip.value_or(action.title);
    }
    return std::nullopt;
}

QString CanvasMenuLocalization::restoreMoveTitle(const std::optional<QString> &destinationName)
{
    if (destinationName)
        return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "恢复移动到 %@"), {*destinationName});
    return menuText(QT_TRANSLATE_NOOP("Kit", "恢复移动"));
}

// The text is looked up at the first call and kept, so the language in force then stays for the
// whole run. restoreMoveTitle cannot be cached this way, as its text depends on the folder.
QString CanvasMenuLocalization::changeGroupDestinationTitle()
{
    static const QString text = menuText(QT_TRANSLATE_NOOP("Kit", "更改目标文件夹…"));
    return text;
}

QString CanvasMenuLocalization::keepGroupFilesTitle()
{
    static const QString text = menuText(QT_TRANSLATE_NOOP("Kit", "不移动此组文件"));
    return text;
}

QString CanvasMenuLocalization::moveDestinationPrompt()
{
    static const QString text = menuText(QT_TRANSLATE_NOOP("Kit", "移到这里"));
    return text;
}

QString CanvasMenuLocalization::moveDestinationMessage()
{
    static const QString text = menuText(QT_TRANSLATE_NOOP("Kit", "选一个文件夹，移动前会让你确认，可撤销"));
    return text;
}

} // namespace zelvo
