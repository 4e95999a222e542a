#pragma once

#include "kit/database/file_type.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

class QImage;
class QPainter;

namespace zelvo {

/// What a card, a collapsed group's tile or a stack-browse tile shows while it has no thumbnail: a soft gradient with
/// a photo glyph for images and videos, a stylised page with a type chip for everything else. The look depends only
/// on the file's type, path and reference id, so one file looks the same everywhere and on every run.
///
/// The owner sizes and paints it; colours are resolved when the kind changes and again on `refreshAppearance`, so a
/// change of look shows only after the owner calls that.
class TypePlaceholderLayer final
{
public:
    struct Document
    {
        QString chipText;
        friend bool operator==(const Document &, const Document &) = default;
    };
    struct Photo
    {
        qint64 variant = 0; ///< index into `DesignTokens::Colors::photoPlaceholders()`
        friend bool operator==(const Photo &, const Photo &) = default;
    };
    using Kind = std::variant<Document, Photo>;

    /// Where the parts of a document placeholder go for a given size.
    struct Geometry
    {
        QList<QRectF> lines; ///< five lines, the strong one first
        QRectF chip;
        QRectF chipText; ///< in the chip's coordinates
    };

    TypePlaceholderLayer() = default;

    /// Nothing until the first `configure`.
    const std::optional<Kind> &kind() const { return m_kind; }

    /// Chooses the kind for the file and rebuilds when it differs from the current one. Returns whether it changed
    /// (the owner repaints then); configuring again for an unchanged file does nothing.
    bool configure(FileType fileType, const QString &path, const QString &refId);

    /// Re-resolves every colour of the current kind for the application's look, or for `appearance`.
    void refreshAppearance();
    void refreshAppearance(Appearance appearance);

    /// The document layout for `size`. Lines are centred in a column; the chip sits at the bottom-left corner. A
    /// placeholder lower than the line block places the first line above its top edge: nothing is clipped.
    Geometry layout(const QSizeF &size) const;

    /// Paints into `bounds` (nothing without a kind).
    void paint(QPainter &painter, const QRectF &bounds) const;

    /// The white photo glyph, rasterised once per process at twice its size and shared by every placeholder.
    static const QImage &cachedPhotoGlyph();

    /// Alike in everything they paint.
    friend bool operator==(const TypePlaceholderLayer &, const TypePlaceholderLayer &) = default;

private:
    void rebuild(FileType fileType, const QString &path);

    std::optional<Kind> m_kind;
    std::optional<DesignTokens::Colors::ChipStyle> m_chipStyle;
    Appearance m_appearance = Appearance::Light;
};

} // namespace zelvo
