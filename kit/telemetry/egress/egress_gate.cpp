/*
 * One mutex guards a single optional generation, so an opening, a closing and the compare-and-run
 * in `admit` cannot interleave.
 */
#include "kit/telemetry/egress/egress_gate.h"

namespace zelvo {

EgressGate &EgressGate::shared()
{
    static EgressGate gate;
    return gate;
}

void EgressGate::open(qint64 generation)
{
    std::lock_guard lock(m_mutex);
    m_openGeneration = generation;
}

void EgressGate::close()
{
    std::lock_guard lock(m_mutex);
    m_openGeneration.reset();
}

std::optional<qint64> EgressGate::openGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_openGeneration;
}

bool EgressGate::admit(std::optional<qint64> generation, const std::function<void()> &admit)
{
    Q_ASSERT(admit);
    std::lock_guard lock(m_mutex);
    if (!generation || !m_openGeneration || *generation != *m_openGeneration)
        return false;
    // Runs with the non-recursive mutex held, so the callback must not call into this gate again,
    // or it would deadlock.
    admit();
    return true;
}

} // namespace zelvo
