#pragma once

#include <memory>
#include <string>

class QThreadPool;

namespace zelvo {

/// Has the kernel write a file to disk while it is being written, so that the sync that ends the writing finds most
/// of it there already: every few milliseconds a thread of the given pool starts the writing of what the file holds,
/// up to a stretch short of its end (a page being written out would make the next write into it wait for the disk
/// where the device needs its pages stable). Only the moment the bytes reach the disk moves: whoever needs them there
/// still syncs the file. A writeback that cannot start is only a speed lost.
///
/// Made and destroyed on one thread; the destructor stops the writeback and returns once the pool's thread is done
/// with the file.
class FileWriteback
{
public:
    /// Through a descriptor of its own for the file at `path`, closed when the writeback stops. Closing a descriptor
    /// drops every POSIX lock the process holds on that file: only for a file this process locks through no other
    /// descriptor (a write-ahead log, whose locks SQLite keeps on the database and its shared memory).
    static std::unique_ptr<FileWriteback> ofPath(QThreadPool &pool, const std::string &path);
    /// Through `fd`, which the caller keeps open until this is destroyed.
    static std::unique_ptr<FileWriteback> ofDescriptor(QThreadPool &pool, int fd);

    ~FileWriteback();

    FileWriteback(const FileWriteback &) = delete;
    FileWriteback &operator=(const FileWriteback &) = delete;

    struct State;

private:
    explicit FileWriteback(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace zelvo
