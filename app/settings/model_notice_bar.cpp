/*
 * Draws a rounded notice with a dot, a wrapping text and room for one trailing widget, in a plain
 * or a danger style. The danger flag picks the colours: the background and the dot look theirs up
 * at each paint, while the text colour is stored in the label's palette. applyColors() therefore
 * has to run whenever the flag or the application's palette changes, and it passes the flag on to
 * the dot as well.
 */
#include "app/settings/model_notice_bar.h"

#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zelvo {

namespace {

constexpr int kNoticeBarPadding = 8;
constexpr int kNoticeBarDot = 6;
constexpr qreal kNoticeBarRadius = 9;

/// The notice's dot, drawn in the colour of the bar's style.
class NoticeBarDot final : public QWidget
{
public:
    explicit NoticeBarDot(QWidget *parent) : QWidget(parent)
    {
        // Ten px high for a six px dot: the ellipse starts at y = 4 and ends at 10. The 4 here and
        // the one in paintEvent belong together, or the dot is cut off.
        setFixedSize(kNoticeBarDot, kNoticeBarDot + 4);
        setAccessibleName({});
    }
    void setDanger(bool danger)
    {
        m_danger = danger;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const auto &color = m_danger ? DesignTokens::Colors::danger() : DesignTokens::Colors::textTertiary();
        painter.setBrush(color.resolve(currentAppearance()));
        painter.drawEllipse(QRectF(0, 4, kNoticeBarDot, kNoticeBarDot));
    }

private:
    bool m_danger = false;
};

} // namespace

// With three arguments the widget is the parent; a trailing widget needs the four-argument form.
ModelNoticeBar::ModelNoticeBar(const QString &text, bool danger, QWidget *parent)
    : ModelNoticeBar(text, danger, nullptr, parent)
{
}

ModelNoticeBar::ModelNoticeBar(const QString &text, bool danger, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_danger(danger)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kNoticeBarPadding, kNoticeBarPadding, kNoticeBarPadding, kNoticeBarPadding);
    row->setSpacing(8);
    // Made before the other children: NoticeBarDot has no meta-object of its own, so findChild in
    // applyColors matches on QWidget and returns the first direct child widget.
    auto *dot = new NoticeBarDot(this);
    dot->setObjectName(QStringLiteral("noticeDot"));
    row->addWidget(dot, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(DesignTokens::Fonts::caption());
    row->addWidget(m_text, 1, Qt::AlignTop);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignTop);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Last, because it colours the label and looks up the dot, so both must exist.
    applyColors();
}

ModelNoticeBar::~ModelNoticeBar() = default;

QString ModelNoticeBar::text() const
{
    return m_text->text();
}

void ModelNoticeBar::setText(const QString &text)
{
    m_text->setText(text);
}

void ModelNoticeBar::setDanger(bool danger)
{
    if (danger == m_danger)
        return;
    m_danger = danger;
    applyColors();
    update();
}

void ModelNoticeBar::applyColors()
{
    const Appearance appearance = currentAppearance();
    QPalette palette = m_text->palette();
    const auto &color = m_danger ? DesignTokens::Colors::textPrimary() : DesignTokens::Colors::textSecondary();
    palette.setColor(QPalette::WindowText, color.resolve(appearance));
    m_text->setPalette(palette);
    if (auto *dot = findChild<NoticeBarDot *>(QString(), Qt::FindDirectChildrenOnly))
        dot->setDanger(m_danger);
}

void ModelNoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto &fill = m_danger ? DesignTokens::Colors::dangerSoft() : DesignTokens::Colors::regionFill();
    painter.setBrush(fill.resolve(currentAppearance()));
    painter.drawRoundedRect(QRectF(rect()), kNoticeBarRadius, kNoticeBarRadius);
}

void ModelNoticeBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // A new application palette can mean another appearance, so the stored text colour is
        // resolved again. A change of the bar's own palette needs just the repaint.
        if (event->type() == QEvent::ApplicationPaletteChange)
            applyColors();
        update();
    }
}

} // namespace zelvo
