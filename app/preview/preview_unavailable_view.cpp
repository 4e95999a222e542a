/*
 * Builds a static notice out of a painted dot and two labels, picking the wording from the file's
 * status once, at construction. Colours are not fixed: each comes from the design tokens for the
 * appearance that the current palette implies. The constructor applies them through
 * refreshColors(), and a palette change runs it again, so a change of appearance needs no rebuild.
 * To show another status, a host makes a new view.
 */
#include "app/preview/preview_unavailable_view.h"

#include "app/window/canvas_transient_localization.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvo {

namespace {

constexpr int unavailableDotSize = 7;

/// The status dot: a filled circle in the missing-status colour.
class UnavailableStatusDot final : public QWidget
{
public:
    explicit UnavailableStatusDot(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(unavailableDotSize, unavailableDotSize);
        setObjectName(QStringLiteral("preview.unavailable.dot"));
    }

    // Resolved on every call instead of stored, so a plain update() is enough to recolour the dot.
    QColor color() const
    {
        return DesignTokens::Colors::statusMissing().resolve(appearanceForPalette(palette()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

PreviewUnavailableView::Texts PreviewUnavailableView::texts(FileRefRecord::Status status, const KitTextContext &context)
{
    using Key = CanvasTransientLocalization::Key;
    if (status == FileRefRecord::Status::Missing)
        return {CanvasTransientLocalization::text(Key::Missing, context),
                CanvasTransientLocalization::text(Key::MissingPreviewDetail, context)};
    return {CanvasTransientLocalization::text(Key::Deleted, context),
            CanvasTransientLocalization::text(Key::DeletedPreviewDetail, context)};
}

PreviewUnavailableView::PreviewUnavailableView(FileRefRecord::Status status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setObjectName(QString::fromLatin1(identifier));
    const Texts shown = texts(status);
    m_dot = new UnavailableStatusDot(this);
    m_title = new QLabel(shown.title, this);
    m_title->setFont(DesignTokens::Fonts::body());
    m_detail = new QLabel(shown.detail, this);
    m_detail->setFont(DesignTokens::Fonts::caption());
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);

    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    row->addStretch();
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch();
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(8);
    stack->addStretch();
    stack->addLayout(row);
    stack->addWidget(m_detail);
    stack->addStretch();
    // Comes last because it writes to both labels and the dot, which must exist by then.
    refreshColors();
}

void PreviewUnavailableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

// Reads the appearance from this widget's palette and changes only WindowText, the role a QLabel
// draws its text with, leaving the labels' other roles as they are. Setting a child's palette
// sends no PaletteChange back to this widget, so changeEvent() does not loop.
void PreviewUnavailableView::refreshColors()
{
    const Appearance appearance = appearanceForPalette(palette());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, DesignTokens::Colors::textPrimary().resolve(appearance));
    m_title->setPalette(titlePalette);
    QPalette detailPalette = m_detail->palette();
    detailPalette.setColor(QPalette::WindowText, DesignTokens::Colors::textSecondary().resolve(appearance));
    m_detail->setPalette(detailPalette);
    m_dot->update();
}

} // namespace zelvo
