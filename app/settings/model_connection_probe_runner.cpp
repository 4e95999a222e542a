#include "app/settings/model_connection_probe_runner.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/base/log.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

namespace zelvo {

/// What the runner and its probes share across the two threads.
struct ModelConnectionProbeRunnerShared
{
    /// Requested when the runner goes: every probe still running is cancelled.
    std::stop_source shutdown;
    /// The transfers' manager; made on, and only touched from, the runner's thread.
    QNetworkAccessManager *network = nullptr;
};

namespace {

QCoro::Task<void> probeRunnerSend(std::shared_ptr<ModelConnectionProbeRunnerShared> shared,
                                  ModelConnectionProbeRunner::Endpoint endpoint, ModelRequest request,
                                  std::stop_token callerStop, QPointer<ModelConnectionProbeRunner> owner,
                                  std::function<void(ModelConnectionProbeRunner::Outcome)> done)
{
    std::stop_source transferStop;
    const std::stop_callback fromCaller(callerStop, [&transferStop] { transferStop.request_stop(); });
    const std::stop_callback fromShutdown(shared->shutdown.get_token(),
                                          [&transferStop] { transferStop.request_stop(); });
    ModelConnectionProbeRunner::Outcome outcome;
    try {
        OpenAICompatibleProvider::Options options;
        options.transferTimeout = endpoint.transferTimeout;
        options.network = shared->network;
        OpenAICompatibleProvider provider(endpoint.baseURL, endpoint.apiKey, endpoint.model,
                                          endpoint.reasoningProfile, options);
        QCoro::Task<QString> call = provider.complete(std::move(request), {}, transferStop.get_token());
        QString reply = co_await std::move(call);
        outcome = std::move(reply);
    } catch (...) {
        // The failure is the probe's result; its text is shown to the user, so only the fact is logged here.
        qCInfo(lcModelProvider, "connection probe failed");
        outcome = std::current_exception();
    }
    if (callerStop.stop_requested() || shared->shutdown.stop_requested() || !owner)
        co_return;
    QMetaObject::invokeMethod(owner.data(), [owner, callerStop, done = std::move(done), outcome] {
        if (owner && !callerStop.stop_requested() && done)
            done(outcome);
    }, Qt::QueuedConnection);
}

} // namespace

ModelConnectionProbeRunner::ModelConnectionProbeRunner(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<ModelConnectionProbeRunnerShared>()), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("ModelConnectionProbes"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

ModelConnectionProbeRunner::~ModelConnectionProbeRunner()
{
    m_shared->shutdown.request_stop();
    // The stop callbacks queued aborts on the runner's thread; this waits until they have run, so that the probes
    // wind down before its loop ends.
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: the manager and any reply left are deleted from here.
    delete m_worker;
}

void ModelConnectionProbeRunner::send(Endpoint endpoint, ModelRequest request, std::stop_token stop,
                                      std::function<void(Outcome)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const std::shared_ptr<ModelConnectionProbeRunnerShared> shared = m_shared;
    const QPointer<ModelConnectionProbeRunner> owner(this);
    QObject *worker = m_worker;
    QMetaObject::invokeMethod(worker, [shared, worker, endpoint = std::move(endpoint), request = std::move(request),
                                       stop = std::move(stop), owner, done = std::move(done)]() mutable {
        if (!shared->network)
            shared->network = new QNetworkAccessManager(worker);
        QCoro::Task<void> probe = probeRunnerSend(shared, std::move(endpoint), std::move(request), std::move(stop),
                                                  owner, std::move(done));
        QCoro::connect(std::move(probe), worker, [] {});
    }, Qt::QueuedConnection);
}

} // namespace zelvo
