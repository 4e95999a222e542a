// The understanding of files as the space offers it: metadata and error reads, and the user's note, tags and
// summary, each one transaction off the GUI thread.

#include "kit/coordinator/session_coordinator_part_host.h"

namespace zelvo {

QCoro::Task<std::optional<SessionCoordinator::UnderstandingMetadata>>
SessionCoordinator::understandingMetadata(QString refId) const
{
    assertGuiThread();
    QCoro::Task<FileUnderstandingRead> reading = m_fileNotes->read(std::move(refId));
    FileUnderstandingRead read = co_await reading;
    co_return std::move(read.metadata);
}

QCoro::Task<std::optional<QString>> SessionCoordinator::understandingError(QString refId) const
{
    assertGuiThread();
    QCoro::Task<FileUnderstandingRead> reading = m_fileNotes->read(std::move(refId));
    FileUnderstandingRead read = co_await reading;
    co_return std::move(read.error);
}

QCoro::Task<bool> SessionCoordinator::setNote(QString fileRefId, std::optional<QString> note) const
{
    assertGuiThread();
    return m_fileNotes->setNote(std::move(fileRefId), std::move(note));
}

QCoro::Task<bool> SessionCoordinator::setTags(QString fileRefId, QStringList tags) const
{
    assertGuiThread();
    return m_fileNotes->setTags(std::move(fileRefId), std::move(tags));
}

QCoro::Task<bool> SessionCoordinator::setFileSummary(QString fileRefId, std::optional<QString> summary) const
{
    assertGuiThread();
    return m_fileNotes->setSummary(std::move(fileRefId), std::move(summary));
}

UnderstandingBatchCallbacks SessionCoordinator::understandingBatchCallbacks()
{
    return m_understanding->batchCallbacks();
}

} // namespace zelvo
