#include "kit/apply/apply_runner.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvo {

namespace {

/// The progress of a run's items, and then its end, on their way to the GUI thread: the worker adds each item's,
/// and asks the GUI thread to take them only when it finds none waiting, so a run of quick items wakes that thread
/// once for many of them instead of once for each. Every item's progress is delivered, in order, before the run's end,
/// even to a receiver that runs an event loop of its own meanwhile: a delivery asked for inside another returns at
/// once, and the outer one goes on with what came meanwhile.
struct RunnerProgressMailbox
{
    struct End
    {
        std::optional<ApplyEngine::ExecutionReport> report;
        QString errorText;
    };

    std::mutex mutex;
    std::deque<ApplyEngine::ItemProgress> waiting;
    std::optional<End> end;
    /// Whether the GUI thread is delivering; only it looks at this.
    bool delivering = false;

    /// Adds the item's progress; true when the GUI thread must be asked to take it (nothing was waiting).
    bool add(const ApplyEngine::ItemProgress &progress)
    {
        const std::lock_guard lock(mutex);
        waiting.push_back(progress);
        return waiting.size() == 1;
    }

    /// Adds the run's end, after every item's progress.
    void finish(End ended)
    {
        const std::lock_guard lock(mutex);
        end = std::move(ended);
    }

    std::optional<ApplyEngine::ItemProgress> takeItem()
    {
        const std::lock_guard lock(mutex);
        if (waiting.empty())
            return std::nullopt;
        ApplyEngine::ItemProgress taken = std::move(waiting.front());
        waiting.pop_front();
        return taken;
    }

    /// The run's end, once every item's progress is taken; given out once.
    std::optional<End> takeEnd()
    {
        const std::lock_guard lock(mutex);
        if (!waiting.empty() || !end)
            return std::nullopt;
        return std::exchange(end, std::nullopt);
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
    // On the GUI thread: what waits in the mailbox, one at a time, the end last.
    const auto deliver = [](const QPointer<ApplyRunner> &self, RunnerProgressMailbox &mailbox) {
        if (mailbox.delivering)
            return; // inside an earlier delivery's receiver, which takes this one when it returns
        mailbox.delivering = true;
        const auto resetDelivering = qScopeGuard([&mailbox] { mailbox.delivering = false; });
        while (self) {
            if (std::optional<ApplyEngine::ItemProgress> item = mailbox.takeItem()) {
                Q_EMIT self->itemFinished(*item);
                continue;
            }
            if (std::optional<RunnerProgressMailbox::End> end = mailbox.takeEnd()) {
                self->m_running = false;
                Q_EMIT self->finished(end->report, end->errorText);
            }
            return;
        }
    };
    QMetaObject::invokeMethod(
        m_workerContext,
        [self, engine, deliver, operation = std::move(operation)]() {
            auto mailbox = std::make_shared<RunnerProgressMailbox>();
            engine->setProgressHandler([self, mailbox, deliver](const ApplyEngine::ItemProgress &progress) {
                if (!mailbox->add(progress))
                    return; // the GUI thread is asked already and takes this one with the others
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [self, mailbox, deliver]() { deliver(self, *mailbox); },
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
            mailbox->finish({report, errorText});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, mailbox, deliver]() { deliver(self, *mailbox); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace zelvo
