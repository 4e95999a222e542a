/*
 * Draws selectable cards and lets the keyboard step between them. A card paints its own panel and
 * border, while a child mark and two labels supply the rest and leave the mouse to the card.
 * Clicks and arrow keys end in the button's `clicked` signal without changing the checked state:
 * the owner listens and calls `setChecked`, and the resulting `toggled` repaints card and mark.
 * Cards must be direct children of the group for its list, and so the arrow keys, to find them.
 */
#include "app/settings/service_mode_card.h"

#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvo {

namespace {

constexpr qreal kModeCardRadius = 10;

/// The radio mark of a card: a filled ring when selected, an empty circle otherwise.
class ModeCardMark final : public QWidget
{
public:
    explicit ModeCardMark(ServiceModeCard *card) : QWidget(card), m_card(card)
    {
        // The side follows the height of the body font, so the mark grows with the text beside it.
        const int size = QFontMetrics(DesignTokens::Fonts::body()).height();
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = m_card->isChecked();
        const QColor color = (selected ? DesignTokens::Colors::accent() : DesignTokens::Colors::textTertiary())
                                 .resolve(currentAppearance());
        // The 3 px taken off leave room for the pen: in a 17 px square the ring is 14 px wide and
        // starts at 1.5, and half of the 1.4 px stroke reaches out to 0.8, still inside the
        // widget.
        const qreal diameter = qMin(width(), height()) - 3.0;
        const QRectF ring((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
        painter.setPen(QPen(color, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // The dot keeps 46 % of the ring's diameter: for 14 px the inset is 3.78 on each side,
            // which leaves 6.44.
            const qreal inset = diameter * 0.27;
            painter.drawEllipse(ring.adjusted(inset, inset, -inset, -inset));
        }
    }

private:
    ServiceModeCard *m_card;
};

QLabel *modeCardLabel(const QString &text, const QFont &font, bool wrap, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Qt offers a factory the class names of whatever object it needs an interface for, so null is the
// answer for other classes and lets Qt look further. Comparing with the meta-object's own name
// keeps the namespace prefix right.
QAccessibleInterface *modeCardGroupAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(ServiceModeCardGroup::staticMetaObject.className()))
        return nullptr;
    auto *group = qobject_cast<ServiceModeCardGroup *>(object);
    return group ? new QAccessibleWidget(group, QAccessible::Grouping) : nullptr;
}

} // namespace

ServiceModeCardGroup::ServiceModeCardGroup(QWidget *parent) : QWidget(parent)
{
    // The static local runs the installation once for the process, at the first group, however
    // many groups are built later.
    static const bool installed = [] {
        QAccessible::installFactory(&modeCardGroupAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

ServiceModeCardGroup::~ServiceModeCardGroup() = default;

QList<ServiceModeCard *> ServiceModeCardGroup::cards() const
{
    // The order is that of the parent's child list, not of a layout: calling `raise()` or
    // `lower()` on a card changes it, and with it the path of the arrow keys.
    return findChildren<ServiceModeCard *>(Qt::FindDirectChildrenOnly);
}

ServiceModeCard::ServiceModeCard(AIServiceMode mode, const QString &title, const QString &description,
                                 QWidget *parent)
    : QAbstractButton(parent), m_mode(mode)
{
    // Auto-exclusivity works among siblings under one parent: when the owner checks one card, Qt
    // unchecks the one checked before.
    setCheckable(true);
    // Exclusive: one card checked, and a radio button to assistive technologies.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // `paintEvent` does not draw the button's text; the title is shown by its label.
    setText(title);
    setAccessibleName(title + QStringLiteral(", ") + description);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // Aligned to the top, so the mark stays beside the title when the description wraps onto more
    // lines.
    row->addWidget(new ModeCardMark(this), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = modeCardLabel(title, DesignTokens::Fonts::bodyEmphasis(), false, this);
    m_title->setObjectName(QStringLiteral("modeCardTitle"));
    m_description = modeCardLabel(description, DesignTokens::Fonts::caption(), true, this);
    m_description->setObjectName(QStringLiteral("modeCardDescription"));
    column->addWidget(m_title);
    column->addWidget(m_description);
    row->addLayout(column, 1);
    // Repainting the card also repaints the mark lying on it, which reads `isChecked()` afresh, so
    // the mark needs no connection of its own.
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
    // Runs last because it writes to the palettes of both labels, which must exist by then.
    applyColors();
}

ServiceModeCard::~ServiceModeCard() = default;

QString ServiceModeCard::title() const
{
    return m_title->text();
}

QString ServiceModeCard::description() const
{
    return m_description->text();
}

bool ServiceModeCard::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

// Handles the four arrow keys itself when the parent is a card group; other keys, and arrows
// outside a group, keep the button's standard handling.
void ServiceModeCard::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    auto *group = qobject_cast<ServiceModeCardGroup *>(parentWidget());
    if (!group) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Like a radio group: the focus and the choice move together; nothing past the first or the last card.
    const QList<ServiceModeCard *> cards = group->cards();
    // The card is a direct child of the group, so its index is found. With two cards, Up on the
    // first gives -1 and Down on the second gives 2; both are out of range and nothing moves.
    const qsizetype target = cards.indexOf(this) + step;
    // Accepted before the range check, so an arrow pressed at either end stops here and is not
    // passed on to the parent.
    event->accept();
    if (target < 0 || target >= cards.size())
        return;
    ServiceModeCard *next = cards.at(target);
    // A disabled neighbour stops the move; the search does not go on to the card behind it.
    if (!next->isEnabled())
        return;
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // Emits `clicked` on the neighbour, just as the mouse would. Its checked state stays as it is
    // until the owner sets it; the focus has already moved by then.
    next->click();
}

// Stores resolved colours in the label palettes, so it has to run again after each change of
// appearance. The card's own colours are resolved while painting.
void ServiceModeCard::applyColors()
{
    const Appearance appearance = currentAppearance();
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, DesignTokens::Colors::textPrimary().resolve(appearance));
    m_title->setPalette(titlePalette);
    QPalette descriptionPalette = m_description->palette();
    descriptionPalette.setColor(QPalette::WindowText, DesignTokens::Colors::textSecondary().resolve(appearance));
    m_description->setPalette(descriptionPalette);
}

void ServiceModeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const bool selected = isChecked();
    const qreal border = selected ? 1.5 : 0.5;
    // A stroke is centred on its path, so moving the path in by half the width keeps it inside the
    // widget: 0.75 px when selected, 0.25 px otherwise.
    const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setBrush(DesignTokens::Colors::panelBackground().resolve(appearance));
    painter.setPen(QPen((selected ? DesignTokens::Colors::accent() : DesignTokens::Colors::hairline()).resolve(appearance),
                        border));
    painter.drawRoundedRect(shape, kModeCardRadius, kModeCardRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        QColor focus = DesignTokens::Colors::accent().resolve(appearance);
        focus.setAlphaF(0.4);
        painter.setPen(QPen(focus, 2));
        // Drawn last, over the border; the 1 px inset is half of the 2 px pen, so the focus ring
        // is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kModeCardRadius, kModeCardRadius);
    }
}

void ServiceModeCard::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The labels need new palettes, while `update()` covers what is painted directly, the mark
    // included.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        applyColors();
        update();
    }
}

} // namespace zelvo
