#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace zelvo {

/// The bundled icon set: one SVG per symbol name ("doc.text", "photo", …), embedded as a Qt resource and drawn in
/// one colour.
class SymbolIcons final
{
public:
    SymbolIcons() = delete;

    /// ":/icons/<name>.svg".
    static QString resourcePath(const QString &name);
    /// Whether the set has an icon of that name.
    static bool contains(const QString &name);
    /// The icon drawn in `color` into a square of `size` device-independent pixels, at `devicePixelRatio` (the image
    /// carries that ratio). A transparent image when the set has no such icon.
    /// Drawn once per name, size, colour and ratio; later calls return the kept image.
    static QImage render(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio);

private:
    static QImage renderUncached(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio);
};

} // namespace zelvo
