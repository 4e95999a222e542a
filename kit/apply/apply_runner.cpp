#include "kit/apply/apply_runner.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <mutex>
#include <vector>

namespace zelvo {

namespace {

/// The progress of a run's items on its way to the GUI thread: the worker adds each item's, and asks the GUI thread
/// to take them only when it finds none waiting, so a run of quick items wakes that thread once for many of them
/// instead of once for each. Every item's progress is delivered, in order, before the run's end.
struct RunnerProgressMailbox
{
    std::mutex mutex;
    std::vector<ApplyEngine::ItemProgress> waiting;

    /// Adds the item's progress; true when the GUI thread must be asked to take it (nothing was waiting).
    bool add(const ApplyEngine::ItemProgress &progress)
    {
        const std::lock_guard lock(mutex);
        waiting.push_back(progress);
        return waiting.size() == 1;
    }

    std::vector<ApplyEngine::ItemProgress> take()
    {
        std::vector<ApplyEngine::ItemProgress> taken;
        const std::lock_guard lock(mutex);
        taken.swap(waiting);
        return taken;
    }
};

} // namespace

ApplyRunner::ApplyRunner(std::shared_ptr<ApplyEngine> engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
{
}

ApplyRunner::~ApplyRunner()
{
    if (!m_worker)
        return;
    // The thread ends once the operation it was given (if any) is done; it and its context are freed then. An idle
    // one is waited for, which is at once; a running one is left to end on its own, never waited for.
    if (!m_running) {
        m_worker->quit();
        m_worker->wait();
        delete m_workerContext;
        delete m_worker;
        return;
    }
    connect(m_worker, &QThread::finished, m_workerContext, &QObject::deleteLater);
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued behind the operation, which may not have started yet: a quit now would drop it.
    QMetaObject::invokeMethod(m_workerContext, [worker = m_worker] { worker->quit(); }, Qt::QueuedConnection);
}

void ApplyRunner::startWorker()
{
    m_worker = new QThread;
    m_worker->setObjectName(QStringLiteral("apply runner"));
    m_workerContext = new QObject;
    m_workerContext->moveToThread(m_worker);
    m_worker->start();
}

bool ApplyRunner::start(Operation operation)
{
    if (m_running || !m_engine || !operation)
        return false;
    m_running = true;
    if (!m_worker)
        startWorker();

    // The worker holds the engine, never this object: results come back through calls queued to the GUI thread
    // and guarded by a QPointer, so a runner destroyed meanwhile simply receives nothing.
    const QPointer<ApplyRunner> self(this);
    const std::shared_ptr<ApplyEngine> engine = m_engine;
    QMetaObject::invokeMethod(
        m_workerContext,
        [self, engine, operation = std::move(operation)]() {
            auto mailbox = std::make_shared<RunnerProgressMailbox>();
            engine->setProgressHandler([self, mailbox](const ApplyEngine::ItemProgress &progress) {
                if (!mailbox->add(progress))
                    return; // the GUI thread is asked already and takes this one with the others
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, mailbox]() {
                        for (const ApplyEngine::ItemProgress &taken : mailbox->take()) {
                            if (!self)
                                return;
                            Q_EMIT self->itemFinished(taken);
                        }
                    },
                    Qt::QueuedConnection);
            });
            std::optional<ApplyEngine::ExecutionReport> report;
            QString errorText;
            try {
                report = operation(*engine);
            } catch (const std::exception &error) {
                errorText = QString::fromUtf8(error.what());
            } catch (...) {
                logCaughtException(lcApply(), "ApplyRunner", QStringLiteral("a run stopped"));
                errorText = describeCaughtException();
            }
            engine->setProgressHandler({});
            // The application object lives on the GUI thread; `self` is looked at only there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, report, errorText]() {
                    if (!self)
                        return;
                    self->m_running = false;
                    Q_EMIT self->finished(report, errorText);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace zelvo
