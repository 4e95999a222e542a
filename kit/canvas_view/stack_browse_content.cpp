/*
 * Turns one level of a stack browse into plain values for the view: items() builds the tiles,
 * header() the title line. Both look up the level's group in the snapshot first and give an empty
 * result without it. Tile and header counts come from the same memberCardIds() call, so a child
 * group's tile shows the number its header shows once opened, given the same snapshot.
 */
#include "kit/canvas_view/stack_browse_content.h"

#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/enter_exit_animation.h"
#include "kit/fileref/native_metadata.h"

#include <QHash>

namespace zelvo::StackBrowseContent {

namespace {

const GroupRecord *contentGroupById(const QList<GroupRecord> &groups, const QString &id)
{
    for (const GroupRecord &group : groups)
        if (group.id == id)
            return &group;
    return nullptr;
}

} // namespace

std::optional<QString> duration(const FileRefRecord &ref)
{
    if (ref.fileType != FileType::Video || !ref.nativeMeta)
        return std::nullopt;
    // The file type alone is not enough: metadata that fails to decode, or decodes without a video
    // part, also gives no duration.
    const std::optional<NativeMeta> meta = NativeMeta::decode(*ref.nativeMeta);
    if (!meta || !meta->video())
        return std::nullopt;
    return NativeMetaFormat::duration(meta->video()->durationSeconds);
}

QList<StackBrowseView::Item> items(const QString &groupId, const CanvasSnapshot &snapshot,
                                   const QSet<QString> &pendingCardIds)
{
    const GroupRecord *group = contentGroupById(snapshot.groups, groupId);
    if (!group)
        return {};
    const QList<GroupArrangement::Item> members = GroupArrangement::ordered(
        GroupArrangement::members(groupId, snapshot.groups, snapshot.cards, snapshot.refsById),
        group->arrangementRule);
    // Indexes the cards by id so that each member is found without a scan. The pointers lead into
    // snapshot.cards and are used only within this call.
    QHash<QString, const CardRecord *> cards;
    cards.reserve(snapshot.cards.size());
    for (const CardRecord &card : snapshot.cards)
        cards.insert(card.id, &card);

    // Reserved for the full member count, but skipped members can leave it shorter; the order of
    // the rest is kept.
    QList<StackBrowseView::Item> result;
    result.reserve(members.size());
    for (const GroupArrangement::Item &member : members) {
        StackBrowseView::Item item;
        item.id = member.id;
        item.name = member.name;
        if (member.isGroup) {
            const GroupRecord *child = contentGroupById(snapshot.groups, member.id);
            if (!child)
                continue;
            item.kind = StackBrowseView::Item::Kind::Group;
            // Replaces the name taken from the arrangement with the one in the group's record.
            item.name = child->name;
            item.memberCount = GroupHierarchy::memberCardIds(child->id, snapshot.groups, snapshot.cards).size();
            item.previewRefs = EnterExitAnimation::collapsedThumbnailRefs(child->id, snapshot);
        } else {
            const CardRecord *card = cards.value(member.id);
            // A missing card takes the end iterator, so its file reference id is never read
            // through a null pointer; the test below then skips both a missing card and a missing
            // reference.
            const auto ref = card ? snapshot.refsById.constFind(card->fileRefId) : snapshot.refsById.cend();
            if (!card || ref == snapshot.refsById.cend())
                continue;
            item.ref = *ref;
            item.status = cardStatusPresentation(ref->status, pendingCardIds.contains(card->id));
            item.duration = duration(*ref);
        }
        result.append(std::move(item));
    }
    return result;
}

std::optional<StackBrowseView::Header> header(const StackBrowseSession &session, const CanvasSnapshot &snapshot,
                                              const QSet<QString> &thumbnailStackedGroupIds,
                                              const std::function<bool(const QString &)> &canToggleCollapse,
                                              bool allowsOrderChanges)
{
    const GroupRecord *shown = contentGroupById(snapshot.groups, session.currentGroupId());
    if (!shown)
        return std::nullopt;
    StackBrowseView::Header header;
    header.title = shown->name;
    header.count = GroupHierarchy::memberCardIds(shown->id, snapshot.groups, snapshot.cards).size();
    // At the root, or when the parent has no record, parentTitle keeps its default.
    if (const std::optional<QString> parentId = session.parentGroupId())
        if (const GroupRecord *parent = contentGroupById(snapshot.groups, *parentId))
            header.parentTitle = parent->name;
    // Expanding concerns the group the browse started from, so the checks use the root even when a
    // child level is shown.
    const QString &root = session.rootGroupId;
    // The order matters: the callback is asked only about a root that is in the snapshot and not
    // stacked. An empty std::function tests false and would throw if called, so the expand lock
    // decides then.
    header.showsExpand = contentGroupById(snapshot.groups, root) && !thumbnailStackedGroupIds.contains(root) &&
                         (canToggleCollapse ? canToggleCollapse(root)
                                            : !GroupHierarchy::isExpandLocked(root, snapshot.groups));
    header.showsDragHint = allowsOrderChanges;
    return header;
}

} // namespace zelvo::StackBrowseContent
