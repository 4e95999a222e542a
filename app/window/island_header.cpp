/*
 * Lays out a title beside a close button and keeps the full title apart from the text the label
 * shows. Each resize shortens the full title afresh, so letters cut in a narrow row come back when
 * it widens. A change of appearance renews the label's palette and repaints the hairline.
 */
#include "app/window/island_header.h"

#include "app/window/island_close_button.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zelvo {

IslandHeader::IslandHeader(const QString &title, const QString &closeHelp, std::function<void()> onClose,
                           QWidget *parent)
    : QWidget(parent), m_title(title)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(8);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(DesignTokens::Fonts::bodyEmphasis());
    // The label's text has no say in the row's width, so a long title can shrink to nothing while
    // the button keeps its size, and setting a shortened text does not alter the width it was cut
    // for.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The full title, so that assistive tools do not read the shortened one.
    m_titleLabel->setAccessibleName(title);
    row->addWidget(m_titleLabel, 1);
    m_close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare, closeHelp, this);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    // The callback lives in the connection; an empty one makes the click do nothing.
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &IslandHeader::refreshColors);
    refreshColors();
    refreshTitle();
}

IslandHeader::~IslandHeader() = default;

QString IslandHeader::shownTitle() const
{
    return m_titleLabel->text();
}

void IslandHeader::refreshColors()
{
    QPalette palette = m_titleLabel->palette();
    // The palette stores a resolved colour, which does not follow the appearance by itself.
    palette.setColor(QPalette::WindowText, DesignTokens::Colors::textPrimary().resolved());
    m_titleLabel->setPalette(palette);
    update();
}

void IslandHeader::refreshTitle()
{
    const int width = std::max(0, m_titleLabel->width());
    m_titleLabel->setText(QFontMetrics(m_titleLabel->font()).elidedText(m_title, Qt::ElideMiddle, width));
}

void IslandHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Qt passes a resize to the layout before this handler, so the label already has its new
    // width.
    refreshTitle();
}

void IslandHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Half a point high: in a row 44 high it covers 43.5 to 44, one device pixel at a scale of 2.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DesignTokens::Colors::hairlineSoft().resolved());
}

} // namespace zelvo
