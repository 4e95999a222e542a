/*
 * Reads a file's creation and modification dates on a thread pool and delivers them through a
 * future, provided the file now at the recorded path still matches the identity stored in the
 * record. A failed stat or a mismatch gives an empty optional, not an exception.
 */
#include "kit/database/file_info_timestamps.h"

#include "kit/base/named_pools.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/file_stat.h"
#include "kit/database/volume_identity.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace zelvo {

namespace {

std::optional<FileInfoTimestamps> readFromDisk(const FileRefRecord &record)
{
    FileStat stat;
    try {
        stat = FileStat::at(record.currentPath);
    } catch (const FileStatError &) {
        return std::nullopt;
    }
    if (record.inode && *record.inode != stat.inode)
        return std::nullopt;
    // A stored volume UUID decides alone: with a match, a differing `deviceID` is ignored. The
    // device number counts only when the record has no UUID.
    if (record.volumeUUID) {
        const std::optional<QString> volume = VolumeIdentity::uuid(record.currentPath);
        if (!volume || *volume != *record.volumeUUID)
            return std::nullopt;
    } else if (record.deviceID && *record.deviceID != stat.deviceID) {
        return std::nullopt;
    }
    return FileInfoTimestamps{stat.creationDate, stat.modificationDate()};
}

} // namespace

QFuture<std::optional<FileInfoTimestamps>> FileInfoTimestamps::read(const FileRefRecord &record)
{
    // `QPromise` cannot be copied; sharing it keeps the lambda copyable and the promise alive
    // after this call returns.
    auto promise = std::make_shared<QPromise<std::optional<FileInfoTimestamps>>>();
    QFuture<std::optional<FileInfoTimestamps>> future = promise->future();
    promise->start();
    if (record.status == FileRefRecord::Status::Missing || record.status == FileRefRecord::Status::Trashed) {
        promise->addResult(std::nullopt);
        promise->finish();
        return future;
    }
    NamedPools::start(NamedPools::userInitiated(), 
        [promise, record]() {
            // Cancelled while queued: the future finishes holding no result, not even an empty
            // optional, and the disk is left alone.
            if (promise->isCanceled()) {
                promise->finish();
                return;
            }
            promise->addResult(readFromDisk(record));
            promise->finish();
        },
        /*priority=*/-1);
    return future;
}

} // namespace zelvo
