#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

namespace zelvo {

/// Keeps the analytics client's traffic in the process unless consent is in force, and then lets through only the
/// traffic of the client started for the current consent period: the gate is open at one generation at a time, or
/// closed. Only the usage-telemetry controller opens and closes it; nothing about it is stored, and it starts closed.
class EgressGate final
{
public:
    EgressGate() = default;
    EgressGate(const EgressGate &) = delete;
    EgressGate &operator=(const EgressGate &) = delete;

    /// The one gate of the process, closed at first use.
    static EgressGate &shared();

    /// Opens the gate at `generation`; requests of any other generation are refused from now on.
    void open(qint64 generation);
    /// Closes the gate: every request is refused until the next opening.
    void close();
    /// The generation at which the gate is open, none while closed.
    std::optional<qint64> openGeneration() const;

    /// Runs `admit` while holding the gate's mutex when `generation` is the one the gate is open at, so that a
    /// closing either comes first and refuses, or comes after the request has been started. Answers whether it ran.
    bool admit(std::optional<qint64> generation, const std::function<void()> &admit);

private:
    mutable std::mutex m_mutex;
    std::optional<qint64> m_openGeneration;
};

} // namespace zelvo
