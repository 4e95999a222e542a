#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace zelvo {

class CardLayer;

/// Frees card layers nobody will use in slices of `canvasReleaseBatchSize`, one slice per event-loop turn, so dropping a space of thousands of cards never stalls the GUI thread. Returns at once.
void releaseCardLayersInBatches(QHash<QString, std::shared_ptr<CardLayer>> layers);

inline constexpr int canvasReleaseBatchSize = 128;

} // namespace zelvo
