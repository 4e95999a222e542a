/*
 * Lays out a hint's text beside a close button and passes the button's click to the callback given
 * at construction. The row neither hides itself nor records the dismissal, and a palette change
 * makes it colour its text again.
 */
#include "app/audit/onboarding_hint_row.h"

#include "app/audit/audit_views_localization.h"
#include "app/audit/audit_widgets.h"
#include "kit/vocabulary/design_tokens.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>

namespace zelvo {

OnboardingHintRow::OnboardingHintRow(const QString &text, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("onboardingHint"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    m_text = makeAuditLabel(text, DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), this, true);
    m_text->setObjectName(QStringLiteral("onboardingHint.text"));
    // The stretch of 1 gives the text all the width the button leaves, both centred on the row's
    // height.
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    m_close = new PlainRowButton(this);
    m_close->setObjectName(QStringLiteral("onboardingHint.close"));
    // The button shows only a glyph, so the same words serve as its tooltip and as its name for
    // screen readers.
    const QString help = AuditViewsLocalization::text(AuditViewsLocalization::Key::HintClose);
    m_close->setToolTip(help);
    m_close->setAccessibleName(help);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->row()->addWidget(new SymbolGlyph(QStringLiteral("xmark"), 10.5,
                                              DesignTokens::Colors::textTertiary(), QSize(14, 14), m_close));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // An empty callback is allowed; the click then does nothing.
        if (m_onDismiss)
            m_onDismiss();
    });
}

QString OnboardingHintRow::text() const
{
    return m_text->text();
}

QAbstractButton *OnboardingHintRow::closeButton() const
{
    return m_close;
}

void OnboardingHintRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Runs after the base class has handled the event. Only the label is coloured again here.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void OnboardingHintRow::applyColors()
{
    setAuditLabelColor(m_text, DesignTokens::Colors::textSecondary());
}

} // namespace zelvo
