#include "kit/apply/apply_runner.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>

namespace zelvo {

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
            engine->setProgressHandler([self](const ApplyEngine::ItemProgress &progress) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, progress]() {
                        if (self)
                            Q_EMIT self->itemFinished(progress);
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
