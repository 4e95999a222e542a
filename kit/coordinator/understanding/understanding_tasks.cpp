// The understanding controller's fields and the callbacks of the space's understanding batches.

#include "kit/coordinator/understanding/understanding_tasks.h"

#include "kit/coordinator/action_availability.h"
#include "kit/coordinator/core/edit_gate.h"

#include <QPointer>

namespace zelvo {

namespace {

constexpr bool understandingTasksFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
};

} // namespace

UnderstandingTasks::UnderstandingTasks(const EditGate &gate, QObject *parent) : QObject(parent), m_gate(gate)
{
    assertGuiThread();
}

UnderstandingTasks::~UnderstandingTasks() = default;

bool UnderstandingTasks::isObserved(Field field)
{
    return understandingTasksFieldObserved[int(field)];
}

QString UnderstandingTasks::fieldName(Field field)
{
    return fieldTableName(field);
}

void UnderstandingTasks::setRetrying(const QString &refId, bool retrying)
{
    StringSet ids = m_retryingUnderstandingRefIds;
    if (retrying)
        ids.insert(refId);
    else
        ids.remove(refId);
    setRetryingUnderstandingRefIds(std::move(ids));
}

UnderstandingBatchCallbacks UnderstandingTasks::batchCallbacks()
{
    assertGuiThread();
    // The pointer is only ever read on the GUI thread, inside the bodies handed to it.
    const QPointer<UnderstandingTasks> weak(this);
    UnderstandingBatchCallbacks callbacks;
    callbacks.shouldContinue = [weak]() -> QCoro::Task<bool> {
        QCoro::Task<bool> asking =
            runOnGuiThread<bool>([weak] { return weak && weak->m_gate.orderChangeAvailability().isAvailable(); });
        co_return co_await asking;
    };
    callbacks.onBatchLevelStop = [weak](ModelProviderError error) -> QCoro::Task<void> {
        QCoro::Task<void> storing = runOnGuiThread<void>([weak, error] {
            if (weak)
                weak->setUnderstandingBatchStopError(error);
        });
        co_await storing;
    };
    callbacks.onUnderstood = [weak]() -> QCoro::Task<void> {
        QCoro::Task<void> clearing = runOnGuiThread<void>([weak] {
            if (weak)
                weak->setUnderstandingBatchStopError(std::nullopt);
        });
        co_await clearing;
    };
    return callbacks;
}

} // namespace zelvo
