/*
 * Builds the lines of the review and fades their action buttons. A row makes a box for the
 * actions, ties a fade to itself and that box, then lets the caller's function supply the buttons
 * and has each one watched. Hover and focus events set two flags in the fade; the flags give a
 * target opacity, and an animation moves the present one towards it. Each step is written to the
 * buttons as a dynamic property, which both button classes here read when they paint.
 */
#include "app/organize/review_row.h"

#include "app/organize/review_row_icon.h"
#include "app/widgets/panel_widgets.h"
#include "kit/vocabulary/design_tokens.h"

#include "kit/vocabulary/symbol_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVariant>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace ReviewRowColors = DesignTokens::Colors;
namespace ReviewRowFonts = DesignTokens::Fonts;

namespace {

/// The opacity a review button is drawn at: its fade's, else whole.
qreal reviewButtonOpacity(const QWidget &button)
{
    const QVariant opacity = button.property(ReviewActionFade::paintedOpacityProperty);
    return opacity.isValid() ? opacity.toReal() : 1.0;
}

/// A borderless text button of the review that paints at its fade's opacity.
class ReviewTextButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // Has the style draw the usual tool button, but through a painter made here: QToolButton's own
    // paint event creates its painter itself and leaves no place to set an opacity.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        painter.setOpacity(reviewButtonOpacity(*this));
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

/// A symbol button of the review, 20 square, that paints at its fade's opacity.
class ReviewSymbolButton final : public QAbstractButton
{
public:
    ReviewSymbolButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(reviewButtonOpacity(*this));
        // The pressed tint is black at 12 of 255, about 5 percent, and is thinned further by the
        // painter's opacity.
        if (isDown())
            painter.fillRect(rect(), QColor(0, 0, 0, 12));
        const QImage image =
            SymbolIcons::render(m_symbol, 11, ReviewRowColors::textSecondary().resolved(), devicePixelRatioF());
        // The image is rendered in device pixels, so its size is divided by its ratio before
        // centring: 22 pixels at a ratio of 2 are 11 wide and start at (20 - 11) / 2 = 4.5.
        const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
    }

private:
    QString m_symbol;
};

} // namespace

// The fade is a child of `owner` and the animation a child of the fade, so both go with the owner
// and need no deleting.
ReviewActionFade::ReviewActionFade(QWidget *owner, QWidget *actions)
    : QObject(owner), m_owner(owner), m_actions(actions), m_animation(new QVariantAnimation(this))
{
    Q_ASSERT(owner && actions);
    m_animation->setDuration(easeMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { paintAt(value.toReal()); });
    // The whole rectangle of the owner counts for hovering, gaps included.
    owner->setAttribute(Qt::WA_Hover);
    owner->installEventFilter(this);
}

// A watched button counts for focus wherever it stands, but fades only if it is inside the actions
// box. That is asked once, here, so the button must already be in the box. It starts at the
// present opacity, which may be in the middle of a fade.
void ReviewActionFade::watch(QAbstractButton *button)
{
    Q_ASSERT(button);
    m_buttons.append(button);
    button->installEventFilter(this);
    if (m_actions->isAncestorOf(button)) {
        m_faded.append(button);
        button->setProperty(paintedOpacityProperty, m_opacity);
    }
}

qreal ReviewActionFade::opacity() const
{
    return m_opacity;
}

void ReviewActionFade::paintAt(qreal opacity)
{
    m_opacity = opacity;
    for (QAbstractButton *button : std::as_const(m_faded)) {
        button->setProperty(paintedOpacityProperty, opacity);
        // Setting a dynamic property does not repaint the button by itself.
        button->update();
    }
}

bool ReviewActionFade::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        // The watched buttons send their Enter and Leave through this filter too; only the owner's
        // change the hover flag.
        if (watched == m_owner) {
            m_hovered = event->type() == QEvent::Enter;
            update();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Asks all watched buttons instead of trusting the event's type: a FocusOut from one
        // action must not clear the flag when another action now has the focus.
        m_focused = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                [](const QAbstractButton *button) { return button->hasFocus(); });
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ReviewActionFade::update()
{
    const qreal target = targetOpacity();
    // Already on the way to this target; starting again would stretch the fade with every further
    // event.
    if (m_animation->endValue().isValid() && m_animation->endValue().toReal() == target
        && m_animation->state() == QAbstractAnimation::Running)
        return;
    m_animation->stop();
    if (m_opacity == target)
        return;
    // Starts from the present opacity, so a reversal does not jump: if the pointer leaves at 0.8,
    // the fade runs from 0.8 to 0.5, again over the full duration.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->start();
}

ReviewRow::ReviewRow(const QString &path, const QString &title, const std::optional<QString> &subtitle,
                     bool subtitleUsesPrimary, const Actions &actions, QWidget *parent)
    : QWidget(parent), m_path(path)
{
    setObjectName(QStringLiteral("inspector.review.row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("inspector.review.row.icon"));
    icon->setFixedSize(16, 16);
    icon->setPixmap(ReviewRowIcon::image(path).pixmap(QSize(16, 16), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *titleLabel = new ElidedLabel(title, Qt::ElideMiddle, this);
    titleLabel->setObjectName(QStringLiteral("inspector.review.row.title"));
    titleLabel->setFont(ReviewRowFonts::bodyEmphasis());
    setAuditLabelColor(titleLabel, ReviewRowColors::textPrimary());
    titleLabel->setToolTip(path.toHtmlEscaped());
    texts->addWidget(titleLabel);
    if (subtitle) {
        auto *subtitleLabel = new ElidedLabel(*subtitle, Qt::ElideMiddle, this);
        subtitleLabel->setObjectName(QStringLiteral("inspector.review.row.subtitle"));
        subtitleLabel->setFont(ReviewRowFonts::caption());
        setAuditLabelColor(subtitleLabel,
                           subtitleUsesPrimary ? ReviewRowColors::textPrimary() : ReviewRowColors::textSecondary());
        subtitleLabel->setProperty("usesPrimary", subtitleUsesPrimary);
        texts->addWidget(subtitleLabel);
    }
    // Only the texts stretch, which holds the actions at the trailing edge.
    row->addLayout(texts, 1);

    auto *actionBox = new QWidget(this);
    actionBox->setObjectName(QStringLiteral("inspector.review.row.actions"));
    auto *actionRow = new QHBoxLayout(actionBox);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    m_fade = new ReviewActionFade(this, actionBox);
    // Without a function the box stays empty and m_actions has no entries; the fade still follows
    // the hover but has nothing to paint.
    if (actions) {
        m_actions = actions(actionBox);
        for (QAbstractButton *button : std::as_const(m_actions)) {
            // Comes before watch(): adding the button to the layout makes it a child of the box,
            // whatever parent it was made with, and watch() fades only buttons it finds there.
            actionRow->addWidget(button, 0, Qt::AlignVCenter);
            m_fade->watch(button);
        }
    }
    row->addWidget(actionBox, 0, Qt::AlignVCenter);
}

ReviewRow::~ReviewRow() = default;

QAbstractButton *makeReviewTextButton(const QString &title, QWidget *parent)
{
    auto *button = new ReviewTextButton(parent);
    button->setText(title);
    button->setFont(ReviewRowFonts::caption());
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, ReviewRowColors::accent().resolved());
    // Has to follow the line above, which sets the colour for all states and would overwrite this
    // one.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, ReviewRowColors::textTertiary().resolved());
    button->setPalette(palette);
    button->setAccessibleName(title);
    // Tab reaches the button but a click does not focus it, so a clicked action does not hold its
    // row at full opacity after the pointer has left.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QAbstractButton *makeReviewSymbolButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
{
    auto *button = new ReviewSymbolButton(symbol, parent);
    // The button shows only a picture, so this name is what a screen reader has to go by.
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace zelvo
