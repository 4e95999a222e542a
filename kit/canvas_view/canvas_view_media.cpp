// The canvas view's side of inline playback: the badge's toggle, the check after each snapshot, and the stop when
// the view leaves its window.

#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_view/canvas_media_playback.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/media_playback_arbiter.h"

#include <QEvent>
#include <QUrl>

#include <utility>

namespace zelvo {

void CanvasView::toggleMediaPlayback(const QString &cardId)
{
    if (!m_currentSnapshot || m_retired)
        return;
    const std::shared_ptr<CardLayer> layer = sharedCardLayer(cardId);
    if (!layer)
        return;
    for (const CardRecord &card : std::as_const(m_currentSnapshot->cards)) {
        if (card.id != cardId)
            continue;
        const auto ref = m_currentSnapshot->refsById.constFind(card.fileRefId);
        if (ref == m_currentSnapshot->refsById.cend())
            return;
        if (!m_mediaPlayback) {
            auto itemOfCard = [this](const CardLayer &shown) { return sceneItemOfCard(shown); };
            m_mediaPlayback = std::make_unique<CanvasMediaPlayback>(
                mediaArbiter ? *mediaArbiter : MediaPlaybackArbiter::shared(), std::move(itemOfCard));
        }
        m_mediaPlayback->toggle(cardId, QUrl::fromLocalFile(ref->currentPath), layer);
        return;
    }
}

void CanvasView::stopMediaPlayback()
{
    if (m_mediaPlayback)
        m_mediaPlayback->stop();
}

void CanvasView::reconcileMediaPlayback()
{
    if (m_mediaPlayback && m_currentSnapshot)
        m_mediaPlayback->reconcile(*m_currentSnapshot);
}

bool CanvasView::event(QEvent *event)
{
    // Leaving the window, or the window closing (which hides it), ends inline playback.
    if (event->type() == QEvent::ParentAboutToChange || (event->type() == QEvent::Hide && !event->spontaneous()))
        stopMediaPlayback();
    return QGraphicsView::event(event);
}

} // namespace zelvo
