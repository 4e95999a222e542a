/*
 * Converts the panel's saved place to and from a small JSON object and computes the number that
 * identifies a screen in it. Decoding is strict about the fields it reads: one bad field rejects
 * the whole anchor, so callers get either a complete place or none. The edge names and the screen
 * hash are part of the stored form, so changing either makes saved anchors unreadable or detaches
 * them from their screens.
 */
#include "app/shelf/shelf_panel_anchor.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvo {

QString ShelfPanelAnchor::edgeRawValue(Edge edge)
{
    return edge == Edge::Left ? QStringLiteral("left") : QStringLiteral("right");
}

std::optional<ShelfPanelAnchor::Edge> ShelfPanelAnchor::edgeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("left"))
        return Edge::Left;
    if (raw == QLatin1String("right"))
        return Edge::Right;
    return std::nullopt;
}

std::optional<QByteArray> ShelfPanelAnchor::encoded() const
{
    if (!std::isfinite(verticalFraction))
        return std::nullopt;
    // The ordered variant keeps the fields in the order they are inserted; the plain json type
    // would sort them by name.
    nlohmann::ordered_json object;
    object["edge"] = edgeRawValue(edge).toStdString();
    object["verticalFraction"] = verticalFraction;
    if (screenID)
        object["screenID"] = *screenID;
    const std::string text = object.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<ShelfPanelAnchor> ShelfPanelAnchor::decoded(const QByteArray &data)
{
    // The last argument turns exceptions off, so malformed input yields a discarded value, tested
    // next.
    const nlohmann::json object = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto edgeField = object.find("edge");
    const auto fractionField = object.find("verticalFraction");
    if (edgeField == object.end() || !edgeField->is_string() || fractionField == object.end()
        || !fractionField->is_number())
        return std::nullopt;
    const std::optional<Edge> edge = edgeFromRawValue(QString::fromStdString(edgeField->get<std::string>()));
    if (!edge)
        return std::nullopt;
    ShelfPanelAnchor anchor;
    anchor.edge = *edge;
    anchor.verticalFraction = fractionField->get<double>();
    if (const auto screenField = object.find("screenID"); screenField != object.end()) {
        // A null screen number is the same as none; anything else must be a whole number that fits 32 bits.
        if (!screenField->is_null()) {
            // The parser marks whole numbers without a minus sign as unsigned, so -1 and 2.0 are
            // rejected here. 4294967295 still fits, 4294967296 does not.
            if (!screenField->is_number_unsigned()
                || screenField->get<std::uint64_t>() > std::numeric_limits<quint32>::max())
                return std::nullopt;
            anchor.screenID = quint32(screenField->get<std::uint64_t>());
        }
    }
    return anchor;
}

namespace ShelfScreenIdentity {

quint32 screenID(const QString &name, const QString &serialNumber)
{
    // The two parts are separated by a NUL so that "ab"+"c" and "a"+"bc" differ.
    QByteArray bytes = name.toUtf8();
    bytes.append('\0');
    bytes.append(serialNumber.toUtf8());
    quint32 hash = 2166136261u;
    for (const char byte : std::as_const(bytes)) {
        // The cast to quint8 comes first because char may be signed: byte 0xE4 must enter as 0xE4,
        // not as 0xFFFFFFE4. The multiplication below wraps modulo 2^32 by design of the hash.
        hash ^= quint32(quint8(byte));
        hash *= 16777619u;
    }
    return hash;
}

} // namespace ShelfScreenIdentity

} // namespace zelvo
