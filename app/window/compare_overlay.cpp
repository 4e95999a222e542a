/*
 * Lays a list of files out as tiles in rows, inside one island panel over a dimmed background.
 * CompareOverlay::setRefs takes the new list, rebuilds the header and rows and reuses tiles by
 * record id. Each tile paints its own frame and name, and hosts a content widget that is masked to
 * the rounded corners and covered by a spinner while its `drawn` property reads false. The overlay
 * does not hide itself: header, background click and keys all end in requestClose, which asks
 * ViewRequests if it still exists. Keys arrive through an event filter on the application,
 * installed on show and removed on hide or destruction.
 */
#include "app/window/compare_overlay.h"

#include "app/window/canvas_transient_localization.h"
#include "app/window/island_header.h"
#include "kit/canvas_model/compare_grid.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace zelvo {

namespace {

// Serves both as the layout's top margin and as the height of the painted bar, so the content
// starts right below the hairline.
constexpr int compareNameBarHeight = 24;
constexpr qreal compareTileRadius = 10;
constexpr int compareSpinnerSide = 16;

/// The small spinner of a tile whose content is still loading: twelve spokes, the leading one darkest.
class CompareTileSpinner final : public QWidget
{
public:
    explicit CompareTileSpinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
    {
        setObjectName(QStringLiteral("compare.tile.spinner"));
        // The spinner lies over the content, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(compareSpinnerSide, compareSpinnerSide);
        m_timer->setInterval(80);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees make a turn, so at 80 ms a step one turn takes 960 ms;
            // the modulo brings 330 + 30 back to 0.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs from show to hide, so a spinner hidden by contentDrawn() no longer ticks.
    void showEvent(QShowEvent *) override { m_timer->start(); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(QRectF(rect()).center());
        painter.rotate(m_angle);
        QColor spoke = DesignTokens::Colors::textSecondary().resolved();
        const qreal alpha = spoke.alphaF();
        for (int index = 0; index < 12; ++index) {
            // Fades along the tail: spoke 0 keeps the full alpha (0.2 + 0.8), spoke 11 about 0.27
            // of it (0.2 + 0.8 / 12).
            spoke.setAlphaF(alpha * (0.2 + 0.8 * (12 - index) / 12.0));
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -height() / 4.0), QPointF(0, -height() / 2.0));
            // Backwards, against the clockwise growth of m_angle, so the fainter spokes trail
            // behind the leading one.
            painter.rotate(-30);
        }
    }

private:
    QTimer *m_timer;
    int m_angle = 0;
};

/// The `drawn` property of a content that tells when it has drawn; invalid for any other content.
QMetaProperty compareDrawnProperty(const QWidget &content)
{
    const QMetaObject *meta = content.metaObject();
    const int index = meta->indexOfProperty("drawn");
    if (index < 0)
        return {};
    const QMetaProperty property = meta->property(index);
    // Without a change signal nothing would ever hide the spinner, so such a property counts as
    // absent.
    return property.hasNotifySignal() ? property : QMetaProperty();
}

} // namespace

// A tile ---------------------------------------------------------------------------------------------------------------

CompareTile::CompareTile(const FileRefRecord &ref, const ContentFactory &makeContent, QWidget *parent)
    : QWidget(parent), m_ref(ref)
{
    setObjectName(QStringLiteral("compare.tile"));
    setAccessibleName(name());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(60, compareNameBarHeight + 20);
    auto *layout = new QVBoxLayout(this);
    // The name bar is painted; the content fills the rest, inside the rounded border.
    layout->setContentsMargins(1, compareNameBarHeight, 1, 1);
    layout->setSpacing(0);
    m_content = makeContent ? makeContent(ref, this) : defaultContent(ref, this);
    // A factory or defaultContent may give nothing; the tile then stays a name bar over an empty
    // body, and m_content stays null for the other methods to check.
    if (!m_content) {
        layout->addStretch(1);
        return;
    }
    layout->addWidget(m_content, 1);
    // The mask and the spinner depend on the content's own geometry, which the layout sets, so the
    // tile watches the content as well as itself.
    m_content->installEventFilter(this);
    if (const QMetaProperty drawn = compareDrawnProperty(*m_content);
        drawn.isValid() && !drawn.read(m_content).toBool()) {
        // Over the content, which may paint its whole area before its file is in.
        m_spinner = new CompareTileSpinner(this);
        m_spinner->raise();
        // The signal is known only at run time, so both ends are connected as meta-methods. The
        // slot is looked up by its signature text: renaming contentDrawn() without changing the
        // string would still compile but find no slot.
        connect(m_content, drawn.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("contentDrawn()")));
    }
}

bool CompareTile::showsSpinner() const
{
    // isHidden() rather than isVisible(): the answer must not turn false just because the tile or
    // its window is not on screen.
    return m_spinner && !m_spinner->isHidden();
}

void CompareTile::contentDrawn()
{
    if (m_spinner)
        m_spinner->hide();
}

void CompareTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

bool CompareTile::eventFilter(QObject *watched, QEvent *event)
{
    // Merely observes: the base call below returns false, so the content still handles the event
    // itself.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        clipContent();
        placeSpinner();
    }
    return QWidget::eventFilter(watched, event);
}

void CompareTile::placeSpinner()
{
    if (!m_spinner || !m_content)
        return;
    // The spinner is in no layout, so it is placed by hand, centred on the content rather than on
    // the whole tile with its name bar.
    QRect place(0, 0, compareSpinnerSide, compareSpinnerSide);
    place.moveCenter(m_content->geometry().center());
    m_spinner->setGeometry(place);
}

void CompareTile::clipContent()
{
    // The content sits inside the border: its lower corners follow the tile's rounded ones, less the border.
    const QRect area = m_content->rect();
    if (area.isEmpty())
        return;
    const qreal radius = compareTileRadius - 1;
    QPainterPath shape;
    // The two shapes added below overlap; the default odd-even rule would cut a hole where they
    // do.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(QRectF(area), radius, radius);
    // Squares off the upper corners, which meet the straight name bar; the height is capped for
    // content lower than the radius of 9.
    shape.addRect(QRectF(area.left(), area.top(), area.width(), std::min<qreal>(radius, area.height())));
    // simplified() merges both shapes into one outline before it becomes a polygon in whole
    // pixels.
    m_content->setMask(QRegion(shape.simplified().toFillPolygon().toPolygon()));
}

QString CompareTile::name() const
{
    return QFileInfo(QUrl::fromLocalFile(m_ref.currentPath).toLocalFile()).fileName();
}

QWidget *CompareTile::defaultContent(const FileRefRecord &ref, QWidget *parent)
{
    using Key = CanvasTransientLocalization::Key;
    // For any other status the null result leads the constructor into its branch without content.
    if (ref.status != FileRefRecord::Status::Missing && ref.status != FileRefRecord::Status::Trashed)
        return nullptr;
    const bool missing = ref.status == FileRefRecord::Status::Missing;
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("compare.tile.unavailable"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(CanvasTransientLocalization::text(missing ? Key::Missing : Key::Deleted) + u'\n'
                   + CanvasTransientLocalization::text(missing ? Key::MissingPreviewDetail
                                                               : Key::DeletedPreviewDetail));
    return label;
}

void CompareTile::paintEvent(QPaintEvent *)
{
    namespace C = DesignTokens::Colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 0.5 wide border pen, so that the stroke's outer edge falls on the
    // widget's edge instead of being cut off.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(bounds, compareTileRadius, compareTileRadius);
    painter.fillPath(shape, C::panelBackground().resolved());
    // The name bar, with a soft hairline under it.
    painter.save();
    // The hairline spans the full width and must stay inside the rounded shape; restore() lifts
    // the clip again before the text and the border.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, compareNameBarHeight - 0.5, width(), 0.5), C::hairlineSoft().resolved());
    painter.restore();
    painter.setFont(DesignTokens::Fonts::caption());
    painter.setPen(C::textSecondary().resolved());
    // Leaves 8 on either side: a tile 200 wide gives the name 184, and longer names are elided in
    // the middle, which keeps the extension in view.
    const QRect nameRect(8, 4, std::max(width() - 16, 0), compareNameBarHeight - 8);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(name(), Qt::ElideMiddle, nameRect.width()));
    painter.setPen(QPen(C::hairline().resolved(), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// The overlay ----------------------------------------------------------------------------------------------------------

CompareOverlay::CompareOverlay(std::weak_ptr<ViewRequests> requests, CompareTile::ContentFactory makeContent,
                               QWidget *parent)
    : QWidget(parent), m_requests(std::move(requests)), m_makeContent(std::move(makeContent))
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    // Gets the address of m_hostWindow, the box inOwnWindow() asks for the overlay's window.
    new HostWindowProbe(&m_hostWindow, this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("compare.panel"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    // The island's surface is painted by the overlay behind the panel.
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stands in with a count of 0 until setRefs() replaces it; a first call with an empty list
    // equals m_refs and leaves this header in place.
    m_header = new IslandHeader(CanvasTransientLocalization::compareTitle(0),
                                CanvasTransientLocalization::text(CanvasTransientLocalization::Key::CompareCloseHelp),
                                [this] { requestClose(); }, m_panel);
    column->addWidget(m_header);
    m_grid = new QVBoxLayout;
    m_grid->setContentsMargins(spacing, spacing, spacing, spacing);
    m_grid->setSpacing(spacing);
    column->addLayout(m_grid, 1);
}

CompareOverlay::~CompareOverlay()
{
    // An overlay deleted while shown may get no hideEvent here, and the application must not keep
    // it as a filter.
    removeKeyMonitor();
}

void CompareOverlay::setRefs(const QList<FileRefRecord> &refs)
{
    // An unchanged list leaves the header and all tiles untouched, so callers may repeat
    // themselves freely.
    if (refs == m_refs)
        return;
    m_refs = refs;
    // Deleting the widget also takes it out of the column, so the new header can go in at index 0,
    // above the grid.
    delete m_header;
    auto *column = static_cast<QVBoxLayout *>(m_panel->layout());
    m_header = new IslandHeader(CanvasTransientLocalization::compareTitle(refs.size()),
                                CanvasTransientLocalization::text(CanvasTransientLocalization::Key::CompareCloseHelp),
                                [this] { requestClose(); }, m_panel);
    column->insertWidget(0, m_header);

    // Tiles are kept by file: a file still compared keeps its preview.
    QHash<QString, CompareTile *> kept;
    for (const QList<CompareTile *> &row : std::as_const(m_rows)) {
        for (CompareTile *tile : row)
            kept.insert(tile->ref().id, tile);
    }
    // The rows go; their tiles stay children of the panel until placed again or deleted below.
    while (QLayoutItem *item = m_grid->takeAt(0))
        delete item; // a row is itself the layout item
    m_rows.clear();
    // Each range is half open: start belongs to the row, end already to the next.
    for (const CompareGrid::RowRange &range : CompareGrid::rowRanges(int(refs.size()))) {
        auto *row = new QHBoxLayout;
        row->setSpacing(spacing);
        QList<CompareTile *> tiles;
        for (int index = range.start; index < range.end; ++index) {
            const FileRefRecord &ref = refs.at(index);
            // take() also removes the entry, so whatever is left in `kept` after the loops belongs
            // to files no longer listed; an id not seen before gives null.
            CompareTile *tile = kept.take(ref.id);
            // A tile whose file changed (moved, went missing) starts afresh.
            if (tile && !(tile->ref() == ref)) {
                delete tile;
                tile = nullptr;
            }
            if (!tile)
                tile = new CompareTile(ref, m_makeContent, m_panel);
            row->addWidget(tile);
            tiles.append(tile);
        }
        // Equal stretch makes the rows share the panel's height evenly.
        m_grid->addLayout(row, 1);
        m_rows.append(tiles);
    }
    qDeleteAll(kept);
}

void CompareOverlay::requestClose()
{
    // The requests are held weakly: once the space is gone, a close request does nothing.
    if (const std::shared_ptr<ViewRequests> requests = m_requests.lock())
        requests->closeCompare();
}

void CompareOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), DesignTokens::Colors::scrim().resolved());
    ViewStyle::paintIsland(painter, QRectF(m_panel->geometry()), ViewStyle::islandContainer(), currentAppearance());
}

void CompareOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void CompareOverlay::setFloatingObstacles(const QList<QRect> &obstacles)
{
    if (obstacles == m_obstacles)
        return;
    m_obstacles = obstacles;
    // The island's surface is painted by the overlay at the panel's geometry, so a panel that
    // moves without the overlay resizing needs the explicit update() as well.
    placePanel();
    update();
}

// Starts from the margined rectangle and pushes its edges. In a 1000 x 700 overlay the panel
// starts at (28, 28). A capsule at (400, 10) sized 200 x 40 has bottom() 49 and moves the top to
// 49 + 1 + 12 = 62; a rail at (0, 200) sized 60 x 300 has right() 59 and moves the left to 72.
void CompareOverlay::placePanel()
{
    QRect panel = rect().adjusted(margin, margin, -margin, -margin);
    // An island over the top band (the space's capsule) pushes the panel down; one standing lower at the leading
    // edge (the rail of spaces) pushes it to the right. Each keeps the margin's spacing.
    for (const QRect &obstacle : std::as_const(m_obstacles)) {
        if (obstacle.isEmpty() || !obstacle.intersects(panel))
            continue;
        if (obstacle.top() <= panel.top())
            panel.setTop(std::max(panel.top(), obstacle.bottom() + 1 + spacing));
    }
    // Runs after the first pass and tests the lowered panel, so the capsule, already cleared at
    // the top, does not push it right as well.
    for (const QRect &obstacle : std::as_const(m_obstacles)) {
        if (obstacle.isEmpty() || !obstacle.intersects(panel))
            continue;
        panel.setLeft(std::max(panel.left(), obstacle.right() + 1 + spacing));
    }
    // Obstacles that leave no room turn the rectangle invalid; the panel then takes the plain
    // margined area and they overlap it.
    m_panel->setGeometry(panel.isValid() ? panel : rect().adjusted(margin, margin, -margin, -margin));
}

void CompareOverlay::mousePressEvent(QMouseEvent *event)
{
    // The panel takes its own clicks; what reaches the overlay is a click on the dimmed background.
    if (event->button() == Qt::LeftButton && !m_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        requestClose();
        return;
    }
    // Other presses are accepted too, so that they do not travel on to the parent widget.
    event->accept();
}

void CompareOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    installKeyMonitor();
}

void CompareOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeKeyMonitor();
}

void CompareOverlay::installKeyMonitor()
{
    // The flag pairs each install with one removal and is what monitorsKeys() reports.
    if (m_monitoring)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void CompareOverlay::removeKeyMonitor()
{
    // qApp is null once the application object is gone, which a late destructor can meet.
    if (m_monitoring && qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool CompareOverlay::inOwnWindow(QObject *watched) const
{
    const QWidget *own = m_hostWindow.window();
    if (!own)
        return false;
    if (const auto *widget = qobject_cast<const QWidget *>(watched))
        return widget->window() == own;
    // The same key passes through the native window before it reaches a widget, so both kinds of
    // receiver are matched. windowHandle() is null until the native window exists.
    if (const auto *window = qobject_cast<const QWindow *>(watched))
        return own->windowHandle() && window == own->windowHandle();
    return false;
}

bool CompareOverlay::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // This filter sees the events of the whole application, so the cheap type test comes before
    // the window lookup.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !inOwnWindow(watched))
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape closes with or without modifiers, even when repeating; Shift+Space must be a fresh
    // press, so holding it down does not ask again.
    const bool closes = key->key() == Qt::Key_Escape
                        || (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ShiftModifier)
                            && !key->isAutoRepeat());
    if (!closes)
        return QWidget::eventFilter(watched, event);
    // A shortcut of the window must not take the key first: claim it, then close on the press itself.
    event->accept();
    // One keystroke can arrive first as ShortcutOverride and then as KeyPress; acting on the
    // latter alone asks once.
    if (type == QEvent::KeyPress)
        requestClose();
    return true;
}

} // namespace zelvo
