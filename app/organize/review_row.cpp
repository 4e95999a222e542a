#include "app/organize/review_row.h"

#include "app/organize/review_row_icon.h"
#include "app/widgets/panel_widgets.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace ReviewRowColors = DesignTokens::Colors;
namespace ReviewRowFonts = DesignTokens::Fonts;

ReviewActionFade::ReviewActionFade(QWidget *owner, QWidget *actions)
    : QObject(owner), m_owner(owner), m_effect(new QGraphicsOpacityEffect(actions)),
      m_animation(new QVariantAnimation(this))
{
    Q_ASSERT(owner && actions);
    m_effect->setOpacity(restingOpacity);
    actions->setGraphicsEffect(m_effect);
    m_animation->setDuration(easeMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_effect->setOpacity(value.toReal()); });
    // The whole rectangle of the owner counts for hovering, gaps included.
    owner->setAttribute(Qt::WA_Hover);
    owner->installEventFilter(this);
}

void ReviewActionFade::watch(QAbstractButton *button)
{
    Q_ASSERT(button);
    m_buttons.append(button);
    button->installEventFilter(this);
}

qreal ReviewActionFade::opacity() const
{
    return m_effect->opacity();
}

bool ReviewActionFade::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        if (watched == m_owner) {
            m_hovered = event->type() == QEvent::Enter;
            update();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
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
    if (m_animation->endValue().isValid() && m_animation->endValue().toReal() == target
        && m_animation->state() == QAbstractAnimation::Running)
        return;
    m_animation->stop();
    if (m_effect->opacity() == target)
        return;
    m_animation->setStartValue(m_effect->opacity());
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
    row->addLayout(texts, 1);

    auto *actionBox = new QWidget(this);
    actionBox->setObjectName(QStringLiteral("inspector.review.row.actions"));
    auto *actionRow = new QHBoxLayout(actionBox);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    m_fade = new ReviewActionFade(this, actionBox);
    if (actions) {
        m_actions = actions(actionBox);
        for (QAbstractButton *button : std::as_const(m_actions)) {
            actionRow->addWidget(button, 0, Qt::AlignVCenter);
            m_fade->watch(button);
        }
    }
    row->addWidget(actionBox, 0, Qt::AlignVCenter);
}

ReviewRow::~ReviewRow() = default;

QAbstractButton *makeReviewTextButton(const QString &title, QWidget *parent)
{
    QAbstractButton *button = makeTextButton(title, ReviewRowFonts::caption(), ReviewRowColors::accent(), parent);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, ReviewRowColors::textTertiary().resolved());
    button->setPalette(palette);
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QAbstractButton *makeReviewSymbolButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
{
    auto *button = new PlainRowButton(parent);
    button->setFixedSize(20, 20);
    button->row()->addWidget(new SymbolGlyph(symbol, 11, ReviewRowColors::textSecondary(), QSize(20, 20), button));
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace zelvo
