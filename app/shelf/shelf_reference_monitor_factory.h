#pragma once

#include "app/shelf/shelf_panel_model.h"

#include <functional>
#include <memory>

namespace zelvo {

class DatabaseQueue;

/// The shelf's own reference monitor (watched folders, polling, own changes ignored) behind the panel model's
/// monitoring interface: what the application hands the model as `makeReferenceMonitor`.
std::unique_ptr<ShelfReferenceMonitoring> makeShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db,
                                                                    std::function<void()> onRefresh);

} // namespace zelvo
