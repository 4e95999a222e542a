#pragma once

#include <QAbstractButton>

#include <functional>

namespace zelvo {

/// The accent button of a scene's main action: symbol and title in the emphasised body font on the soft accent fill
/// (a stronger one while hovered), 12 left and right, 28 high, corner radius 9; tertiary while disabled.
class ScenePrimaryButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal horizontalPadding = 12;
    static constexpr qreal spacing = 4;
    static constexpr qreal buttonHeight = 28;

    ScenePrimaryButton(const QString &systemImage, const QString &title, const QString &help,
                       const QString &accessibilityName, bool disabled, std::function<void()> action,
                       QWidget *parent = nullptr);
    ~ScenePrimaryButton() override;

    /// Changes what the button shows and does; its hover state stays.
    void setContent(const QString &systemImage, const QString &title, const QString &help,
                const QString &accessibilityName, bool disabled, std::function<void()> action);

    const QString &systemImage() const { return m_systemImage; }
    bool isDisabledState() const { return m_disabled; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    QString m_systemImage;
    bool m_disabled = false;
    std::function<void()> m_action;
    bool m_hovering = false;
};

} // namespace zelvo
