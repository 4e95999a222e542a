#include "app/shelf/shelf_drag_source.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"

#include <QDrag>
#include <QEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegion>
#include <QSet>
#include <QStyle>
#include <QThread>

namespace zelvo {

namespace {

/// The desktop's drag. The drag object belongs to the source's window, not to the source: the shelf rebuilds its
/// rows while a drag runs (a move onto a canvas reloads the shelf), and a drag must outlive the row it began on.
class ShelfQtDragSessionStarter final : public ShelfDragSessionStarting
{
public:
    Ended run(QWidget &source, std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint hotSpot,
              Qt::DropActions supported) override
    {
        QPointer<QDrag> drag = new QDrag(source.window());
        drag->setMimeData(data.release());
        if (!picture.isNull()) {
            drag->setPixmap(picture);
            drag->setHotSpot(hotSpot);
        }
        const Qt::DropAction preferred = supported.testFlag(Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction;
        Ended ended;
        ended.action = drag->exec(supported, preferred);
        // Qt names the target only when it is a widget of this application.
        ended.insideApplication = drag && drag->target() != nullptr;
        return ended;
    }
};

void assertShelfDragGuiThread(const QObject &object)
{
    Q_ASSERT_X(QThread::currentThread() == object.thread(), "ShelfItemDragSourceView", "GUI thread only");
}

} // namespace

std::unique_ptr<QMimeData> shelfDragMimeData(const QList<ShelfDragPayload> &payloads, bool asGroup)
{
    auto data = std::make_unique<QMimeData>();
    QList<CanvasDragMime::Item> items;
    items.reserve(payloads.size());
    for (const ShelfDragPayload &payload : payloads)
        items.append({payload.url, std::nullopt, payload.itemID});
    CanvasDragMime::write(*data, items, asGroup);
    return data;
}

ShelfItemDragSourceView::ShelfItemDragSourceView(QWidget *parent)
    : QWidget(parent), m_starter(std::make_shared<ShelfQtDragSessionStarter>())
{
    // The row provides the accessible element; this view only takes the pointer and the keys of a selection.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
}

ShelfItemDragSourceView::~ShelfItemDragSourceView() = default;

void ShelfItemDragSourceView::configure(const ShelfItemDragSurface &surface)
{
    assertShelfDragGuiThread(*this);
    m_surface = surface;
    setToolTip(surface.toolTip);
}

void ShelfItemDragSourceView::setDragSessionStarter(std::shared_ptr<ShelfDragSessionStarting> starter)
{
    m_starter = starter ? std::move(starter) : std::make_shared<ShelfQtDragSessionStarter>();
}

QRect ShelfItemDragSourceView::removeButtonSquare() const
{
    constexpr int side = 20;
    constexpr int rightInset = 12;
    return QRect(width() - rightInset - side, (height() - side) / 2, side, side);
}

void ShelfItemDragSourceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Clicks on the remove button's square reach the button below, never this view.
    setMask(QRegion(rect()).subtracted(QRegion(removeButtonSquare())));
}

void ShelfItemDragSourceView::mousePressEvent(QMouseEvent *event)
{
    assertShelfDragGuiThread(*this);
    if (m_surface.onDismissPreview)
        m_surface.onDismissPreview();
    if (event->button() != Qt::LeftButton) {
        // A secondary press: the row's menu opens from the context-menu event the row receives.
        event->ignore();
        return;
    }
    // The panel takes keys only when asked; a press on an item asks.
    if (QWidget *top = window())
        top->activateWindow();
    setFocus(Qt::MouseFocusReason);
    m_mouseDownLocation = event->scenePosition().toPoint();
    m_mouseDownInView = event->position().toPoint();
    m_downModifiers = event->modifiers();
    if (m_surface.itemID) {
        if (const std::shared_ptr<ShelfDragSelectionModel> model = m_surface.selectionModel.lock())
            model->select(*m_surface.itemID, event->modifiers());
    }
    event->accept();
}

void ShelfItemDragSourceView::mouseMoveEvent(QMouseEvent *event)
{
    assertShelfDragGuiThread(*this);
    if (!m_mouseDownLocation)
        return;
    const QPoint delta = event->scenePosition().toPoint() - *m_mouseDownLocation;
    if (delta.x() * delta.x() + delta.y() * delta.y() < dragStartDistanceSquared)
        return;
    m_mouseDownLocation.reset();
    const QList<ShelfDragPayload> payloads = currentPayloads();
    if (payloads.isEmpty())
        return;
    runDrag(payloads, m_mouseDownInView);
}

void ShelfItemDragSourceView::mouseReleaseEvent(QMouseEvent *event)
{
    assertShelfDragGuiThread(*this);
    // A press that did not become a drag narrows the selection to the item, unless it extended the selection.
    const bool extending = m_downModifiers.testFlag(Qt::ShiftModifier) || m_downModifiers.testFlag(Qt::ControlModifier);
    if (m_mouseDownLocation && m_surface.itemID && !extending) {
        if (const std::shared_ptr<ShelfDragSelectionModel> model = m_surface.selectionModel.lock();
            model && model->containsItem(*m_surface.itemID))
            model->selectOnly(*m_surface.itemID);
    }
    m_mouseDownLocation.reset();
    event->accept();
}

void ShelfItemDragSourceView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_surface.onPreviewHover)
        m_surface.onPreviewHover(*this);
}

void ShelfItemDragSourceView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        if (const std::shared_ptr<ShelfDragSelectionModel> model = m_surface.selectionModel.lock()) {
            model->selectAll();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QList<ShelfDragPayload> ShelfItemDragSourceView::currentPayloads() const
{
    if (m_surface.itemID) {
        if (const std::shared_ptr<ShelfDragSelectionModel> model = m_surface.selectionModel.lock())
            return model->dragPayloads(*m_surface.itemID);
    }
    return m_surface.payloads;
}

void ShelfItemDragSourceView::runDrag(const QList<ShelfDragPayload> &payloads, QPoint pressPosition)
{
    QStringList ids;
    QHash<QString, QUrl> sources;
    for (const ShelfDragPayload &payload : payloads) {
        ids.append(payload.itemID);
        sources.insert(payload.itemID, payload.url);
    }
    m_sessionItemIDs = ids;
    m_sessionSources = sources;

    // One picture, the first file's icon, in the item's 32-point frame.
    const QFileIconProvider icons;
    QIcon icon = icons.icon(QFileInfo(payloads.first().url.toLocalFile()));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    const QPixmap picture = icon.pixmap(dragImageSide, dragImageSide);
    const QPoint hotSpot = pressPosition - QPoint(dragImageInset, (height() - dragImageSide) / 2);
    const Qt::DropActions supported =
        m_surface.operationMask ? m_surface.operationMask() : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    const bool asGroup = m_surface.asGroup;

    // What reports the end is copied: the shelf may rebuild its rows, this view among them, while the drag runs.
    const auto onActive = m_surface.onDraggingActiveChanged;
    const auto onEnded = m_surface.onDragEnded;
    const std::shared_ptr<ShelfDragSessionStarting> starter = m_starter;
    const QPointer<ShelfItemDragSourceView> self(this);

    if (onActive)
        onActive(ids, true);
    // While it runs, this is the process's drag under way: only its ids count as ours on any drop surface.
    const quint64 token =
        CanvasDragMime::beginActiveDrag({{}, QSet<QString>(ids.cbegin(), ids.cend()), false, asGroup});
    const ShelfDragSessionStarting::Ended ended =
        starter->run(*this, shelfDragMimeData(payloads, asGroup), picture, hotSpot, supported);
    CanvasDragMime::endActiveDrag(token);

    if (self) {
        self->m_sessionItemIDs.clear();
        self->m_sessionSources.clear();
    }
    if (onActive)
        onActive(ids, false);
    if (onEnded) {
        std::optional<QHash<QString, QString>> external;
        if (!ended.insideApplication) {
            external.emplace();
            for (auto it = sources.cbegin(); it != sources.cend(); ++it)
                external->insert(it.key(), it.value().toLocalFile());
        }
        onEnded(ids, ended.action, external);
    }
}

} // namespace zelvo
