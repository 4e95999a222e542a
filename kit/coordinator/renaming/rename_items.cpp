/*
 * Turns the cards of a canvas snapshot into rename items, one per file. `read` gathers the file
 * ids, fetches their understanding from the store and hands everything to `build`, which touches
 * no database. The card filter is applied only in `build`, so the read covers the files of all
 * cards.
 */
#include "kit/coordinator/renaming/rename_items.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/database/file_type.h"
#include "kit/planner/plan_build_context.h"
#include "kit/store/session_store.h"
#include "kit/store/understanding_facts.h"

namespace zelvo {

QList<RenameItem> RenameItems::build(const CanvasSnapshot &snapshot,
                                     const QHash<QString, UnderstandingFacts> &understandings,
                                     const std::optional<QSet<QString>> &cardIds)
{
    QList<RenameItem> items;
    QSet<QString> seenRefs;
    for (const CardRecord &card : snapshot.cards) {
        // The filter runs before the file is marked as seen. If cards A and B show the same file
        // and only B is chosen, A is passed over without a mark and B still yields the item.
        if (cardIds && !cardIds->contains(card.id))
            continue;
        if (seenRefs.contains(card.fileRefId))
            continue;
        seenRefs.insert(card.fileRefId);
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        RenameItem item = RenameItem::named(card.fileRefId, PlanBuildContext::lastComponent(ref->currentPath),
                                            inferFileType(ref->currentPath));
        item.mtime = ref->mtime;
        // A file without an understanding still gets an item, with just its name, type and
        // modification time filled in here.
        if (const auto understood = understandings.constFind(card.fileRefId); understood != understandings.cend()) {
            // An empty topic leaves the item's own value in place, whereas purpose and summary are
            // copied even when empty.
            if (!understood->topic.isEmpty())
                item.topic = understood->topic;
            item.purpose = understood->purpose;
            item.summary = understood->summary;
        }
        items.append(std::move(item));
    }
    return items;
}

QList<RenameItem> RenameItems::read(const std::shared_ptr<DatabaseQueue> &db, const CanvasSnapshot &snapshot,
                                    const std::optional<QSet<QString>> &cardIds)
{
    if (snapshot.cards.isEmpty())
        return {};
    QStringList refIds;
    refIds.reserve(snapshot.cards.size());
    for (const CardRecord &card : snapshot.cards)
        refIds.append(card.fileRefId);
    // Several cards may show one file, so its id is asked for once.
    refIds.removeDuplicates();
    QHash<QString, UnderstandingFacts> understandings;
    try {
        understandings = SessionStore(db).understandingFacts(refIds);
    } catch (...) {
        logCoordinatorError(std::current_exception());
        // A failed read gives up the whole list instead of offering items that lack their
        // understanding.
        return {};
    }
    return build(snapshot, understandings, cardIds);
}

} // namespace zelvo
