#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include "kit/vocabulary/view_style.h"

#include <optional>

class QVariantAnimation;

namespace zelvo {

class IslandProgressIndicator;

/// A tool tip that shows `text` as it is: text that a tool tip would take for markup (a file name, a model's
/// reason) is escaped inside a rich-text tip, any other text stays plain.
QString commandBarPlainToolTip(const QString &text);

/// A widget drawn as one of the islands (the input capsule, a card).
class CommandBarSurface final : public QWidget
{
    Q_OBJECT
public:
    CommandBarSurface(ViewStyle::Island island, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ViewStyle::Island m_island;
};

/// A symbol of the icon set in a colour that may change, centred in a fixed box.
class CommandBarSymbol final : public QWidget
{
    Q_OBJECT
public:
    CommandBarSymbol(qreal glyphSize, QSize box, QWidget *parent = nullptr);
    void setSymbol(const QString &name, const QColor &color);
    const QString &symbolName() const { return m_name; }
    const QColor &color() const { return m_color; }
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_glyphSize;
    QSize m_box;
    QString m_name;
    QColor m_color;
};

/// The collapsed face of the command bar: a capsule with the status glyph (a spinner while work runs) and the
/// shortcut hint, a dot at the top trailing corner while a result is unread, a slight growth under the pointer.
class CommandBarPill final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int dotSize = 8;

    CommandBarPill(bool animated, QWidget *parent = nullptr);
    ~CommandBarPill() override;

    /// What the pill shows: a spinner instead of the glyph while `busy`.
    void setContent(bool busy, const QString &symbol, const QColor &symbolColor, const QString &hint);
    /// The unread dot and its colour; none hides it.
    void setDot(std::optional<QColor> color);
    const std::optional<QColor> &dot() const { return m_dot; }
    bool isBusy() const { return m_busy; }
    CommandBarSymbol *glyph() const { return m_glyph; }
    qreal hoverScale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovering(bool hovering);
    QRectF capsuleRect() const;
    void placeChildren();
    QSize rowSize() const;

    bool m_animated;
    bool m_busy = false;
    QString m_hint;
    std::optional<QColor> m_dot;
    qreal m_scale = 1;
    CommandBarSymbol *m_glyph = nullptr;
    IslandProgressIndicator *m_spinner = nullptr;
    QVariantAnimation *m_hover = nullptr;
};

/// The shortcut hint: a caption in the tertiary colour inside a hairline outline of corner radius 6.
class CommandBarHint final : public QWidget
{
    Q_OBJECT
public:
    explicit CommandBarHint(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static QSize hintSize(const QString &text);
    static void paintHint(QPainter &painter, const QRectF &rect, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace zelvo
