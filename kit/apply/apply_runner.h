#pragma once

#include "kit/apply/apply_engine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace zelvo {

/// Runs one engine operation at a time on its worker thread, so the GUI thread never waits on disk work. The thread
/// is the runner's own, started with its first operation and kept for the ones after it. Lives on the GUI thread;
/// every signal is delivered there.
class ApplyRunner final : public QObject
{
    Q_OBJECT

public:
    using Operation = std::function<ApplyEngine::ExecutionReport(ApplyEngine &)>;

    explicit ApplyRunner(std::shared_ptr<ApplyEngine> engine, QObject *parent = nullptr);
    /// An idle worker thread ends with the runner; one still running an operation ends once it is done.
    ~ApplyRunner() override;

    /// Starts the operation on the worker thread and returns at once; false (and nothing started) while another
    /// operation runs.
    bool start(Operation operation);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    /// After each item's row is written.
    void itemFinished(const zelvo::ApplyEngine::ItemProgress &progress);
    /// The operation ended: with its report, or with the text of the error that stopped it (`report` absent).
    void finished(const std::optional<zelvo::ApplyEngine::ExecutionReport> &report, const QString &errorText);

private:
    /// The worker thread and the object on it to which operations are queued; made at the first start.
    void startWorker();

    std::shared_ptr<ApplyEngine> m_engine;
    QThread *m_worker = nullptr;
    QObject *m_workerContext = nullptr;
    bool m_running = false;
};

} // namespace zelvo
