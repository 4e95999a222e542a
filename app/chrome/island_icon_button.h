#pragma once

#include "app/chrome/island_control_surface.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QFont;

namespace zelvo {

/// The icon button of the islands: a symbol in the body size with an optional count beside it, on the island control
/// surface. While disabled it ignores clicks and its help text is the reason for the refusal when one is given.
/// Tracks the pointer itself for its hover fill. The help text is its tool tip and its accessible name.
class IslandIconButton final : public QAbstractButton
{
    Q_OBJECT

public:
    /// Everything the island gives the button on each evaluation.
    struct Config
    {
        QString systemImage;
        QString help;
        bool active = false;
        bool disabled = false;
        std::optional<QString> disabledReason;
        std::optional<qint64> badge;
        friend bool operator==(const Config &, const Config &) = default;
    };

    /// The side of the box a symbol is laid out in at the body size, and the gap between symbol and count.
    static constexpr qreal symbolSlot = 14;
    static constexpr qreal badgeSpacing = 4;
    static constexpr qreal badgePadding = 4;

    explicit IslandIconButton(QWidget *parent = nullptr);
    IslandIconButton(const Config &config, std::function<void()> action, QWidget *parent = nullptr);
    ~IslandIconButton() override;

    void setConfig(const Config &config);
    const Config &config() const { return m_config; }
    /// Run on click (replaces the previous one).
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    /// The reason while disabled with one, else the help text.
    QString effectiveHelp() const;
    bool isHovering() const { return m_hovering; }
    /// The surface as it is drawn now.
    IslandControlSurface surface() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// Draws a symbol of the icon set centred in `box` in the colour.
    static void paintSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                            qreal devicePixelRatio);
    /// The font of the count: the section label's size, semibold, with digits of equal width.
    static const QFont &badgeFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    void applyHelp();

    Config m_config;
    std::function<void()> m_action;
    bool m_hovering = false;
};

} // namespace zelvo
