#pragma once

#include "kit/base/clock.h"
#include "kit/canvas_model/basic_canvas_preparation_lot.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class CardLayer;

inline constexpr int canvasReleaseBatchSize = 128;
/// Work one release slice may do before the rest waits for a later turn: well under a 60 Hz frame, since freeing
/// a drawn card layer (its cached faces and thumbnail) costs far more than its count suggests.
inline constexpr qint64 canvasReleaseSliceBudgetMs = 4;
/// The pause before the first slice and between slices.
inline constexpr Clock::Duration canvasReleasePause{1};

/// Frees card layers nobody will use in slices on the GUI thread, so dropping a space of thousands of cards never
/// stalls a frame; returns at once. Only the release's own references go: a layer someone took up again meanwhile
/// (a view that adopted it) lives on untouched.
void releaseCardLayersInBatches(QHash<QString, std::shared_ptr<CardLayer>> layers);
/// The same over any owners: a pause, then slices of at most `canvasReleaseBatchSize` owners that end early once
/// they have taken `canvasReleaseSliceBudgetMs` on the release clock, a pause between slices. GUI thread.
void releaseInSlices(std::vector<std::shared_ptr<const void>> owners);
/// Owners handed to slice releases and not dropped yet, over all releases.
qsizetype pendingSlicedReleases();
/// The clock release slices are scheduled and timed on: the system clock unless set (tests set a manual one;
/// none goes back to the system clock).
void setSlicedReleaseClock(std::shared_ptr<Clock> clock);

/// The canvases of the spaces left last, so coming back reuses their card layers: the application's lot rules
/// (depth, only the newest keeps thumbnails, release later) over the view's own card layers, with the stamp the
/// caller chooses. GUI thread only.
class CanvasParkingLot final : public BasicCanvasPreparationLot<std::shared_ptr<CardLayer>, quint64>
{
public:
    using Parked = Entry;

    explicit CanvasParkingLot(int depth = 2);

    /// Whether the space's entry still holds its thumbnail images; false when it is not parked.
    bool retainsThumbnails(const QString &sessionId) const;

    /// Makes a layer forget its thumbnail and voids any answer still on its way.
    static void forgetThumbnail(CardLayer &layer);
};

} // namespace zelvo
