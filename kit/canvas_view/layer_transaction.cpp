/*
 * Keeps a stack of open scopes and works out which animation settings apply to a write.
 * Constructing a scope pushes its state and destroying it pops it, so scopes must close in reverse
 * order. The state is shared and can outlive its scope: it counts pending animations and runs the
 * completion once the scope has ended and the count is zero.
 */
#include "kit/canvas_view/layer_transaction.h"

#include <QCoreApplication>
#include <QThread>

#include <vector>

namespace zelvo {

namespace {

std::vector<std::shared_ptr<LayerTransactionState>> &stack()
{
    static std::vector<std::shared_ptr<LayerTransactionState>> open;
    return open;
}

void assertGuiThread()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

LayerTransaction::LayerTransaction() : m_state(std::make_shared<LayerTransactionState>())
{
    assertGuiThread();
    stack().push_back(m_state);
}

LayerTransaction::~LayerTransaction()
{
    // Popped before `end()`, because the completion may run right there and must not see this
    // scope as open.
    auto &open = stack();
    Q_ASSERT(!open.empty() && open.back() == m_state);
    open.pop_back();
    m_state->end();
}

void LayerTransaction::setDisableActions(bool disable)
{
    m_state->disableActions = disable;
}

void LayerTransaction::setDuration(double seconds)
{
    Q_ASSERT(seconds >= 0);
    m_state->duration = seconds;
}

void LayerTransaction::setTiming(const TimingCurve &curve)
{
    m_state->timing = curve;
}

void LayerTransaction::setCompletion(std::function<void()> completion)
{
    m_state->completion = std::move(completion);
}

std::optional<LayerTransaction::Implicit> LayerTransaction::implicitAnimation()
{
    std::optional<bool> disabled;
    std::optional<double> duration;
    std::optional<TimingCurve> timing;
    const auto &open = stack();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        // The innermost value that is set wins, even when it is false: an inner scope with actions
        // explicitly enabled overrides an outer one that disables them.
        if (!disabled)
            disabled = (*it)->disableActions;
        if (!duration)
            duration = (*it)->duration;
        if (!timing)
            timing = (*it)->timing;
    }
    if (disabled.value_or(false) || duration.value_or(0) <= 0)
        return std::nullopt;
    return Implicit{*duration, timing.value_or(TimingCurve::linear())};
}

std::vector<std::shared_ptr<LayerTransactionState>> LayerTransaction::openStates()
{
    return stack();
}

void LayerTransactionState::animationEnded()
{
    Q_ASSERT(m_pending > 0);
    --m_pending;
    fireIfDone();
}

void LayerTransactionState::end()
{
    m_ended = true;
    fireIfDone();
}

void LayerTransactionState::fireIfDone()
{
    if (!m_ended || m_pending > 0 || m_fired)
        return;
    // Marked before the callback runs, so re-entry cannot run it twice.
    m_fired = true;
    if (completion) {
        auto run = std::move(completion);
        run();
    }
}

} // namespace zelvo
