#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace zelvo {

/// A card's layer built ahead of time by the canvas view; the coordinator only hands it on.
class CardLayer;

/// Card id to its prepared layer.
using PreparedCardLayers = QHash<QString, std::shared_ptr<CardLayer>>;

} // namespace zelvo
