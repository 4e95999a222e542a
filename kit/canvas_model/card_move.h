#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvo {

/// A card's new place (its top-left corner) and z value: what the canvas reports when cards are dropped, what the
/// coordinator plans with, and what the store writes.
struct CardMove
{
    QString cardId;
    double x = 0;
    double y = 0;
    qint64 zOrder = 0;
    friend bool operator==(const CardMove &, const CardMove &) = default;
};

} // namespace zelvo
