/*
 * Stacks an optional title above a painted panel and collects rows inside that panel. Rows go into
 * the panel's layout in the order of the `addRow` calls. The title keeps its colour in a palette
 * that `applyColors` renews on palette changes, whereas the panel resolves its colours each time
 * it paints.
 */
#include "app/settings/settings_section.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelvo {

namespace {

constexpr qreal kSettingsSectionRadius = 10;

// The panel behind a section's rows.
class SettingsSectionPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = currentAppearance();
        // The fill is pulled in by half a pixel, so a panel of 200 by 100 is filled over 199 by
        // 99, and the hairline is then drawn over its edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, kSettingsSectionRadius, kSettingsSectionRadius);
        painter.fillPath(shape, DesignTokens::Colors::panelBackground().resolve(appearance));
        ViewStyle::paintHairlineBorder(painter, QRectF(rect()), kSettingsSectionRadius, false, 1.0, appearance);
    }
};

} // namespace

SettingsSection::SettingsSection(const std::optional<QString> &title, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The test is whether a title was passed, not whether it has characters: an empty string still
    // creates the label and the gap below it.
    if (title) {
        m_title = new QLabel(*title, this);
        m_title->setObjectName(QStringLiteral("settingsSectionTitle"));
        m_title->setTextFormat(Qt::PlainText);
        QFont font = DesignTokens::Fonts::sectionLabel();
        font.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::sectionLabelTracking);
        m_title->setFont(font);
        column->addWidget(m_title, 0, Qt::AlignLeft);
    }
    m_panel = new SettingsSectionPanel(this);
    m_panel->setObjectName(QStringLiteral("settingsSectionPanel"));
    m_rows = new QVBoxLayout(m_panel);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(12);
    // When the panel is taller than its rows need, they stay together at the top instead of
    // spreading out.
    m_rows->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_panel);
    applyColors();
}

SettingsSection::~SettingsSection() = default;

// The layout makes the row a child of the panel, which then deletes it. Null is caught by the
// assertion in debug builds only.
void SettingsSection::addRow(QWidget *row)
{
    Q_ASSERT(row);
    m_rows->addWidget(row);
}

// The layout passed in must not belong to another layout or widget yet; its widgets become
// children of the panel.
void SettingsSection::addRow(QLayout *row)
{
    Q_ASSERT(row);
    m_rows->addLayout(row);
}

void SettingsSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void SettingsSection::applyColors()
{
    // A section without a title has no palette to renew.
    if (!m_title)
        return;
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::Colors::textTertiary().resolve(currentAppearance()));
    m_title->setPalette(palette);
}

} // namespace zelvo
