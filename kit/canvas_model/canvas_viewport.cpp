/*
 * Converts a viewport to JSON and stored text and back; the text forms go through the JSON ones,
 * so both share the same field checks.
 */
#include "kit/canvas_model/canvas_viewport.h"

#include "kit/database/json_members.h"
#include "kit/database/stored_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace zelvo {

nlohmann::json CanvasViewport::toJson() const
{
    // nlohmann dumps NaN and infinity as null, which `fromJson` would later refuse as not a
    // number.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale))
        throw std::invalid_argument("a canvas viewport with a non-finite field cannot be encoded");
    return {{"x", x}, {"y", y}, {"scale", scale}};
}

CanvasViewport CanvasViewport::fromJson(const nlohmann::json &json)
{
    json_members::requireObject(json, "canvas viewport");
    CanvasViewport viewport;
    viewport.x = json_members::requiredNumber(json, "x");
    viewport.y = json_members::requiredNumber(json, "y");
    viewport.scale = json_members::requiredNumber(json, "scale");
    return viewport;
}

QString CanvasViewport::toStoredJson() const
{
    return dumpStoredJson(toJson());
}

CanvasViewport CanvasViewport::fromStoredJson(const QString &text)
{
    nlohmann::json json;
    try {
        json = parseStoredJson(text);
    } catch (const nlohmann::json::exception &error) {
        // Rethrown as the type `fromJson` throws, so callers catch one error for malformed text
        // and wrong fields alike.
        throw JsonDecodingError(QString::fromUtf8(error.what()));
    }
    return fromJson(json);
}

} // namespace zelvo
