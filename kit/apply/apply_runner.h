#pragma once

#include "kit/apply/apply_engine.h"

#include <QObject>
#include <QPointer>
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

    /// While items keep finishing, the GUI thread is asked for their progress once and then looks again this often
    /// (in milliseconds) until a look finds none new: a run of quick items costs neither it nor the worker a wake-up
    /// per item. The first item after a quiet spell is asked for at once. For the operations started afterwards.
    void setProgressInterval(int milliseconds);
    static constexpr int defaultProgressIntervalMs = 16;

Q_SIGNALS:
    /// After each item's row is written.
    void itemFinished(const zelvo::ApplyEngine::ItemProgress &progress);
    /// The operation ended: with its report, or with the text of the error that stopped it (`report` absent).
    void finished(const std::optional<zelvo::ApplyEngine::ExecutionReport> &report, const QString &errorText);

private:
    struct ProgressMailbox;
    /// On the GUI thread: delivers what waits in the mailbox, one at a time, the end last.
    static void deliver(const QPointer<ApplyRunner> &self, const std::shared_ptr<ProgressMailbox> &mailbox);
    /// The worker thread and the object on it to which operations are queued; made at the first start.
    void startWorker();

    std::shared_ptr<ApplyEngine> m_engine;
    QThread *m_worker = nullptr;
    QObject *m_workerContext = nullptr;
    bool m_running = false;
    int m_progressIntervalMs = defaultProgressIntervalMs;
};

} // namespace zelvo
