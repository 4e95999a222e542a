#include "kit/canvas_view/canvas_parking.h"

#include "kit/canvas_view/card_layer.h"

#include <QThread>
#include <QTimer>

#include <deque>

namespace zelvo {

namespace {

using Box = std::deque<std::shared_ptr<CardLayer>>;

void releaseNextSlice(std::shared_ptr<Box> box)
{
    for (int i = 0; i < canvasReleaseBatchSize && !box->empty(); ++i)
        box->pop_front();
    if (!box->empty())
        QTimer::singleShot(0, [box] { releaseNextSlice(box); });
}

} // namespace

void releaseCardLayersInBatches(QHash<QString, std::shared_ptr<CardLayer>> layers)
{
    if (layers.isEmpty())
        return;
    auto box = std::make_shared<Box>();
    for (auto &layer : layers)
        box->push_back(std::move(layer));
    layers.clear();
    QTimer::singleShot(0, [box] { releaseNextSlice(box); });
}

namespace {

using Owners = QHash<CardLayer *, std::shared_ptr<CardLayer>>;

BasicCanvasParkingLot<CardLayer, quint64>::Hooks lotHooks(const std::shared_ptr<Owners> &owners)
{
    BasicCanvasParkingLot<CardLayer, quint64>::Hooks hooks;
    hooks.forgetThumbnail = &CanvasParkingLot::forgetThumbnail;
    // The owners table outlives the lot's queued releases through this weak reference.
    hooks.release = [weakOwners = std::weak_ptr<Owners>(owners)](QHash<QString, CardLayer *> layers) {
        const std::shared_ptr<Owners> table = weakOwners.lock();
        if (!table)
            return;
        QHash<QString, std::shared_ptr<CardLayer>> owned;
        for (auto it = layers.constBegin(); it != layers.constEnd(); ++it)
            owned.insert(it.key(), table->take(it.value()));
        releaseCardLayersInBatches(std::move(owned));
    };
    return hooks;
}

} // namespace

CanvasParkingLot::CanvasParkingLot(int depth)
    : m_owners(std::make_shared<Owners>()), m_lot(depth, lotHooks(m_owners))
{
}

CanvasParkingLot::~CanvasParkingLot()
{
    // Whatever is still parked goes with the lot, in slices as ever.
    QHash<QString, std::shared_ptr<CardLayer>> rest;
    for (auto it = m_owners->constBegin(); it != m_owners->constEnd(); ++it)
        rest.insert(it.value()->cardId() + QString::number(quintptr(it.key())), it.value());
    m_owners->clear();
    releaseCardLayersInBatches(std::move(rest));
}

void CanvasParkingLot::park(const void *databaseId, const QString &sessionId, CanvasSnapshot snapshot,
                            std::optional<quint64> stamp, Layers layers)
{
    QHash<QString, CardLayer *> raw;
    for (auto it = layers.constBegin(); it != layers.constEnd(); ++it) {
        Q_ASSERT(it.value());
        m_owners->insert(it.value().get(), it.value());
        raw.insert(it.key(), it.value().get());
    }
    m_lot.park(databaseId, sessionId, std::move(snapshot), std::move(stamp), std::move(raw));
}

std::optional<CanvasParkingLot::Parked> CanvasParkingLot::take(const void *databaseId, const QString &sessionId)
{
    std::optional<BasicCanvasParkingLot<CardLayer, quint64>::Entry> entry = m_lot.take(databaseId, sessionId);
    if (!entry)
        return std::nullopt;
    Parked parked{std::move(entry->snapshot), entry->stamp, {}};
    for (auto it = entry->layers.constBegin(); it != entry->layers.constEnd(); ++it)
        parked.layers.insert(it.key(), m_owners->take(it.value()));
    return parked;
}

bool CanvasParkingLot::retainsThumbnails(const QString &sessionId) const
{
    for (const auto &entry : m_lot.entries()) {
        if (entry.sessionId == sessionId)
            return entry.retainsThumbnails;
    }
    return false;
}

void CanvasParkingLot::forgetThumbnail(CardLayer &layer)
{
    layer.clearStaleThumbnail();
    ++layer.thumbnailGeneration;
    layer.appliedThumbnailKey.reset();
}

} // namespace zelvo
