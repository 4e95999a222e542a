#pragma once

#include "kit/telemetry/usage_event.h"

#include <memory>

namespace zelvo {

/// Where recorded usage events go. Called from any thread, outside the telemetry lock.
class UsageEventSink
{
public:
    virtual ~UsageEventSink() = default;
    virtual void record(const UsageEvent &event) = 0;
};

/// The process-wide entry point for usage events. Until a sink is installed every event is dropped.
namespace UsageTelemetry {

/// Replaces the installed sink (nullptr removes it). The previous sink is released after the swap.
void install(std::shared_ptr<UsageEventSink> sink);

/// Hands the event to the installed sink on the calling thread, outside the lock; drops it when there is none.
/// Never fails.
void record(const UsageEvent &event);

} // namespace UsageTelemetry

} // namespace zelvo
