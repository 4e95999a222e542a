#pragma once

#include "kit/ai_providers/model_reasoning.h"
#include "kit/ai_providers/model_request.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <variant>

class QThread;

namespace zelvo {

struct ModelConnectionProbeRunnerShared;

/// Sends the AI tab's connection probes. The requests run on a thread of the runner's own with its own network
/// access, so that the GUI thread never waits on the network; each answer comes back as a queued call on the
/// thread that asked, and is dropped when the runner is gone by then. A stop request cancels the transfer.
class ModelConnectionProbeRunner final : public QObject
{
    Q_OBJECT
public:
    /// Where a probe goes.
    struct Endpoint
    {
        QString baseURL;
        QString apiKey;
        QString model;
        ModelReasoningProfile reasoningProfile = ModelReasoningProfile::Balanced;
        std::chrono::milliseconds transferTimeout{60'000};
    };
    /// The reply text, or the failure as thrown.
    using Outcome = std::variant<QString, std::exception_ptr>;

    explicit ModelConnectionProbeRunner(QObject *parent = nullptr);
    /// Stops what still runs and waits for the thread to end.
    ~ModelConnectionProbeRunner() override;

    /// Sends `request` to the endpoint once; `done` runs later on this object's thread, unless `stop` was
    /// requested first (a cancelled probe reports nothing).
    void send(Endpoint endpoint, ModelRequest request, std::stop_token stop, std::function<void(Outcome)> done);

private:
    std::shared_ptr<ModelConnectionProbeRunnerShared> m_shared;
    std::unique_ptr<QThread> m_thread;
    QObject *m_worker = nullptr;
};

} // namespace zelvo
