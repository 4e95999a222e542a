/*
 * Decides which cards leave the canvas as files, how their drag picture is laid out, and how they
 * look once the drag ends. Payloads are filtered first, then turned into MIME items, and the
 * picture's indexes refer to positions in that filtered list. The functions keep no state and ask
 * the caller, through hasLayer, whether a card has a layer. A separate lookup finds the lane under
 * the pointer.
 */
#include "kit/canvas_interaction/canvas_drag_out.h"

namespace zelvo {

namespace CanvasDragOut {

QList<Payload> payloads(const QStringList &cardIds, const CanvasSnapshot &snapshot,
                        const std::function<bool(const QString &)> &hasLayer)
{
    // Holds pointers into the snapshot's own card list, valid only while the snapshot stays
    // unchanged; nothing here outlives the call. An unknown id looks up as null and is skipped.
    QHash<QString, const CardRecord *> cards;
    for (const CardRecord &card : snapshot.cards)
        cards.insert(card.id, &card);
    QList<Payload> result;
    for (const QString &id : cardIds) {
        const CardRecord *card = cards.value(id);
        if (!card)
            continue;
        const auto ref = snapshot.refsById.constFind(card->fileRefId);
        if (ref == snapshot.refsById.constEnd())
            continue;
        if (ref->status != FileRefRecord::Status::Ok && ref->status != FileRefRecord::Status::Relocated)
            continue;
        if (!hasLayer(id))
            continue;
        result.append({id, QUrl::fromLocalFile(ref->currentPath)});
    }
    return result;
}

QList<CanvasDragMime::Item> mimeItems(const QList<Payload> &payloads)
{
    QList<CanvasDragMime::Item> items;
    for (const Payload &payload : payloads)
        items.append({payload.url, payload.id, std::nullopt});
    return items;
}

QRectF ghostFrame(QSizeF size, QPointF center)
{
    return {center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()};
}

// Sizes 100×50 and 60×80 give a 100×80 picture with its hot spot at (50, 40). The second card is
// listed first at (20, 0), then the first at (0, 15), on top. Cards past the limit do not enlarge
// the picture, and an empty list gives a zero size.
GhostPicture ghosts(const QList<QSizeF> &cardSizes)
{
    GhostPicture picture;
    const qsizetype count = std::min(cardSizes.size(), maxDrawnGhosts);
    double width = 0;
    double height = 0;
    for (qsizetype i = 0; i < count; ++i) {
        width = std::max(width, cardSizes[i].width());
        height = std::max(height, cardSizes[i].height());
    }
    picture.size = QSizeF(width, height);
    picture.hotSpot = QPointF(width / 2, height / 2);
    for (qsizetype i = count - 1; i >= 0; --i) {
        picture.drawn.append(i);
        picture.frames.append(ghostFrame(cardSizes[i], picture.hotSpot));
    }
    return picture;
}

QList<CardLook> sessionEndLooks(const QSet<QString> &activeCardIds, const QSet<QString> &promotedCardIds,
                                const QSet<QString> &selection, const std::function<bool(const QString &)> &hasLayer)
{
    // Joining the sets lists a card found in both once; sorting is needed because QSet has no
    // stable order.
    QStringList ids = (activeCardIds | promotedCardIds).values();
    std::sort(ids.begin(), ids.end());
    QList<CardLook> looks;
    for (const QString &id : ids) {
        if (hasLayer(id))
            looks.append({id, selection.contains(id)});
    }
    return looks;
}

std::optional<LaneHit> laneAt(const std::optional<QString> &target, const QList<GroupRecord> &groups,
                              const std::optional<QList<QRectF>> &laneFrames, QPointF point)
{
    if (!target)
        return std::nullopt;
    const GroupRecord *group = nullptr;
    for (const GroupRecord &candidate : groups) {
        if (candidate.id == *target) {
            group = &candidate;
            break;
        }
    }
    if (!group || group->kind == GroupRecord::Kind::Plain || group->collapsed || !laneFrames)
        return std::nullopt;
    for (qsizetype i = 0; i < laneFrames->size(); ++i) {
        // QRectF::contains counts the edges as inside, so a point on an edge shared by two lanes
        // goes to the earlier one.
        if (laneFrames->at(i).contains(point))
            return LaneHit{group->id, int(i)};
    }
    return LaneHit{group->id, std::nullopt};
}

} // namespace CanvasDragOut

} // namespace zelvo
