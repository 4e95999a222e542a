#pragma once

#include "kit/database/file_info_timestamps.h"
#include "kit/database/file_ref_record.h"

#include <QFuture>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelvo {

/// What the file inspector wants dated: a file reference at a file-information revision of the space. Two requests
/// are equal when the revision and the reference's identity, path, status and modification time agree; the other
/// fields of the reference (size, metadata, …) do not ask for a new read.
struct InspectorFileInfoRequest
{
    FileRefRecord ref;
    qint64 revision = 0;

    friend bool operator==(const InspectorFileInfoRequest &a, const InspectorFileInfoRequest &b);
};

/// Loads the creation and modification dates of the inspected file off the GUI thread, so that an answer for an
/// older request never shows for a newer one. One model per file inspector; GUI thread only.
class InspectorFileInfoModel final : public QObject
{
    Q_OBJECT
public:
    struct Loading
    {
        friend bool operator==(const Loading &, const Loading &) = default;
    };
    /// Loading has ended; no timestamps means the dates were unreadable.
    struct Loaded
    {
        std::optional<FileInfoTimestamps> timestamps;
        friend bool operator==(const Loaded &, const Loaded &) = default;
    };
    using State = std::variant<Loading, Loaded>;
    using Read = std::function<QFuture<std::optional<FileInfoTimestamps>>(const FileRefRecord &)>;
    /// Set by the owner when the load's request is no longer wanted.
    using Cancellation = std::shared_ptr<const std::atomic<bool>>;

    /// Without `read`, the dates come from `FileInfoTimestamps::read`.
    explicit InspectorFileInfoModel(Read read = {}, QObject *parent = nullptr);
    ~InspectorFileInfoModel() override;

    /// The state of a request now; starts nothing. A missing or trashed file is loaded without dates at once.
    State state(const InspectorFileInfoRequest &request) const;
    /// Reads the dates for the request and records them, unless the load was cancelled or a later one started.
    QCoro::Task<void> load(InspectorFileInfoRequest request, Cancellation cancelled = {});

Q_SIGNALS:
    /// What `state` answers may have changed.
    void changed();

private:
    Read m_read;
    std::optional<InspectorFileInfoRequest> m_completedRequest;
    std::optional<FileInfoTimestamps> m_result;
    quint64 m_generation = 0;
};

} // namespace zelvo
