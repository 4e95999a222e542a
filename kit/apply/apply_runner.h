#pragma once

#include "kit/apply/apply_engine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

/// Runs one engine operation at a time on a worker thread, so the GUI thread never waits on disk work. Lives on the
/// GUI thread; every signal is delivered there.
class ApplyRunner final : public QObject
{
    Q_OBJECT

public:
    using Operation = std::function<ApplyEngine::ExecutionReport(ApplyEngine &)>;

    explicit ApplyRunner(std::shared_ptr<ApplyEngine> engine, QObject *parent = nullptr);
    ~ApplyRunner() override;

    /// Starts the operation on a worker thread and returns at once; false (and nothing started) while another
    /// operation runs.
    bool start(Operation operation);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    /// After each item's row is written.
    void itemFinished(const zelvo::ApplyEngine::ItemProgress &progress);
    /// The operation ended: with its report, or with the text of the error that stopped it (`report` absent).
    void finished(const std::optional<zelvo::ApplyEngine::ExecutionReport> &report, const QString &errorText);

private:
    std::shared_ptr<ApplyEngine> m_engine;
    bool m_running = false;
};

} // namespace zelvo
