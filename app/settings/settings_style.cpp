/*
 * Builds small preconfigured widgets for the settings tabs and dims them through an opacity
 * effect. The functions keep no state of their own: the dimming is stored in the effect attached
 * to the widget, where `opacity` reads it back. Label and divider colours are resolved once, when
 * the widget is built.
 */
#include "app/settings/settings_style.h"

#include "app/settings/settings_toggle.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvo {

SettingsToggle *SettingsStyle::toggle(const QString &label, const QString &objectName, QWidget *parent)
{
    auto *toggle = new SettingsToggle(label, parent);
    toggle->setObjectName(objectName);
    return toggle;
}

QColor SettingsStyle::labelColor(bool enabled)
{
    namespace C = DesignTokens::Colors;
    return (enabled ? C::textPrimary() : C::textSecondary()).resolve(currentAppearance());
}

QLabel *SettingsStyle::bodyLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DesignTokens::Fonts::body());
    // A label draws its text in the colour of its own state, which follows its row's: no state change to watch.
    QPalette palette = label->palette();
    // Qt picks the colour group from the label's enabled state, which a disabled parent also
    // switches off, so filling the groups here once is enough.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, labelColor(true));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, labelColor(false));
    label->setPalette(palette);
    return label;
}

QLabel *SettingsStyle::hint(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(DesignTokens::Fonts::caption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::Colors::textSecondary().resolve(currentAppearance()));
    label->setPalette(palette);
    return label;
}

QFrame *SettingsStyle::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The line is nothing but its background: one pixel high, filled with the palette's `Window`
    // colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, DesignTokens::Colors::hairline().resolve(currentAppearance()));
    line->setPalette(palette);
    return line;
}

// The effect is created at the first dimming and kept afterwards: dim, undim, dim gives 0.55, 1.0,
// 0.55 on one effect object. Undimming a widget that was never dimmed creates nothing. An effect
// of another kind is replaced when dimming, since a widget holds one effect at a time.
void SettingsStyle::setDimmed(QWidget *widget, bool dimmed)
{
    Q_ASSERT(widget);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!dimmed) {
        if (effect)
            effect->setOpacity(1.0);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmedOpacity);
}

double SettingsStyle::opacity(const QWidget *widget)
{
    Q_ASSERT(widget);
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Expects a tab without a layout, because a widget takes only one. Ownership runs down from the
// tab, so the returned column must not be deleted by the caller.
QVBoxLayout *SettingsStyle::scrollingColumn(QWidget *tab, const QString &name, int margin)
{
    Q_ASSERT(tab);
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    scroll->setObjectName(QStringLiteral("settings.%1.scroll").arg(name));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the visible area, so wrapping labels break their lines
    // there; with the horizontal bar off, nothing wider could be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settings.%1.content").arg(name));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    // This spacing applies between blocks only; the outer edge comes from `margin`.
    column->setSpacing(16);
    return column;
}

} // namespace zelvo
