/*
 * Paints the shelf's file cards and group headers and handles hover, menus and accessibility on
 * them. The owner pushes state in through setInputs(); a row paints from it and reports choices
 * through its callbacks, so removing or selecting changes nothing here until the owner acts. The
 * shared base tracks hover, dragging and presence, and stacks an optional drag surface and the
 * remove button over the painted body. The button paints itself, so the base passes it the row's
 * opacity whenever that changes. Menu entries and accessibility actions end in the same methods
 * and callbacks.
 */
#include "app/shelf/shelf_rows.h"

#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_panel_metrics.h"
#include "app/shelf/shelf_view_localization.h"
#include "app/window/desktop_handoff.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <mutex>

namespace zelvo {

namespace {

namespace RowTokens = DesignTokens::Colors;
namespace RowMetrics = ShelfPanelMetrics;
using RowText = ShelfViewLocalization::Key;

/// The hover and opacity changes of the rows: ease-out over 0.15 s.
QVariantAnimation *makeShelfRowAnimation(QObject *owner, std::function<void(qreal)> apply)
{
    auto *animation = new QVariantAnimation(owner);
    // The token is in seconds, the animation counts milliseconds: 0.15 becomes 150.
    animation->setDuration(int(DesignTokens::Motion::micro * 1000));
    animation->setEasingCurve(DesignTokens::Motion::microCurve());
    // `owner` is both the parent and the connection's context, so a callback that captures the
    // owner cannot run after it is gone.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant &value) { apply(value.toReal()); });
    return animation;
}

void animateShelfRowValue(QVariantAnimation *animation, qreal from, qreal to, bool animated,
                          const std::function<void(qreal)> &apply)
{
    // Stopping first leaves the caller's value where the last step put it. Callers pass that value
    // as `from`, so a fade reversed at 0.4 goes on from 0.4 and does not jump.
    animation->stop();
    // The 1 is added because qFuzzyCompare() is relative and does not work against zero, which is
    // a usual end value here.
    if (!animated || qFuzzyCompare(from + 1, to + 1)) {
        // This path bypasses the animation's own callback, so `apply` has to do the same as the
        // function given to makeShelfRowAnimation().
        apply(to);
        return;
    }
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

/// The icon the desktop shows for a file of that name; found by its extension alone, so nothing is read from
/// disk (a missing file gets the same icon as a present one).
QIcon shelfFileIcon(const QString &path)
{
    static QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme may lack the exact type but have its family: text/plain asks for "text-plain" first,
    // then "text-x-generic". The result can still be null, and the caller then draws a symbol.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

void paintShelfFileIcon(QPainter &painter, const QString &path, const QRectF &box, qreal devicePixelRatio)
{
    const QIcon icon = shelfFileIcon(path);
    if (!icon.isNull()) {
        icon.paint(&painter, box.toAlignedRect(), Qt::AlignCenter);
        return;
    }
    // No icon theme: our own document symbol.
    const QImage image = SymbolIcons::render(QStringLiteral("doc"), box.width() * 0.8,
                                             RowTokens::textSecondary().resolved(), devicePixelRatio);
    // The image is measured in device pixels. Dividing by its ratio gives the logical size needed
    // for centring: 40 pixels at ratio 2 take 20 units.
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), image);
}

void paintShelfSymbol(QPainter &painter, const QString &name, qreal size, const QColor &color, QPointF topLeft,
                      qreal devicePixelRatio)
{
    const QImage image = SymbolIcons::render(name, size, color, devicePixelRatio);
    painter.drawImage(topLeft, image);
}

/// A row is one accessibility element: its label and hint, the selected state of a file row, and its actions by
/// name; the remove button is not offered apart (the row's remove action stands for it).
class ShelfRowAccessible final : public QAccessibleWidget
{
public:
    explicit ShelfRowAccessible(ShelfRowBase *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return row()->accessibilityLabel();
        case QAccessible::Description:
        case QAccessible::Help: return row()->accessibilityHint();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        // A file row is selectable even while it is not selected; another row is so just while it
        // reports itself selected.
        s.selectable = row()->isAccessiblySelected() || qobject_cast<ShelfItemRow *>(row()) != nullptr;
        s.selected = row()->isAccessiblySelected();
        return s;
    }
    // This and the next two answers must agree. The remove button and the drag surface are child
    // widgets, and the row reports neither.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QStringList actionNames() const override { return row()->accessibilityActionNames(); }
    QString localizedActionName(const QString &name) const override
    {
        // Qt translates its own press action. The other names are already the localized menu texts
        // and are returned as they are.
        return name == pressAction() ? QAccessibleActionInterface::localizedActionName(name) : name;
    }
    void doAction(const QString &name) override { row()->runAccessibilityAction(name); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ShelfRowBase *row() const { return static_cast<ShelfRowBase *>(widget()); }
};

QAccessibleInterface *shelfRowAccessibleFactory(const QString &className, QObject *object)
{
    // The names must match the meta-object names, namespace included. After a rename the
    // comparison fails and the row falls back to Qt's standard interface, without its label and
    // actions.
    if (className == QLatin1String("zelvo::ShelfItemRow") || className == QLatin1String("zelvo::ShelfGroupHeaderRow"))
        return new ShelfRowAccessible(static_cast<ShelfRowBase *>(object));
    return nullptr;
}

void installShelfRowAccessibility()
{
    // The row constructor calls this for each row; the flag lets the factory be installed once per
    // process.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&shelfRowAccessibleFactory); });
}

} // namespace

// Remove button ----------------------------------------------------------------------------------------------------

ShelfRowRemoveButton::ShelfRowRemoveButton(QWidget *row) : QAbstractButton(row)
{
    setFixedSize(RowMetrics::removeButtonSize, RowMetrics::removeButtonSize);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_animation = makeShelfRowAnimation(this, [this](qreal value) {
        m_opacity = value;
        update();
    });
}

QSize ShelfRowRemoveButton::sizeHint() const
{
    return {RowMetrics::removeButtonSize, RowMetrics::removeButtonSize};
}

void ShelfRowRemoveButton::setRevealed(bool revealed, bool animated)
{
    if (m_revealed == revealed)
        return;
    // The flag changes at once and the opacity follows. Presses therefore count from the start of
    // the fade-in and are swallowed from the start of the fade-out.
    m_revealed = revealed;
    // Without this the hover circle would stay through the fade-out and be there again at the next
    // reveal.
    if (!revealed)
        m_hovering = false;
    animateShelfRowValue(m_animation, m_opacity, revealed ? 1 : 0, animated, [this](qreal value) {
        m_opacity = value;
        update();
    });
}

void ShelfRowRemoveButton::setRowOpacity(qreal opacity)
{
    // Kept apart from the reveal opacity, so a row can fade while its button is still fading in or
    // out.
    m_rowOpacity = opacity;
    update();
}

void ShelfRowRemoveButton::paintEvent(QPaintEvent *)
{
    // Both factors count: a button half revealed on a row drawn at 0.4 is painted at 0.2. At zero
    // nothing is painted, but the widget stays in place and still receives the mouse.
    const qreal opacity = m_opacity * m_rowOpacity;
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF circle = QRectF(rect());
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RowTokens::stateFill().resolved());
        painter.drawEllipse(circle);
    }
    const qreal glyph = DesignTokens::Fonts::caption().pixelSize();
    const QColor color = (m_hovering ? RowTokens::textPrimary() : RowTokens::textSecondary()).resolved();
    paintShelfSymbol(painter, QStringLiteral("xmark"), glyph, color,
                     QPointF(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2), devicePixelRatioF());
}

void ShelfRowRemoveButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // A hidden button does not take the hover state, so it cannot appear with the circle already
    // drawn.
    if (m_revealed && !m_hovering) {
        m_hovering = true;
        update();
    }
}

void ShelfRowRemoveButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        update();
    }
}

void ShelfRowRemoveButton::mousePressEvent(QMouseEvent *event)
{
    // Hidden, the button swallows the press: nothing under its square takes it either.
    if (!m_revealed) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ShelfRowRemoveButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_revealed) {
        // The press may have come while the button was still revealed. The base class does not see
        // this release, so the down state is cleared here, and no click is emitted.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// Row base ---------------------------------------------------------------------------------------------------------

ShelfRowBase::ShelfRowBase(QWidget *parent) : QWidget(parent)
{
    // Done before anything can ask for this row's accessible interface.
    installShelfRowAccessibility();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    m_removeButton = new ShelfRowRemoveButton(this);
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] {
        // A click that arrives while the row is not hovered, such as one made by a program,
        // removes nothing. remove() is the concrete row's own version.
        if (m_hovering)
            remove();
    });
    m_hoverAnimation = makeShelfRowAnimation(this, [this](qreal value) {
        m_hoverFill = value;
        update();
    });
    // The button paints itself, so a change of the row's opacity has to be handed to it as well as
    // repainted here.
    m_opacityAnimation = makeShelfRowAnimation(this, [this](qreal value) {
        m_opacity = value;
        m_removeButton->setRowOpacity(drawnOpacity());
        update();
    });
}

void ShelfRowBase::setPresence(qreal presence)
{
    // Values outside 0 to 1 are cut, so 1.2 counts as 1. The value is applied without an
    // animation; a gradual change needs repeated calls.
    presence = std::clamp<qreal>(presence, 0, 1);
    if (qFuzzyCompare(presence + 1, m_presence + 1))
        return;
    m_presence = presence;
    m_removeButton->setRowOpacity(drawnOpacity());
    update();
}

void ShelfRowBase::setDragSurface(QWidget *surface)
{
    if (m_surface == surface)
        return;
    // The row owns its surface: the old one is deleted here, and pointers to it held elsewhere
    // become invalid. Passing null just removes it. The check above keeps the same surface from
    // being deleted and then used again.
    delete m_surface.data();
    m_surface = surface;
    if (m_surface) {
        // Changing the parent hides a widget, so show() has to follow.
        m_surface->setParent(this);
        m_surface->show();
    }
    // The new child lies on top of its siblings until this raises the remove button again; it also
    // gives the surface its size.
    layoutOverlays();
}

void ShelfRowBase::setDragging(bool dragging)
{
    // setInputs() calls this on each update; without the check a repeated state would restart the
    // fade.
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    animateShelfRowValue(m_opacityAnimation, m_opacity, dragging ? RowMetrics::draggingOpacity : 1.0, m_animated,
                         [this](qreal value) {
                             m_opacity = value;
                             m_removeButton->setRowOpacity(drawnOpacity());
                             update();
                         });
}

void ShelfRowBase::setHovering(bool hovering)
{
    // With WA_Hover set one crossing can deliver both an Enter and a HoverEnter, and the second
    // ends here.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // The flag set above also decides whether a click on the button counts, so the button is
    // revealed and armed together.
    m_removeButton->setRevealed(hovering, m_animated);
    animateShelfRowValue(m_hoverAnimation, m_hoverFill, hovering ? 1 : 0, m_animated, [this](qreal value) {
        m_hoverFill = value;
        update();
    });
}

QRectF ShelfRowBase::bodyRect(qreal height, qreal leadingIndent) const
{
    // The indent is taken from the leading side alone. In a row 300 wide, an outer padding of 8
    // and an indent of 16 would give a body from 24 to 292.
    const qreal leading = RowMetrics::rowOuterPadding + leadingIndent;
    // The parameter hides the widget's height(), hence `this->`. The body is centred when the row
    // is taller.
    return QRectF(leading, (this->height() - height) / 2, width() - leading - RowMetrics::rowOuterPadding, height);
}

bool ShelfRowBase::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter: setHovering(true); break;
    case QEvent::Leave:
    case QEvent::HoverLeave: setHovering(false); break;
    default: break;
    }
    // Hover is just observed here; the event still goes on to Qt's own handling and to handlers
    // such as resizeEvent().
    return QWidget::event(event);
}

void ShelfRowBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void ShelfRowBase::layoutOverlays()
{
    // The surface covers the whole row, not just the painted body, so the outer padding belongs to
    // it too.
    if (m_surface)
        m_surface->setGeometry(rect());
    const int size = RowMetrics::removeButtonSize;
    m_removeButton->move(width() - RowMetrics::removeButtonTrailing - size, (height() - size) / 2);
    // Back to front: content (painted by the row), the drag surface, the remove button.
    m_removeButton->raise();
}

void ShelfRowBase::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildMenu(this);
    // popup() returns at once, so the menu must outlive this call. It frees itself on closing, and
    // being a child of the row it goes with the row if that is deleted first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// File row ---------------------------------------------------------------------------------------------------------

ShelfItemRow::ShelfItemRow(Inputs inputs, QWidget *parent) : ShelfRowBase(parent)
{
    // The base constructor has already made the remove button and the animations, which
    // setInputs() needs through setDragging().
    setInputs(std::move(inputs));
}

void ShelfItemRow::setInputs(Inputs inputs)
{
    // Stored first, because the object name, the drag state and the label below are all read from
    // it.
    m_inputs = std::move(inputs);
    setObjectName(QStringLiteral("shelf.item.") + m_inputs.entry.item.id);
    setDragging(m_inputs.isDragging);
    setToolTip(accessibilityHint());
    update();
    // The label is built from the path, which may just have changed. The event is sent on each
    // update, also when the name is the same, but not while no assistive technology is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QSize ShelfItemRow::sizeHint() const
{
    return {ShelfPanelMetrics::panelWidth, RowMetrics::fileRowHeight};
}

QString ShelfItemRow::fileName() const
{
    // For /home/me/a/report.pdf this gives "report.pdf", and folderPath() gives "/home/me/a". Both
    // work on the path text without touching the disk.
    return QUrl::fromLocalFile(m_inputs.entry.fileRef.currentPath).fileName();
}

QString ShelfItemRow::folderPath() const
{
    const QUrl url = QUrl::fromLocalFile(m_inputs.entry.fileRef.currentPath);
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path();
}

qreal ShelfItemRow::cardLeading() const
{
    // Measured from the row's edge, outer padding included, unlike the indent that bodyRect()
    // takes.
    return RowMetrics::rowOuterPadding + (m_inputs.isGrouped ? RowMetrics::groupedIndent : 0);
}

void ShelfItemRow::revealFile() const
{
    const QString path = m_inputs.entry.fileRef.currentPath;
    // A supplied callback replaces the desktop's own reveal entirely.
    if (m_inputs.reveal) {
        m_inputs.reveal(path);
        return;
    }
    // A file manager that does not answer is said over the shelf.
    DesktopHandoff::reveal({path}, this);
}

void ShelfItemRow::remove()
{
    // The row neither hides nor deletes itself; it goes when the owner acts on the callback.
    if (m_inputs.onRemove)
        m_inputs.onRemove();
}

QMenu *ShelfItemRow::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *reveal = menu->addAction(ShelfViewLocalization::text(RowText::RevealInFileManager));
    connect(reveal, &QAction::triggered, this, [this] { revealFile(); });
    const ShelfPutBackPolicy::MenuState &putBack = m_inputs.putBackMenuState;
    // A hidden state adds no entry, while an archived or applying space gives a disabled one whose
    // title says why.
    if (putBack.isShown()) {
        QAction *entry = menu->addAction(putBack.title());
        entry->setEnabled(putBack.isEnabled());
        connect(entry, &QAction::triggered, this, [this] {
            // Read again at the moment of the click: setInputs() may have replaced the state since
            // the menu was built, and an entry enabled then may not be allowed now.
            if (m_inputs.putBackMenuState.isEnabled() && m_inputs.onPutBack)
                m_inputs.onPutBack();
        });
    }
    QAction *removal = menu->addAction(ShelfViewLocalization::text(RowText::RemoveFromShelf));
    connect(removal, &QAction::triggered, this, [this] { remove(); });
    return menu;
}

QStringList ShelfItemRow::accessibilityActionNames() const
{
    // The visible texts serve as action names, and runAccessibilityAction() compares against the
    // same texts. An action changed here has to be changed there too.
    QStringList names{QAccessibleActionInterface::pressAction(),
                      ShelfViewLocalization::text(RowText::RevealInFileManager),
                      ShelfViewLocalization::text(RowText::RemoveFromShelf)};
    // Stricter than the menu: a disabled put back is left out and not listed as unavailable.
    if (m_inputs.putBackMenuState.isEnabled())
        names.append(m_inputs.putBackMenuState.title());
    return names;
}

void ShelfItemRow::runAccessibilityAction(const QString &name)
{
    // A press selects this row alone; it does not open or reveal the file.
    if (name == QAccessibleActionInterface::pressAction()) {
        if (m_inputs.onSelectOnly)
            m_inputs.onSelectOnly();
    } else if (name == ShelfViewLocalization::text(RowText::RevealInFileManager)) {
        revealFile();
    } else if (name == ShelfViewLocalization::text(RowText::RemoveFromShelf)) {
        // The title is part of the test, so a request made with an old space name no longer
        // matches after the inputs change. An unknown name does nothing.
        remove();
    } else if (m_inputs.putBackMenuState.isEnabled() && name == m_inputs.putBackMenuState.title()) {
        if (m_inputs.onPutBack)
            m_inputs.onPutBack();
    }
}

QString ShelfItemRow::accessibilityLabel() const
{
    return fileName() + QStringLiteral(", ") + folderPath();
}

QString ShelfItemRow::accessibilityHint() const
{
    return ShelfViewLocalization::text(RowText::DragToFileManagerHint);
}

void ShelfItemRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    // bodyRect() adds the outer padding itself, so it is subtracted here; otherwise it would count
    // twice.
    const QRectF card = bodyRect(RowMetrics::fileRowCardHeight, cardLeading() - RowMetrics::rowOuterPadding);
    const qreal radius = RowMetrics::rowCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);

    // Back to front: the card, the state fill (selection wins over hover), the hairline.
    painter.fillPath(shape, RowTokens::cardBackground().resolved());
    // A selected card gets no hover fill, even while the hover animation is running.
    if (m_inputs.isSelected) {
        painter.fillPath(shape, RowTokens::stateFill().resolved());
    } else if (hoverFill() > 0) {
        painter.save();
        // setOpacity() replaces the value and does not multiply, so the row's opacity is included
        // by hand: 0.5 for the row and 0.5 for the hover give 0.25. restore() brings back the
        // row's own value for what follows.
        painter.setOpacity(drawnOpacity() * hoverFill());
        painter.fillPath(shape, RowTokens::regionHoverFill().resolved());
        painter.restore();
    }
    ViewStyle::paintHairlineBorder(painter, card, radius, true, 1, currentAppearance());

    // Icon, then the name over the folder, each on one line cut in the middle.
    const qreal padding = 8;
    const QRectF icon(card.left() + padding, card.center().y() - RowMetrics::fileIconSize / 2.0,
                      RowMetrics::fileIconSize, RowMetrics::fileIconSize);
    paintShelfFileIcon(painter, m_inputs.entry.fileRef.currentPath, icon, devicePixelRatioF());

    const qreal textLeft = icon.right() + 8;
    // A very narrow card would make the difference negative; the text then gets no width.
    const qreal textWidth = std::max<qreal>(0, card.right() - padding - textLeft);
    const QFont &nameFont = DesignTokens::Fonts::body();
    const QFont &folderFont = DesignTokens::Fonts::caption();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF folderMetrics(folderFont);
    // The two lines and the gap of 4 are centred as one block. Heights of 16 and 14 make 34, so
    // around a centre of 26 the name starts at 9.
    const qreal stack = nameMetrics.height() + 4 + folderMetrics.height();
    const qreal top = card.center().y() - stack / 2;
    painter.setFont(nameFont);
    painter.setPen(RowTokens::textPrimary().resolved());
    // A cut in the middle keeps the start of the name and its extension readable.
    painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(fileName(), Qt::ElideMiddle, textWidth));
    painter.setFont(folderFont);
    painter.setPen(RowTokens::textSecondary().resolved());
    painter.drawText(QRectF(textLeft, top + nameMetrics.height() + 4, textWidth, folderMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, folderMetrics.elidedText(folderPath(), Qt::ElideMiddle, textWidth));
}

// Group header -----------------------------------------------------------------------------------------------------

ShelfGroupHeaderRow::ShelfGroupHeaderRow(Inputs inputs, QWidget *parent) : ShelfRowBase(parent)
{
    setInputs(std::move(inputs));
}

void ShelfGroupHeaderRow::setInputs(Inputs inputs)
{
    // Replaced before the drag state is read from it, as in the file row.
    m_inputs = std::move(inputs);
    setDragging(m_inputs.isDragging);
    setToolTip(accessibilityHint());
    update();
}

QSize ShelfGroupHeaderRow::sizeHint() const
{
    return {ShelfPanelMetrics::panelWidth, RowMetrics::groupHeaderHeight};
}

QString ShelfGroupHeaderRow::memberCountText() const
{
    // Counts the payloads handed to the row, as the accessibility label does, so the shown and the
    // spoken number agree.
    return ShelfLocalization::groupMemberCount(m_inputs.payloads.size());
}

void ShelfGroupHeaderRow::remove()
{
    if (m_inputs.onRemove)
        m_inputs.onRemove();
}

QMenu *ShelfGroupHeaderRow::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *removal = menu->addAction(ShelfViewLocalization::text(RowText::RemoveGroupFromShelf));
    connect(removal, &QAction::triggered, this, [this] { remove(); });
    return menu;
}

QStringList ShelfGroupHeaderRow::accessibilityActionNames() const
{
    // No press action is offered, since the header has no selection callback to answer it.
    return {ShelfViewLocalization::text(RowText::RemoveGroupFromShelf)};
}

void ShelfGroupHeaderRow::runAccessibilityAction(const QString &name)
{
    if (name == ShelfViewLocalization::text(RowText::RemoveGroupFromShelf))
        remove();
}

QString ShelfGroupHeaderRow::accessibilityLabel() const
{
    return ShelfLocalization::groupAccessibilityLabel(m_inputs.name, m_inputs.payloads.size());
}

QString ShelfGroupHeaderRow::accessibilityHint() const
{
    return ShelfViewLocalization::text(RowText::DragGroupToCanvasHint);
}

void ShelfGroupHeaderRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF body = bodyRect(RowMetrics::groupHeaderHeight, 0);
    // Unlike a file row, the header has no card of its own: without hover just the symbol and the
    // texts are drawn.
    if (hoverFill() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(body, RowMetrics::rowCornerRadius, RowMetrics::rowCornerRadius);
        painter.save();
        painter.setOpacity(drawnOpacity() * hoverFill());
        painter.fillPath(shape, RowTokens::regionHoverFill().resolved());
        painter.restore();
    }

    // Symbol, name (cut in the middle), member count; 8 in from the leading edge, 28 more kept for the button.
    const QFont &font = DesignTokens::Fonts::caption();
    const QFontMetricsF metrics(font);
    const qreal glyph = font.pixelSize();
    const qreal spacing = 4;
    qreal x = body.left() + 8;
    // Kept free even while the button is hidden, so the texts do not move when it appears.
    const qreal right = body.right() - 8 - 28;
    paintShelfSymbol(painter, QStringLiteral("rectangle.3.group"), glyph, RowTokens::textSecondary().resolved(),
                     QPointF(x, body.center().y() - glyph / 2), devicePixelRatioF());
    x += glyph + spacing;
    const QString count = memberCountText();
    const qreal countWidth = metrics.horizontalAdvance(count);
    // The count is measured first and the name gets the rest. With x at 31, `right` at 256 and a
    // count 20 wide, the name may take 201; on a narrow row it drops to 0 and the count keeps its
    // width.
    const qreal nameWidth = std::max<qreal>(0, right - x - spacing - countWidth);
    const QString name = metrics.elidedText(m_inputs.name, Qt::ElideMiddle, nameWidth);
    painter.setFont(font);
    painter.setPen(RowTokens::textPrimary().resolved());
    // The width really used, so the count follows directly after a short name and does not stand
    // at the far end.
    const qreal shownName = std::min(nameWidth, metrics.horizontalAdvance(name));
    // The extra 1 is slack for the fractional text width. It is left out of `x` below, so it does
    // not push the count along.
    painter.drawText(QRectF(x, body.top(), shownName + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += shownName + spacing;
    painter.setPen(RowTokens::textSecondary().resolved());
    painter.drawText(QRectF(x, body.top(), countWidth + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
}

} // namespace zelvo
