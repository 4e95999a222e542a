/*
 * Shows a column with one square item for each space that is not archived, a divider and a plus
 * button, and hosts the flyout beside it. refresh reads the model, rebuilds the items if something
 * changed and ends in layoutParts, which places column and flyout and emits
 * interactiveRegionChanged. An event filter on the application passes pointer and menu events to
 * the presence object, whose flyoutOpenChanged comes back to setFlyoutShown. m_flyoutView keeps
 * the flyout widget between openings, while m_flyout points to it during an opening and is null
 * otherwise.
 */
#include "app/chrome/workspace_rail_island.h"

#include "app/chrome/chrome_symbol_button.h"
#include "app/chrome/rail_localization.h"
#include "app/chrome/workspace_chrome_model.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_metrics.h"
#include "app/window/island_shadow_backdrop.h"
#include "app/window/workspace_presentation_localization.h"
#include "app/workspace/workspace_list_drag_state.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zelvo {

namespace {

using namespace WorkspaceRailMetrics;

/// The room above and right of an item's square that its badge may take.
constexpr int railItemBadgeRoom = int(badgeOffset);

/// The island surface behind the rail's column.
class WorkspaceRailColumn final : public QWidget
{
public:
    explicit WorkspaceRailColumn(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(WorkspaceRailIsland::columnIdentifier));
        setAccessibleName(objectName());
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The appearance is worked out from the palette at each paint, so a new palette takes
        // effect with the next repaint and nothing has to be stored.
        ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(),
                               appearanceForPalette(palette()));
    }
};

/// The divider above the new-space item: 22 by 0.5 with a padding of 4 above and below.
class WorkspaceRailDivider final : public QWidget
{
public:
    explicit WorkspaceRailDivider(QWidget *parent) : QWidget(parent)
    {
        // The height 0.5 + 2 * 4 = 8.5 is rounded up to 9, so the line keeps its full padding
        // below.
        setFixedSize(int(dividerWidth), int(std::ceil(dividerHeight + 2 * dividerPadding)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, dividerPadding, dividerWidth, dividerHeight),
                         DesignTokens::Colors::hairline().resolve(appearanceForPalette(palette())));
    }
};

} // namespace

// The item ----------------------------------------------------------------------------------------------------------

WorkspaceRailItem::WorkspaceRailItem(const WorkspaceSummary &summary, bool isOpen, QWidget *parent)
    : QAbstractButton(parent), m_summary(summary), m_isOpen(isOpen)
{
    setObjectName(QStringLiteral("rail.item.") + summary.id);
    setAccessibleName(summary.name);
    // Without a focus policy a click on an item leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    if (summary.pendingCount < 1) {
        setToolTip(summary.name);
    } else {
        setToolTip(WorkspacePresentationLocalization::format(WorkspacePresentationLocalization::Key::railPendingHelp,
                                                             {summary.name, summary.pendingCount}));
    }
}

QSize WorkspaceRailItem::sizeHint() const
{
    // The badge room is added once to each axis, above and to the right, so the widget is not
    // centred on its square. The column's margins and spacing make up for this.
    const int side = int(itemSize);
    return {side + railItemBadgeRoom, side + railItemBadgeRoom};
}

QString WorkspaceRailItem::badgeText() const
{
    // An empty text is what tells paintEvent to draw no badge, so a count of zero or less must not
    // be formatted.
    if (m_summary.pendingCount < 1)
        return {};
    return WorkspacePresentationLocalization::Context::current().text.locale.toString(m_summary.pendingCount);
}

void WorkspaceRailItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceForPalette(palette());
    // The square starts below the badge room and at the left edge, which leaves the free strip at
    // the top and on the right.
    const QRectF square(0, railItemBadgeRoom, itemSize, itemSize);
    // The open state wins over hovering: an open item keeps the accent fill under the pointer, and
    // an item that is neither gets no fill.
    if (m_isOpen || m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_isOpen ? DesignTokens::Colors::accent().resolve(appearance)
                                  : DesignTokens::Colors::regionFill().resolve(appearance));
        painter.drawRoundedRect(square, itemCornerRadius, itemCornerRadius);
    }
    painter.setFont(DesignTokens::Fonts::railInitial());
    painter.setPen(m_isOpen ? DesignTokens::Colors::onAccent().resolve(appearance)
                            : DesignTokens::Colors::textSecondary().resolve(appearance));
    painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, m_summary.railInitial());

    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    const QFont font = DesignTokens::Fonts::sectionLabel();
    const QFontMetricsF metrics(font);
    // The width is at least badgeSize, so a short count gives a circle. A longer one gets its
    // advance rounded up plus 8: a text 12.3 wide needs 13 + 8 = 21. The right edge is fixed, so
    // the badge grows to the left, over the square.
    const qreal width = std::max(badgeSize, std::ceil(metrics.horizontalAdvance(badge)) + 8);
    // Top-trailing on the square, then 4 right and 4 up.
    const QRectF capsule(square.right() - width + badgeOffset, square.top() - badgeOffset, width, badgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::Colors::warn().resolve(appearance));
    painter.drawRoundedRect(capsule, badgeSize / 2, badgeSize / 2);
    painter.setFont(font);
    painter.setPen(DesignTokens::Colors::onAccent().resolve(appearance));
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, badge);
}

void WorkspaceRailItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void WorkspaceRailItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

// The rail -----------------------------------------------------------------------------------------------------------

WorkspaceRailIsland::WorkspaceRailIsland(WorkspaceChromeModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    m_presence = new WorkspaceFlyoutPresence(this);
    m_listDrag = new WorkspaceListDragState(this);
    // The region is the whole rail widget, and the flyout is a child of it, so the area covers the
    // rows being dragged as well as the column.
    m_listDrag->setHoverRegion(this);
    connect(m_presence, &WorkspaceFlyoutPresence::flyoutOpenChanged, this, &WorkspaceRailIsland::setFlyoutShown);
    connect(m_listDrag, &WorkspaceListDragState::changed, this, &WorkspaceRailIsland::dragStateChanged);

    m_column = new WorkspaceRailColumn(this);
    auto *column = new QVBoxLayout(m_column);
    // This centres the square rather than the item widget. Centring the widget would push the
    // square left by half the badge room, which is 2 for a room of 4.
    const int sideMargin = int((columnWidth - itemSize) / 2);
    // The first item brings its badge room with it, so the top margin is reduced by that amount
    // and the first square still begins at columnPadding.
    column->setContentsMargins(0, int(columnPadding) - railItemBadgeRoom, 0, int(columnPadding));
    column->setSpacing(int(itemSpacing));
    m_scroll = new QScrollArea(m_column);
    m_scroll->setObjectName(QStringLiteral("rail.items"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars stay hidden, but a list that is too tall can still be scrolled with the wheel.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_itemsBox = new QWidget(m_scroll);
    m_itemsBox->setAutoFillBackground(false);
    m_itemsLayout = new QVBoxLayout(m_itemsBox);
    // Each item carries the room of its badge above it, which stands for the spacing below the item before it.
    m_itemsLayout->setContentsMargins(sideMargin, 0, 0, 0);
    m_itemsLayout->setSpacing(int(itemSpacing) - railItemBadgeRoom);
    m_itemsLayout->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_itemsBox);
    // A scroll area fills its widget's background; the island shows through here.
    m_itemsBox->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    m_divider = new WorkspaceRailDivider(m_column);
    column->addWidget(m_divider, 0, Qt::AlignHCenter);
    m_plus = new ChromeSymbolButton(ChromeSymbolButton::Symbol::plus, itemSize, itemCornerRadius, 13, m_column);
    m_plus->setObjectName(QString::fromLatin1(newSpaceIdentifier));
    connect(m_plus, &QAbstractButton::clicked, this, [this] { m_model.chooseSourceAndCreate(); });
    column->addWidget(m_plus, 0, Qt::AlignHCenter);

    // Shadows are drawn beside the islands, not by effects that would render every row again on each paint.
    new IslandShadowBackdrop(m_column, ViewStyle::islandContainer());
    // The filter sits on the application because menus can belong to any widget. It also delivers
    // the enter and leave events of the column and the flyout, so the presence object hears
    // nothing without it.
    qApp->installEventFilter(this);
    // This has to come last, as refresh and layoutParts use the plus button, the scroll area and
    // the column made above.
    refresh();
}

WorkspaceRailIsland::~WorkspaceRailIsland()
{
    // Removed first, so no event reaches the filter while the members and child widgets are being
    // torn down.
    qApp->removeEventFilter(this);
}

void WorkspaceRailIsland::refresh()
{
    std::vector<WorkspaceSummary> summaries = m_model.workspaceSummaries();
    const std::optional<QString> open = m_model.openSessionID();
    // Set outside the check below, so the button gets its current text even when the list has not
    // changed.
    m_plus->setToolTip(WorkspacePresentationLocalization::text(WorkspacePresentationLocalization::Key::newSpaceHelp));
    // The whole list is compared, archived spaces included, so a change in an archived space also
    // rebuilds the items. m_built makes the first call go through even when the model has no
    // spaces and none is open.
    if (!m_built || summaries != m_builtFrom || open != m_builtOpen) {
        std::vector<WorkspaceSummary> active;
        for (const WorkspaceSummary &summary : summaries) {
            if (summary.status != SessionRecord::Status::Archived)
                active.push_back(summary);
        }
        rebuildItems(active, open);
        m_builtFrom = std::move(summaries);
        m_builtOpen = open;
        m_built = true;
    }
    // A closed flyout is skipped here, because setFlyoutShown refreshes it on opening. An open one
    // must be read before layoutParts, which takes its height from the new content.
    if (m_flyout)
        m_flyout->refresh();
    layoutParts();
}

void WorkspaceRailIsland::rebuildItems(const std::vector<WorkspaceSummary> &active, const std::optional<QString> &open)
{
    // Deleting an item also takes it out of m_itemsLayout, so the layout needs no separate
    // clean-up.
    for (WorkspaceRailItem *item : m_items)
        delete item;
    m_items.clear();
    m_items.reserve(active.size());
    for (const WorkspaceSummary &summary : active) {
        // With no open space the optional compares unequal to every id, so no item is marked as
        // open.
        auto *item = new WorkspaceRailItem(summary, open == summary.id, m_itemsBox);
        // The id is copied into the handler because the summary belongs to a list that is gone
        // once refresh returns.
        connect(item, &QAbstractButton::clicked, this, [this, id = summary.id] { m_model.browseWorkspace(id); });
        m_itemsLayout->addWidget(item);
        m_items.push_back(item);
    }
}

qreal WorkspaceRailIsland::maxHeight() const
{
    const QMargins inset = contentInset();
    // Held at zero when the rail is shorter than its insets. With insets of 20 above and below, a
    // height of 600 gives 560 and a height of 30 gives 0. The same limit serves the items and the
    // flyout.
    return std::max(0, height() - inset.top() - inset.bottom());
}

QAbstractAnimation *WorkspaceRailIsland::flyoutFade() const
{
    return m_flyoutFade;
}

WorkspaceFlyout *WorkspaceRailIsland::flyout() const
{
    return m_flyout;
}

QMessageBox *WorkspaceRailIsland::reorderFailedAlert() const
{
    return m_reorderAlert;
}

bool WorkspaceRailIsland::itemsScroll() const
{
    // Worked out from the item count and the height limit, not read from the scroll area, so it
    // does not depend on a finished layout.
    return scrolls(qsizetype(m_items.size()), maxHeight());
}

void WorkspaceRailIsland::layoutParts()
{
    const qsizetype count = qsizetype(m_items.size());
    // itemsHeight may be fractional and is rounded up before the first item's badge room is added:
    // 150.5 gives 151 + 4 = 155 for a room of 4.
    const int items = int(std::ceil(itemsHeight(count, maxHeight()))) + railItemBadgeRoom;
    m_scroll->setFixedHeight(items);
    // With no items the scroll area is hidden, which also drops its spacing from the column's
    // layout.
    m_scroll->setVisible(count > 0);
    const QMargins inset = contentInset();
    // The scroll area's height and visibility must be settled before this line, since the column's
    // height comes from the size hint of the layout that holds it.
    m_column->setGeometry(inset.left(), inset.top(), int(columnWidth), m_column->layout()->sizeHint().height());
    if (m_flyout) {
        // The limit is passed on before sizeHint is asked, so that a long list is cut to the
        // rail's height and scrolls.
        m_flyout->setMaxHeight(maxHeight());
        m_flyout->setGeometry(inset.left() + int(columnWidth + flyoutSpacing), inset.top(), int(flyoutWidth),
                              m_flyout->sizeHint().height());
    }
    Q_EMIT interactiveRegionChanged();
}

QRegion WorkspaceRailIsland::interactiveRegion() const
{
    // The region reaches past each surface by the extent of its shadow, while occupiedRect covers
    // the surfaces alone. A flyout that is set but not yet shown is left out of both.
    QRegion region(m_column->geometry().adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach));
    if (m_flyout && !m_flyout->isHidden())
        region += m_flyout->geometry().adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach);
    return region;
}

QRect WorkspaceRailIsland::occupiedRect() const
{
    QRect rect = m_column->geometry();
    if (m_flyout && !m_flyout->isHidden())
        rect = rect.united(m_flyout->geometry());
    // Uniting the two rectangles takes in the gap between column and flyout too.
    return rect;
}

QSize WorkspaceRailIsland::sizeHint() const
{
    // Wide enough for the flyout, so opening it needs no new place from the host.
    const QMargins inset = contentInset();
    // The height follows the column's present geometry, so it is right once layoutParts has run;
    // the flyout's height does not count.
    return {inset.left() + int(columnWidth + flyoutSpacing + flyoutWidth) + shadowReach,
            inset.top() + m_column->height() + inset.bottom()};
}

void WorkspaceRailIsland::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new height changes maxHeight, and with it the scrolling of the items and the flyout's
    // limit.
    layoutParts();
}

void WorkspaceRailIsland::setFlyoutShown(bool shown)
{
    // Made on first opening and kept while closed, so opening again only reads what changed.
    if (shown && !m_flyoutView) {
        WorkspaceFlyout::Bindings bindings;
        bindings.archivedExpanded = [this] { return m_archivedExpanded; };
        bindings.setArchivedExpanded = [this](bool expanded) { m_archivedExpanded = expanded; };
        bindings.listDrag = m_listDrag;
        bindings.onReorderFailed = [this] { showReorderFailed(); };
        bindings.onEditingPinned = [this](bool pinned) { m_presence->setEditingPinned(pinned); };
        m_flyoutView = new WorkspaceFlyout(m_model, std::move(bindings), this);
        // Hidden explicitly, so it stays down until the code below has filled and placed it.
        m_flyoutView->hide();
        connect(m_flyoutView, &WorkspaceFlyout::sizeChanged, this, [this] {
            // Rows may be made over several turns, so this can also arrive after the flyout was
            // closed, when there is nothing to place.
            if (m_flyout)
                layoutParts();
        });
        new IslandShadowBackdrop(m_flyoutView, ViewStyle::islandContainer());
    }
    if (shown) {
        // Refreshed before m_flyout is set, so a sizeChanged sent from here is ignored by the
        // handler above and one layoutParts call follows for the finished state.
        m_flyoutView->refresh();
        m_flyout = m_flyoutView;
        // Placed before it is shown, so it does not appear at the position and height of its last
        // opening.
        layoutParts();
        m_flyoutView->show();
        m_flyoutView->raise();
        fadeInFlyout();
    } else if (m_flyoutView) {
        // The flyout may close in the middle of a fade. Deleting a running animation does not emit
        // finished, so the effect has to be removed here by hand.
        delete m_flyoutFade;
        m_flyoutView->setGraphicsEffect(nullptr);
        m_flyoutView->hide();
        m_flyout = nullptr;
    }
    // On opening, this second pass is needed: during the first the flyout was still hidden, so
    // interactiveRegion left it out. Now the signal goes out with the flyout counted in, or, after
    // closing, without it.
    layoutParts();
}

void WorkspaceRailIsland::fadeInFlyout()
{
    // Faded in with the short ease-out of the chrome, shorter still while motion is reduced; the effect goes once
    // the flyout is opaque, so rows are not drawn through it afterwards.
    delete m_flyoutFade;
    auto *effect = new QGraphicsOpacityEffect(m_flyoutView);
    // Set to zero before the effect is installed, so no paint through it shows the rows opaque
    // ahead of the fade.
    effect->setOpacity(0);
    m_flyoutView->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    // The motion values are in seconds and the animation takes milliseconds: 0.15 becomes 150.
    fade->setDuration(int((m_reduceMotion ? DesignTokens::Motion::reducedFallback : DesignTokens::Motion::micro) * 1000));
    fade->setEasingCurve(DesignTokens::Motion::microCurve());
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (m_flyoutView)
            m_flyoutView->setGraphicsEffect(nullptr);
    });
    m_flyoutFade = fade;
    // The animation deletes itself at its end, so a completed fade needs no clean-up.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkspaceRailIsland::dragStateChanged()
{
    const bool dragging = m_listDrag->sourceID().has_value();
    // The drag state may report several changes during one drag. Only the step from no source to a
    // source, or back, is passed on.
    if (dragging == m_wasDragging)
        return;
    m_wasDragging = dragging;
    if (dragging) {
        m_presence->dragStarted();
    } else {
        // dragEnded merely starts the close timer, so the flyout is still up for the refresh below
        // even if the drag ended outside.
        m_presence->dragEnded(m_listDrag->endedInside());
        // What changed while the drag ran shows now.
        if (m_flyout)
            m_flyout->refresh();
    }
}

void WorkspaceRailIsland::showReorderFailed()
{
    // The hold is set before the alert appears, so the flyout cannot close while the pointer moves
    // to the alert.
    m_presence->setReorderFailed(true);
    // A further failure while an alert is up adds no second one.
    if (m_reorderAlert)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, RailLocalization::text(RailLocalization::Key::reorderFailed),
                                  RailLocalization::text(RailLocalization::Key::reorderFailed), QMessageBox::NoButton,
                                  this);
    alert->setObjectName(QStringLiteral("rail.reorderFailed"));
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(WorkspacePresentationLocalization::text(WorkspacePresentationLocalization::Phrase::ok),
                     QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted however the alert is dismissed, by its button or by Escape, so the hold
    // on the flyout is released each time.
    connect(alert, &QMessageBox::finished, this, [this] { m_presence->setReorderFailed(false); });
    m_reorderAlert = alert;
    // open returns at once instead of running an event loop of its own, so the caller in the
    // flyout goes on while the alert is up.
    alert->open();
}

bool WorkspaceRailIsland::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Column and flyout count as one zone. Moving from one to the other gives a leave, which
    // starts the close timer, and then an enter, which stops it, so the gap can be crossed within
    // the delay. Moving onto a child widget sends its parent no leave.
    if (watched == m_column || (m_flyout && watched == m_flyout.data())) {
        if (type == QEvent::Enter)
            m_presence->pointerEntered();
        else if (type == QEvent::Leave)
            m_presence->pointerLeft();
        return false;
    }
    // Menu tracking: every menu's showing and hiding.
    if ((type == QEvent::Show || type == QEvent::Hide) && qobject_cast<QMenu *>(watched)) {
        if (type == QEvent::Show) {
            ++m_openMenus;
            m_presence->menuBeganTracking();
        } else if (m_openMenus > 0 && --m_openMenus == 0) {
            m_presence->menuEndedTracking();
        }
    }
    // Events are observed and passed on, so their receivers still get them.
    return false;
}

} // namespace zelvo
