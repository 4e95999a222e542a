/*
 * Lays out two wrapping labels side by side and keeps their colours in step with the appearance.
 * The constructor and palette changes both go through `applyColors`, which resolves the colours
 * anew.
 */
#include "app/settings/settings_info_row.h"

#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <utility>

namespace zelvo {

SettingsInfoRow::SettingsInfoRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Plain text makes markup in a name or value appear literally instead of being interpreted.
    const auto makeLabel = [this](const QString &text, const char *name) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(DesignTokens::Fonts::body());
        return label;
    };
    m_label = makeLabel(label, "settingsInfoLabel");
    m_value = makeLabel(value, "settingsInfoValue");
    // The label fills its half of the row, so it is this text alignment that brings the value to
    // the right edge.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Equal stretch shares the width left by the 12 px gap: a row of 312 px gives each label 150,
    // as long as their minimum widths allow it.
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    row->addWidget(m_value, 1, Qt::AlignVCenter);
    applyColors();
}

SettingsInfoRow::~SettingsInfoRow() = default;

void SettingsInfoRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString SettingsInfoRow::label() const
{
    return m_label->text();
}

QString SettingsInfoRow::value() const
{
    return m_value->text();
}

void SettingsInfoRow::changeEvent(QEvent *event)
{
    // `applyColors` sets palettes on the child labels and not on the row, so it does not trigger
    // this handler again.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void SettingsInfoRow::applyColors()
{
    const Appearance appearance = currentAppearance();
    // Pairs each label with the function that yields its colour, not with a finished colour; the
    // function is called on every run.
    for (auto [label, color] : {std::pair{m_label, &DesignTokens::Colors::textSecondary},
                                std::pair{m_value, &DesignTokens::Colors::textPrimary}}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color().resolve(appearance));
        label->setPalette(palette);
    }
}

} // namespace zelvo
