#include "app/window/canvas_notice.h"

#include "app/window/island_close_button.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace zelvo {
namespace {

// A plain text button: no bezel, the title in the body font, accent when enabled, tertiary when disabled.
class NoticeTextButton final : public QAbstractButton
{
public:
    explicit NoticeTextButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setFont(DesignTokens::Fonts::body());
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown())
            painter.setOpacity(DesignTokens::Colors::actionButtonPressedAlpha);
        painter.setFont(font());
        painter.setPen(isEnabled() ? DesignTokens::Colors::accent().resolved()
                                   : DesignTokens::Colors::textTertiary().resolved());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

class DotWidget final : public QWidget
{
public:
    explicit DotWidget(QWidget *parent) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignTokens::Colors::statusSuccess().resolved());
        painter.drawEllipse(QRectF(rect()));
    }
};

// A detail to copy: the whole text, wrapped at word boundaries or anywhere (paths and addresses are long words),
// selectable by mouse and keyboard, as tall as its lines.
class NoticeSelectableDetail final : public QTextEdit
{
public:
    NoticeSelectableDetail(const QString &text, QWidget *parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setPlainText(text);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFont(DesignTokens::Fonts::caption());
        document()->setDefaultFont(font());
        document()->setDocumentMargin(0);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::ClickFocus);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAccessibleName(text);
    }

    void setColor(const QColor &color)
    {
        QPalette colors = palette();
        colors.setColor(QPalette::Text, color);
        colors.setColor(QPalette::Base, Qt::transparent);
        setPalette(colors);
    }

    QSize sizeHint() const override
    {
        const int width = std::min(int(std::ceil(document()->idealWidth())) + 1, 360);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measured on a copy: the shown document keeps the width it is laid out at.
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setTextWidth(std::max(width, 1));
        return int(std::ceil(measure->size().height()));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // Whatever height the layout gave it, the text starts at the top and never scrolls.
        verticalScrollBar()->setValue(0);
    }
};

} // namespace

// The detail line: wraps within the width it is given, at most two lines, the second cut with an ellipsis.
class CanvasNotice::DetailLabel final : public QWidget
{
public:
    DetailLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setFont(DesignTokens::Fonts::caption());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAccessibleName(text);
    }

    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    const QColor &color() const { return m_color; }

    /// The lines shown at `width`.
    QStringList lines(int width) const
    {
        QStringList result;
        if (width <= 0)
            return result;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        int start = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (result.size() == 1) {
                // The second line takes the rest of the text, cut at the tail.
                result.append(QFontMetrics(font()).elidedText(m_text.mid(start).simplified(), Qt::ElideRight, width));
                break;
            }
            result.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
            start = line.textStart() + line.textLength();
        }
        layout.endLayout();
        return result;
    }

    QStringList shownLines() const { return lines(width()); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(std::min(metrics.horizontalAdvance(m_text), 360), metrics.height());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return QFontMetrics(font()).height() * int(std::max<qsizetype>(1, lines(width).size()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color);
        const int lineHeight = QFontMetrics(font()).height();
        int y = 0;
        for (const QString &line : shownLines()) {
            painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

private:
    QString m_text;
    QColor m_color;
};

// The message: on one line when the card's widest width allows it, wrapped (never cut) otherwise. Its width is
// measured each time a layout asks, in the font it is drawn in, so that a line that fits is never broken before its
// last character; its height is the wrapped text's at that width.
class CanvasNotice::MessageLabel final : public QLabel
{
public:
    explicit MessageLabel(const QString &text, QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setFont(DesignTokens::Fonts::body());
    }

    /// The widest the message may be: the card's widest width less what stands beside the message.
    void setWidestWidth(int width)
    {
        m_widestWidth = std::max(width, 1);
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        // The fractional advance rounded up, and a pixel for the antialiased edge of the last glyph.
        const int oneLine = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
        const int width = std::min(oneLine, m_widestWidth);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_widestWidth = CanvasNotice::maximumWidth;
};

std::optional<QString> CanvasNotice::Action::tooltip() const
{
    if (isDisabled && disabledHelp)
        return disabledHelp;
    return help;
}

CanvasNotice::CanvasNotice(Content content, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    // 6 above and below, 12 before the text, 6 after a close button and 12 without one; at least 34 tall.
    row->setContentsMargins(12, 6, m_content.onClose ? 6 : 12, 6);
    row->setSpacing(8);
    setMinimumHeight(34);

    if (m_content.leadingDot) {
        m_dot = new DotWidget(this);
        row->addWidget(m_dot, 0, Qt::AlignVCenter);
    }

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->setContentsMargins(0, 0, 0, 0);
    m_message = new MessageLabel(m_content.message, this);
    lines->addWidget(m_message);
    if (m_content.detail && m_content.selectableDetail) {
        m_selectableDetail = new NoticeSelectableDetail(*m_content.detail, this);
        lines->addWidget(m_selectableDetail);
    } else if (m_content.detail) {
        m_detail = new DetailLabel(*m_content.detail, this);
        lines->addWidget(m_detail);
    }
    row->addLayout(lines, 1);

    for (const Action &action : m_content.actions) {
        auto *button = new NoticeTextButton(action.title, this);
        button->setEnabled(!action.isDisabled);
        if (const std::optional<QString> tip = action.tooltip())
            button->setToolTip(tip->toHtmlEscaped());
        if (action.accessibilityIdentifier) {
            button->setObjectName(*action.accessibilityIdentifier);
            button->setAccessibleName(*action.accessibilityIdentifier);
        }
        connect(button, &QAbstractButton::clicked, this, [perform = action.perform] {
            if (perform)
                perform();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_actionButtons.append(button);
    }

    if (m_content.onClose) {
        m_closeButton = new IslandCloseButton(IslandCloseButton::Shape::Circle, m_content.closeHelp, this);
        connect(m_closeButton, &QAbstractButton::clicked, this, [onClose = m_content.onClose] { onClose(); });
        row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    }

    // The message takes what the widest card leaves beside the dot, the buttons and the close button.
    setMaximumWidth(maximumWidth);
    const QMargins margins = row->contentsMargins();
    int beside = margins.left() + margins.right();
    for (int index = 0; index < row->count(); ++index) {
        if (QWidget *widget = row->itemAt(index)->widget())
            beside += widget->sizeHint().width() + row->spacing();
    }
    m_message->setWidestWidth(maximumWidth - beside);

    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &CanvasNotice::refreshColors);
    refreshColors();
}

CanvasNotice::~CanvasNotice() = default;

QLabel *CanvasNotice::messageLabel() const
{
    return m_message;
}

QString CanvasNotice::shownDetail() const
{
    if (m_selectableDetail)
        return m_selectableDetail->toPlainText();
    return m_detail ? m_detail->shownLines().join(u'\n') : QString();
}

QSize CanvasNotice::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setHeight(std::max(hint.height(), 34));
    return hint;
}

QSize CanvasNotice::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    hint.setHeight(std::max(hint.height(), 34));
    return hint;
}

void CanvasNotice::refreshColors()
{
    namespace C = DesignTokens::Colors;
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, C::textPrimary().resolved());
    m_message->setPalette(palette);
    const QColor detailColor =
        m_content.detailTone == DetailTone::Warn ? C::warn().resolved() : C::textSecondary().resolved();
    if (m_detail)
        m_detail->setColor(detailColor);
    if (m_selectableDetail)
        static_cast<NoticeSelectableDetail *>(m_selectableDetail)->setColor(detailColor);
    update();
}

void CanvasNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandCapsuleUnshadowed(), currentAppearance());
}

} // namespace zelvo
