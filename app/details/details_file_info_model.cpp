#include "app/details/details_file_info_model.h"

#include "kit/coordinator/core/later_turn.h"

#include <QPointer>

namespace zelvo {

bool operator==(const InspectorFileInfoRequest &a, const InspectorFileInfoRequest &b)
{
    return a.revision == b.revision && a.ref.id == b.ref.id && a.ref.currentPath == b.ref.currentPath
        && a.ref.status == b.ref.status && a.ref.mtime == b.ref.mtime && a.ref.inode == b.ref.inode
        && a.ref.deviceID == b.ref.deviceID && a.ref.volumeUUID == b.ref.volumeUUID;
}

InspectorFileInfoModel::InspectorFileInfoModel(Read read, QObject *parent)
    : QObject(parent)
    , m_read(read ? std::move(read) : Read(&FileInfoTimestamps::read))
{
}

InspectorFileInfoModel::~InspectorFileInfoModel() = default;

InspectorFileInfoModel::State InspectorFileInfoModel::state(const InspectorFileInfoRequest &request) const
{
    if (request.ref.status == FileRefRecord::Status::Missing || request.ref.status == FileRefRecord::Status::Trashed)
        return Loaded{};
    if (m_completedRequest && *m_completedRequest == request)
        return Loaded{m_result};
    return Loading{};
}

QCoro::Task<void> InspectorFileInfoModel::load(InspectorFileInfoRequest request, Cancellation cancelled)
{
    const quint64 ticket = ++m_generation;
    const bool hadAnswer = m_completedRequest.has_value();
    m_completedRequest.reset();
    m_result.reset();
    if (hadAnswer)
        Q_EMIT changed();

    // The model may go away while the disk is read; only the pointer is touched after the wait.
    const QPointer<InspectorFileInfoModel> self(this);
    const QFuture<std::optional<FileInfoTimestamps>> reading = m_read(request.ref);
    // Waited on as a plain future: a read cancelled before it ran finishes without a result, which is no answer. An
    // answer that is there already is taken from the event loop too: never inside this call, whose caller goes on
    // after it. Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    LaterTurn answered{QFuture<void>(reading)};
    co_await answered;
    if (!self || (cancelled && cancelled->load()) || self->m_generation != ticket)
        co_return;
    if (reading.isCanceled() || reading.resultCount() == 0)
        co_return;
    self->m_result = reading.result();
    self->m_completedRequest = std::move(request);
    Q_EMIT self->changed();
}

} // namespace zelvo
