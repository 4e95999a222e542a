/*
 * Turns a failure reason's source text and its arguments into display text through one
 * process-wide function pointer that can be swapped at run time.
 */
#include "kit/database/startup_reason_text.h"

#include "kit/base/placeholder_fill.h"

#include <atomic>

namespace zelvo::DatabaseManager {

namespace {

std::atomic<StartupReasonLookup> &startupReasonLookupSlot()
{
    static std::atomic<StartupReasonLookup> slot{nullptr};
    return slot;
}

} // namespace

void installStartupReasonLookup(StartupReasonLookup lookup)
{
    startupReasonLookupSlot().store(lookup, std::memory_order_release);
}

QString startupReasonText(const char *sourceText, const QStringList &arguments)
{
    Q_ASSERT(sourceText);
    // The pointer is loaded once into a local, so a concurrent reset to null cannot slip between
    // check and call.
    if (const StartupReasonLookup lookup = startupReasonLookupSlot().load(std::memory_order_acquire))
        return lookup(sourceText, arguments);
    return fillPlaceholdersInOrder(QString::fromUtf8(sourceText), arguments);
}

} // namespace zelvo::DatabaseManager
