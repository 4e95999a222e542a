#pragma once

#include "kit/import/external_file_import.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace zelvo {

/// A sender that promises files and writes them later into a folder we name. No Linux desktop offers file promises
/// in a drop, so drops never carry one; the bookkeeping stays for senders that do.
class FilePromiseReceiver
{
public:
    virtual ~FilePromiseReceiver() = default;
    /// The names of the files this sender promises.
    virtual QStringList fileNames() const = 0;
    /// Asks the sender to write its files into `directory`; `delivered` is called once per file, with its path or
    /// with the error of that file, from any thread.
    virtual void receive(const QString &directory,
                         std::function<void(const QString &path, std::exception_ptr error)> delivered) = 0;
};

/// Collects what promise senders write and hands the list to one waiter. Thread-safe. Files that arrive after it
/// finished are deleted at once; its folder is removed when the last reference to it goes.
class PromiseDelivery
{
public:
    /// `directory` is an import folder made for this delivery directly inside `root`.
    PromiseDelivery(QString directory, QString root);
    ~PromiseDelivery();
    PromiseDelivery(const PromiseDelivery &) = delete;
    PromiseDelivery &operator=(const PromiseDelivery &) = delete;

    const QString &directory() const { return m_directory; }

    /// One sender's report: a file written (it must lie inside the folder) or its error.
    void receive(const QString &path, std::exception_ptr error);
    /// How many files are due once every request was issued; 0 fails the delivery at once.
    void expect(int count);
    /// Finishes with the given outcome (nothing for success with the files received), unless finished already.
    void finish(std::exception_ptr failure);
    /// Whether the delivery has its outcome.
    bool isFinished() const;

    /// Waits for the outcome, at most `timeout`: the delivered files in arrival order, or the failure (the last one
    /// reported); when time runs out the delivery fails with `ExternalImportFileError` (ETIMEDOUT).
    QStringList value(std::chrono::milliseconds timeout);

private:
    void finishIfReadyLocked();
    void finishLocked(std::exception_ptr failure);

    const QString m_directory;
    const QString m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::optional<int> m_expected;
    int m_received = 0;
    QStringList m_urls;
    std::exception_ptr m_failure;
    bool m_done = false;
    std::exception_ptr m_result;
};

/// What a drop from another application offers, captured on the GUI thread, and its conversion into files on disk
/// that a space or the shelf can reference.
///
/// On Linux a drop is read from its MIME data: each "text/uri-list" entry is one item (a file path, or an http or
/// https link, which becomes a ".webloc" file); without a URI list, PNG or TIFF data is one image item. The image is
/// judged by its header only, never decoded here.
struct ExternalDropInput
{
    /// Files offered by path, in drop order.
    QStringList urls;
    /// Contents to write as new files (images, links) with their names, in drop order.
    std::vector<std::pair<QByteArray, QString>> dataFiles;
    /// Senders that promise files.
    std::vector<std::shared_ptr<FilePromiseReceiver>> promises;
    /// Set once the promised files were requested; shared by every copy of the input.
    std::shared_ptr<PromiseDelivery> delivery;
    /// How long promised files may take to arrive.
    std::chrono::milliseconds promiseTimeout{std::chrono::seconds(60)};

    /// The MIME types that views accepting external drops register, in order.
    static QStringList registeredTypes();
    /// Whether the data offers any of `registeredTypes`.
    static bool canRead(const QMimeData &data);

    /// Files handed over by path.
    static ExternalDropInput fromUrls(const QStringList &paths);
    /// Reads a drop. One unusable item fails the whole drop with `ExternalImportFailure` (`UnsupportedItem`), as does
    /// a drop with nothing usable.
    static ExternalDropInput fromMimeData(const QMimeData &data);

    /// Whether anything must be written into the import folder: a data file, a promise, or a file that `policy`
    /// wants copied. When not, the import folder need not be resolved at all.
    bool needsPersistence(const ExternalFileImportPolicy &policy) const;

    /// Asks the promise senders to deliver into a new import folder below `destination` and returns a copy that
    /// carries the delivery; unchanged when there is nothing to request or it was requested already. Throws
    /// `ExternalImportFailure` (`TemporaryDestination`), `ExternalImportFileError`.
    ExternalDropInput requestingPromises(const QString &destination, const ExternalFileImportPolicy &policy) const;

    /// Produces the files: references to files that may stay and verified copies of the others, the data files
    /// written into one new import folder, then the promised files copied once more. After a failure nothing it made
    /// remains. Synchronous and possibly long: run it off the GUI thread.
    ExternalFileImport::Batch materialize(const QString &destination, const ExternalFileImportPolicy &policy,
                                          const ApplyEngine::ImportCancellation &cancelled = {},
                                          const std::shared_ptr<FileSystem> &files = {}) const;

    /// The ".webloc" contents of a link: an XML property list with the one key "URL".
    static QByteArray weblocContents(const QString &link);
};

} // namespace zelvo
