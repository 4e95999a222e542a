#pragma once

#include <QAbstractButton>

namespace zelvo {

/// The switch of the settings tabs: its label in the body font and primary text on the left, a switch tinted with
/// the accent colour at the trailing edge. Checkable; `toggled` reports the user's flips and `setChecked` shows a
/// stored value. Space or a click flips it.
class SettingsToggle final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsToggle(const QString &label, QWidget *parent = nullptr);
    ~SettingsToggle() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect trackRect() const;
    QRect labelRect(int width) const;
};

} // namespace zelvo
