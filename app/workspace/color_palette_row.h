#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace zelvo {

/// A row of eight round swatches, no colour and seven fixed colours; the selected one carries an accent ring.
class ColorPaletteRow final : public QWidget
{
    Q_OBJECT

public:
    /// The palette in order: none, then the seven colours as stored.
    static const QList<std::optional<QString>> &palette();
    /// Whether a swatch of value `value` is ringed while `selected` is stored (exact, case-sensitive).
    static bool isSelected(const std::optional<QString> &value, const std::optional<QString> &selected);

    ColorPaletteRow(std::optional<QString> selected, std::function<void(const std::optional<QString> &)> onPick,
                    QWidget *parent = nullptr);
    ~ColorPaletteRow() override;

    void setSelected(const std::optional<QString> &selected);
    const std::optional<QString> &selected() const { return m_selected; }
    /// The swatch at a palette position.
    QAbstractButton *swatch(int position) const { return m_swatches.value(position); }

private:
    std::optional<QString> m_selected;
    QList<QAbstractButton *> m_swatches;
};

} // namespace zelvo
