#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zelvo {

/// Where the shelf panel sits: the screen edge it hugs, the height of its centre as a fraction of the screen's
/// visible frame (0 the bottom, 1 the top) and the screen it was placed on.
struct ShelfPanelAnchor
{
    enum class Edge { Left, Right };

    Edge edge = Edge::Right;
    double verticalFraction = 0.5;
    /// The screen's number (`ShelfScreenIdentity::screenID`); none when the screen has none.
    std::optional<quint32> screenID;

    friend bool operator==(const ShelfPanelAnchor &, const ShelfPanelAnchor &) = default;

    /// "left" or "right".
    static QString edgeRawValue(Edge edge);
    static std::optional<Edge> edgeFromRawValue(const QString &raw);

    /// The stored form: one JSON object with "edge", "verticalFraction" and, when there is a screen number,
    /// "screenID", in that order. None when the fraction is not a finite number (JSON cannot hold it).
    std::optional<QByteArray> encoded() const;
    /// Reads the stored form: "edge" and "verticalFraction" are required, "screenID" may be missing. None for
    /// anything else (not JSON, not an object, a missing or mistyped field, a screen number outside 32 bits).
    static std::optional<ShelfPanelAnchor> decoded(const QByteArray &data);
};

/// The number by which a saved anchor names its screen: a 32-bit FNV-1a hash of the screen's name and serial number,
/// which stay the same across launches and reconnections (the position in the screen list does not).
namespace ShelfScreenIdentity {

quint32 screenID(const QString &name, const QString &serialNumber);

} // namespace ShelfScreenIdentity

} // namespace zelvo
