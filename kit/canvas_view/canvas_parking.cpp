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

} // namespace zelvo
