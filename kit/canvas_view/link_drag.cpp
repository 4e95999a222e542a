/*
 * Runs the drag that links one card to another: a dashed line follows the pointer, the card under
 * it is highlighted, and the release asks the view's delegate to create the association. `begin()`
 * stores the source, and `update()` and `end()` do nothing without one. Cards are remembered by id
 * and looked up anew on each use, so one that has disappeared is simply skipped.
 */
#include "kit/canvas_view/link_drag.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/vocabulary/design_tokens.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>

#include <nlohmann/json.hpp>
#include <QPen>

namespace zelvo {

LinkDrag::LinkDrag(CanvasHitState &state, CanvasSelection &selection, CanvasView *view, QGraphicsItem *overlayParent)
    : m_state(state), m_selection(selection), m_view(view), m_overlayParent(overlayParent)
{
}

LinkDrag::~LinkDrag() = default;

void LinkDrag::begin(const QString &sourceCardId)
{
    // A true result ends this call; the callback starts over with its own copy of the id.
    if (reenterInAppearance(m_view, [this, sourceCardId] { begin(sourceCardId); }))
        return;
    m_source = sourceCardId;
    m_target.reset();
    m_line.reset();
    if (m_overlayParent) {
        m_lineItem = std::make_unique<QGraphicsPathItem>(m_overlayParent);
        QPen pen(resolvedForDrawing(DesignTokens::Colors::accent()), 1.5);
        // Dash lengths count in pen widths, so dividing by the width of 1.5 gives dashes of 4 and
        // gaps of 3.
        pen.setDashPattern({4 / 1.5, 3 / 1.5});
        m_lineItem->setPen(pen);
        m_lineItem->setBrush(Qt::NoBrush);
        // Above every card and group: the transient overlay.
        m_lineItem->setZValue(m_state.stacking().aboveLiftedZPosition());
    }
}

void LinkDrag::update(QPointF canvasPoint)
{
    if (!m_source)
        return;
    const CardLayer *source = m_state.cardLayer(*m_source);
    if (!source)
        return;
    // Recomputed on every move, since the anchor on the source's frame depends on where the
    // pointer is.
    const QPointF start = AssociationEdgeLayer::anchor(CanvasHitTest::hitFrame(*source), canvasPoint);
    m_line = std::pair{start, canvasPoint};
    if (m_lineItem) {
        QPainterPath path(start);
        path.lineTo(canvasPoint);
        m_lineItem->setPath(path);
    }
    std::optional<QString> candidate;
    if (const CardLayer *hit = CanvasHitTest::hitCard(m_state, canvasPoint); hit && hit->cardId() != *m_source)
        candidate = hit->cardId();
    // Looks change only when the pointer enters or leaves a card, not on every move within one.
    if (candidate == m_target)
        return;
    // Selected cards keep their selected look while targeted.
    if (m_target) {
        if (CardLayer *previous = m_state.cardLayer(*m_target); previous && !m_selection.selection().contains(*m_target))
            m_selection.setCardInteraction(*previous, CardLayer::InteractionState::Normal);
    }
    if (candidate) {
        if (CardLayer *next = m_state.cardLayer(*candidate); next && !m_selection.selection().contains(*candidate))
            m_selection.setCardInteraction(*next, CardLayer::InteractionState::Hover);
    }
    m_target = candidate;
}

void LinkDrag::end(QPointF canvasPoint)
{
    if (!m_source)
        return;
    // Copied because `m_source` is cleared before the id is needed for the comparison and the
    // command.
    const QString source = *m_source;
    m_lineItem.reset();
    m_line.reset();
    if (m_target) {
        if (CardLayer *target = m_state.cardLayer(*m_target); target && !m_selection.selection().contains(*m_target))
            m_selection.setCardInteraction(*target, CardLayer::InteractionState::Normal);
    }
    m_target.reset();
    m_source.reset();
    // The card under the release counts, highlighted or not.
    const CardLayer *hit = CanvasHitTest::hitCard(m_state, canvasPoint);
    // Releasing over empty space or over the source itself creates nothing, but the line and
    // highlight are gone by then either way.
    if (!hit || hit->cardId() == source || !m_view)
        return;
    // The drag's own state is already cleared here, so the command runs with no drag in progress.
    if (const auto controller = m_view->delegate.lock())
        controller->runCommand(*m_view, QStringLiteral("createAssociation"),
                               canvas_drop_arguments::association(source, hit->cardId()));
}

} // namespace zelvo
