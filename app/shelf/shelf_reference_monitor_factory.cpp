/*
 * Puts a ShelfReferenceMonitor behind the monitoring interface. The factory moves the database and
 * the callback through the adapter into the monitor, and refresh() and stop() return the monitor's
 * own futures.
 */
#include "app/shelf/shelf_reference_monitor_factory.h"

#include "kit/shelf/shelf_reference_monitor.h"

namespace zelvo {

namespace {

class ShelfMonitorAdapter final : public ShelfReferenceMonitoring
{
public:
    ShelfMonitorAdapter(std::shared_ptr<DatabaseQueue> db, std::function<void()> onRefresh)
        : m_monitor(std::move(db), std::move(onRefresh))
    {
    }

    QFuture<void> refresh() override { return m_monitor.refresh(); }
    QFuture<void> stop() override { return m_monitor.stop(); }

private:
    // Held by value: it is destroyed with the adapter, when the owner drops the returned pointer.
    ShelfReferenceMonitor m_monitor;
};

} // namespace

std::unique_ptr<ShelfReferenceMonitoring> makeShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db,
                                                                    std::function<void()> onRefresh)
{
    return std::make_unique<ShelfMonitorAdapter>(std::move(db), std::move(onRefresh));
}

} // namespace zelvo
