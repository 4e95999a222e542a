#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

namespace zelvo {

/// Symbol weights the layers ask for. The bundled SVGs have one stroke; semibold draws them a little heavier.
enum class SymbolWeight { Regular, Semibold };

/// Turns a symbol of the bundled set into a tinted bitmap for a layer to show: twice the symbol's point size in
/// pixels (device pixel ratio 2, whatever the screen), the symbol's shape keeping its alpha and taking the colour.
class SymbolRaster final
{
public:
    SymbolRaster() = delete;

    /// Nothing for a name the set does not have or a size that is not positive.
    static std::optional<QImage> image(const QString &systemName, double pointSize, SymbolWeight weight,
                                       const QColor &color);
};

} // namespace zelvo
