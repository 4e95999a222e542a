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

ApplyRunner::~ApplyRunner() = default;

bool ApplyRunner::start(Operation operation)
{
    if (m_running || !m_engine || !operation)
        return false;
    m_running = true;

    // The worker holds the engine, never this object: results come back through calls queued to the GUI thread
    // and guarded by a QPointer, so a runner destroyed meanwhile simply receives nothing.
    const QPointer<ApplyRunner> self(this);
    const std::shared_ptr<ApplyEngine> engine = m_engine;
    QThread *worker = QThread::create([self, engine, operation = std::move(operation)]() {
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
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

} // namespace zelvo
