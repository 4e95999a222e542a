#include "kit/apply/apply_runner.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvo {

/// The progress of a run's items, and then its end, on their way to the GUI thread. The worker adds each item's and
/// asks the GUI thread to take them only when that thread is not asked already. Once asked, the GUI thread takes what
/// waits and, while it found any, looks again after the runner's interval, on a timer of its own; a look that finds
/// nothing new ends the ask, and the next item asks anew. So a run of quick items wakes the GUI thread about once per
/// interval, and the worker not at all, instead of both once per item, while a lone item is delivered at once. Every
/// item's progress is delivered, in order, before the run's end, even to a receiver that runs an event loop of its own
/// meanwhile: a delivery asked for inside another returns at once, and the outer one goes on with what came meanwhile.
struct ApplyRunner::ProgressMailbox
{
    struct End
    {
        std::optional<ApplyEngine::ExecutionReport> report;
        QString errorText;
    };

    explicit ProgressMailbox(int interval) : intervalMs(interval) {}

    const int intervalMs;
    std::mutex mutex;
    std::deque<ApplyEngine::ItemProgress> waiting;
    std::optional<End> end;
    /// The GUI thread is asked to take what waits, or will look again on its timer.
    bool asked = false;
    /// Whether the GUI thread is delivering; only it looks at this.
    bool delivering = false;

    /// Adds the item's progress; true when the GUI thread must be asked to take it.
    bool add(const ApplyEngine::ItemProgress &progress)
    {
        const std::lock_guard lock(mutex);
        waiting.push_back(progress);
        return !std::exchange(asked, true);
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

    /// After a delivery that ended with nothing waiting: whether the GUI thread looks again later (items came in
    /// this delivery, or since), or the ask ends here and the next item asks anew.
    bool looksAgain(bool tookAny)
    {
        const std::lock_guard lock(mutex);
        if (tookAny || !waiting.empty())
            return true;
        asked = false;
        return false;
    }
};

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

void ApplyRunner::setProgressInterval(int milliseconds)
{
    Q_ASSERT(milliseconds >= 0);
    m_progressIntervalMs = milliseconds;
}

void ApplyRunner::deliver(const QPointer<ApplyRunner> &self, const std::shared_ptr<ProgressMailbox> &mailbox)
{
    ProgressMailbox &box = *mailbox;
    if (box.delivering)
        return; // inside an earlier delivery's receiver, which takes this one when it returns
    box.delivering = true;
    const auto resetDelivering = qScopeGuard([&box] { box.delivering = false; });
    bool tookAny = false;
    while (self) {
        if (std::optional<ApplyEngine::ItemProgress> item = box.takeItem()) {
            tookAny = true;
            Q_EMIT self->itemFinished(*item);
            continue;
        }
        if (std::optional<ProgressMailbox::End> end = box.takeEnd()) {
            self->m_running = false;
            Q_EMIT self->finished(end->report, end->errorText);
            return; // nothing comes after the end
        }
        break;
    }
    // A runner gone meanwhile takes nothing more, and its timers went with it.
    if (self && box.looksAgain(tookAny))
        QTimer::singleShot(box.intervalMs, self.data(), [self, mailbox] { deliver(self, mailbox); });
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
        [self, engine, mailbox = std::make_shared<ProgressMailbox>(m_progressIntervalMs),
         operation = std::move(operation)]() {
            engine->setProgressHandler([self, mailbox](const ApplyEngine::ItemProgress &progress) {
                if (!mailbox->add(progress))
                    return; // the GUI thread is asked already and takes this one with the others
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [self, mailbox]() { deliver(self, mailbox); }, Qt::QueuedConnection);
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
                QCoreApplication::instance(), [self, mailbox]() { deliver(self, mailbox); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace zelvo
