#include "kit/telemetry/usage_telemetry.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <mutex>
#include <utility>

namespace zelvo::UsageTelemetry {

namespace {

struct State
{
    std::mutex mutex;
    std::shared_ptr<UsageEventSink> sink;
};

State &state()
{
    static State instance;
    return instance;
}

} // namespace

void install(std::shared_ptr<UsageEventSink> sink)
{
    std::shared_ptr<UsageEventSink> previous;
    {
        std::lock_guard lock(state().mutex);
        previous = std::exchange(state().sink, std::move(sink));
    }
    // `previous` goes away here, outside the lock, so that a sink's destructor may call back in.
}

void record(const UsageEvent &event)
{
    std::shared_ptr<UsageEventSink> sink;
    {
        std::lock_guard lock(state().mutex);
        sink = state().sink;
    }
    if (!sink)
        return;
    try {
        sink->record(event);
    } catch (...) {
        // Recording a usage event never fails its caller.
        logCaughtException(lcUsageTelemetry(), "UsageTelemetry", QStringLiteral("a usage event was not recorded"));
    }
}

} // namespace zelvo::UsageTelemetry
