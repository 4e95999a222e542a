#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace zelvo {

/// The canvas translation (`x`, `y`, in view points) and zoom (`scale`). A canvas point (px, py) shows at view point
/// (x + scale·px, y + scale·py). The value never clamps; the canvas view clamps the scale when it applies one.
struct CanvasViewport
{
    double x = 0;
    double y = 0;
    double scale = 1;

    /// {"scale", "x", "y"}. Throws `std::invalid_argument` for a NaN or infinite field.
    nlohmann::json toJson() const;
    /// Needs all three keys, each a number; other keys are ignored. Throws `JsonDecodingError`.
    static CanvasViewport fromJson(const nlohmann::json &json);

    /// The text stored in the space's "canvas_viewport" column. Throws `std::invalid_argument` like `toJson`.
    QString toStoredJson() const;
    /// Throws `JsonDecodingError` for text that does not parse or does not decode.
    static CanvasViewport fromStoredJson(const QString &text);

    friend bool operator==(const CanvasViewport &, const CanvasViewport &) = default;
};

/// How a viewport reaches the canvas view.
enum class ViewportSource {
    /// Applied and reported to the view's delegate, as after the user's own panning and zooming.
    Manual,
    /// Applied silently: the stored viewport put back as a space opens.
    Restore,
};

} // namespace zelvo
