// The feedback of a reference copy: while Ctrl is held during a card drag the cards are copied as references, so
// still pictures stay at the places the cards left, and the cursor tells whether the drop would be taken.

#include "kit/canvas_view/canvas_controller.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/selection_drag_baseline.h"

#include <QGraphicsPixmapItem>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace {

/// The card as it looks now, at `scale` pixels per point; null when it has no area.
QImage referenceGhostImage(const CardLayer &layer, double scale)
{
    const QSizeF size = layer.boundsSize();
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    if (pixels.width() < 1 || pixels.height() < 1)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    layer.paint(painter);
    return image;
}

} // namespace

void CanvasController::updateReferenceDragFeedback(Qt::KeyboardModifiers modifiers)
{
    const auto *session = std::get_if<MouseSession::DraggingCards>(&m_pointer.mouseSession);
    if (!session)
        return;
    const bool copying = modifiers & Qt::ControlModifier;
    if (copying && m_referenceGhosts.empty() && m_state.snapshot) {
        // Made once per copy gesture, at the cards' resting places, just below each card.
        const double scale = viewDevicePixelRatio() ? std::max(*viewDevicePixelRatio(), 1.0) : 2.0;
        for (const CardRecord &card : m_state.snapshot->cards) {
            if (!session->grabOffsets.contains(card.id))
                continue;
            const CardLayer *layer = m_state.cardLayer(card.id);
            const LayerItem *item = m_view.cardItem(card.id);
            if (!layer || !item)
                continue;
            QImage image = referenceGhostImage(*layer, scale);
            if (image.isNull())
                continue;
            image.setDevicePixelRatio(scale);
            auto ghost = std::make_unique<QGraphicsPixmapItem>(QPixmap::fromImage(image), item->parentItem());
            ghost->setPos(SelectionDrag::visualOrigin(card, m_view.thumbnailLayouts()));
            ghost->setZValue(layer->zPosition()); // where the card rests, not where its drag draws it
            ghost->stackBefore(item);
            m_referenceGhosts.push_back(std::move(ghost));
        }
    } else if (!copying) {
        clearReferenceGhosts();
    }
    m_pointer.copyingReferences = copying;
    m_pointer.referenceDropAllowed = referenceDropAllowed(session->grabOffsets);
    refreshDragCursor();
}

bool CanvasController::referenceDropAllowed(const QHash<QString, QPointF> &grabOffsets) const
{
    if (!m_state.snapshot)
        return false;
    QSet<QString> dragged;
    for (auto it = grabOffsets.cbegin(); it != grabOffsets.cend(); ++it)
        dragged.insert(it.key());
    std::optional<DrawnFrames> frames;
    for (const QString &id : dragged) {
        const CardLayer *layer = m_state.cardLayer(id);
        if (!layer)
            return false;
        const QPointF center = layer->modelFrame().center();
        const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(m_state, center);
        if (!hit)
            continue;
        const GroupRecord *group = nullptr;
        for (const GroupRecord &candidate : m_state.snapshot->groups) {
            if (candidate.id == hit->layer->groupId())
                group = &candidate;
        }
        if (!group || group->kind == GroupRecord::Kind::Plain)
            continue;
        // Into a block only where its lanes take a reference (a calendar block: a real day).
        if (!frames)
            frames.emplace(*m_state.snapshot);
        if (!frames->referenceSlot(center, *group).isValid)
            return false;
    }
    return true;
}

void CanvasController::clearReferenceGhosts()
{
    m_referenceGhosts.clear();
    m_pointer.copyingReferences = false;
}

void CanvasController::refreshDragCursor()
{
    if (!std::holds_alternative<MouseSession::DraggingCards>(m_pointer.mouseSession) || !m_pointer.copyingReferences) {
        if (!m_pickSource)
            m_view.viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    m_view.viewport()->setCursor(m_pointer.referenceDropAllowed ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
}

} // namespace zelvo
