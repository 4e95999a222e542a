/*
 * Turns what another application offers in a drop into a batch of paths that can be referenced.
 * MIME data is first sorted into local paths and in-memory contents such as images and links;
 * materialize then passes the paths through ExternalFileImport::prepare, writes the contents into
 * a new folder, and last waits for promised files. Promise senders may report from other threads,
 * so PromiseDelivery gathers their reports under one mutex and settles on a single outcome. The
 * delivery's folder is only a staging place: its files are copied again before it is removed.
 */
#include "kit/import/external_drop_input.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdlib>

namespace zelvo {
namespace {

const QString dropUriListType = QStringLiteral("text/uri-list");
const QString dropPngType = QStringLiteral("image/png");
const QString dropTiffType = QStringLiteral("image/tiff");

QString dropNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool dropLooksLikePng(const QByteArray &data)
{
    // The length is given explicitly and only these eight leading bytes are compared, so shorter
    // or empty data, as for a missing MIME format, does not match.
    return data.startsWith(QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8));
}

bool dropLooksLikeTiff(const QByteArray &data)
{
    // TIFF starts with II or MM depending on its byte order. Both marks contain a zero byte, so
    // the length 4 must be explicit: measured as a C string, the second would shrink to MM and
    // match far too much.
    return data.startsWith(QByteArray::fromRawData("II*\0", 4)) || data.startsWith(QByteArray::fromRawData("MM\0*", 4));
}

/// The entries of a URI list (RFC 2483): one per line, comments and empty lines left out.
QStringList dropUriEntries(const QByteArray &list)
{
    QStringList entries;
    for (const QByteArray &line : list.split('\n')) {
        // Splitting at the line feed leaves the carriage return of a CRLF list on each line;
        // trimming removes it, and a line holding nothing else then counts as empty.
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            entries.append(QString::fromUtf8(entry));
    }
    return entries;
}

QString dropResolved(const QString &path)
{
    return normalizePath(QDir::cleanPath(path), false);
}

} // namespace

// PromiseDelivery ---------------------------------------------------------------------------------------------------

PromiseDelivery::PromiseDelivery(QString directory, QString root)
    : m_directory(std::move(directory)), m_root(std::move(root))
{
}

// Callbacks hold a strong reference while they report, so this cannot run in the middle of
// receive; it may, however, run on a sender's thread if that reference is the last.
PromiseDelivery::~PromiseDelivery()
{
    ApplyEngine::discardExternalImportDirectory(m_directory, m_root);
}

void PromiseDelivery::receive(const QString &path, std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    if (m_done) {
        // Too late: nobody will reference it.
        ApplyEngine::discardShelfImport(path, m_directory);
        return;
    }
    if (error) {
        // A later error replaces an earlier one, and the delivery still waits for the remaining
        // reports before it fails.
        m_failure = error;
    } else {
        const QString resolved = dropResolved(path);
        const QString folder = dropResolved(m_directory);
        // The slash keeps siblings out: for the folder /r/ab, /r/ab/x.png is accepted but
        // /r/abc/x.png is not. Both sides go through dropResolved first, so they are compared in
        // the same form.
        if (resolved == folder || resolved.startsWith(folder + QLatin1Char('/')))
            m_urls.append(resolved);
        else
            m_failure = std::make_exception_ptr(
                ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, path));
    }
    // Errors count as reports too. Otherwise one failed file would leave the total short, and the
    // waiter would sit until its timeout instead of getting the error.
    ++m_received;
    finishIfReadyLocked();
}

void PromiseDelivery::expect(int count)
{
    std::lock_guard lock(m_mutex);
    m_expected = count;
    // With nothing due, zero received already meets the count, so the call below finishes at once;
    // the failure must be set before it, or the delivery would succeed with an empty list.
    if (count == 0)
        m_failure = std::make_exception_ptr(ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem));
    finishIfReadyLocked();
}

void PromiseDelivery::finish(std::exception_ptr failure)
{
    std::lock_guard lock(m_mutex);
    // Without a failure of its own, the call falls back on one a sender has already reported, so
    // an early finish does not hide it.
    finishLocked(failure ? failure : m_failure);
}

bool PromiseDelivery::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

void PromiseDelivery::finishIfReadyLocked()
{
    // Until expect has set the number, reports are only counted. A sender that answers immediately
    // therefore cannot finish the delivery while others are still to be asked.
    if (m_done || !m_expected || m_received < *m_expected)
        return;
    finishLocked(m_failure);
}

// The caller must hold m_mutex, which is not recursive. The first outcome stands: later calls
// change nothing, so a result once handed to a waiter stays the same.
void PromiseDelivery::finishLocked(std::exception_ptr failure)
{
    if (m_done)
        return;
    m_done = true;
    m_result = failure;
    m_finished.notify_all();
}

QStringList PromiseDelivery::value(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and a delivery that finished before the wait began. On
    // timeout the lock is held again, so the failure is recorded before another report can slip
    // in, and files arriving afterwards are discarded by receive.
    if (!m_finished.wait_for(lock, timeout, [this] { return m_done; }))
        finishLocked(std::make_exception_ptr(ExternalImportFileError(m_directory, ETIMEDOUT)));
    // One failure outweighs all files received: with two of three delivered and one error, the
    // caller gets the error and no partial list.
    if (m_result)
        std::rethrow_exception(m_result);
    return m_urls;
}

// ExternalDropInput -------------------------------------------------------------------------------------------------

QStringList ExternalDropInput::registeredTypes()
{
    return {dropUriListType, dropPngType, dropTiffType};
}

// Checks only which formats are offered, not their contents, so fromMimeData can still throw for
// data accepted here.
bool ExternalDropInput::canRead(const QMimeData &data)
{
    for (const QString &type : registeredTypes()) {
        if (data.hasFormat(type))
            return true;
    }
    return false;
}

ExternalDropInput ExternalDropInput::fromUrls(const QStringList &paths)
{
    ExternalDropInput input;
    input.urls = paths;
    return input;
}

QByteArray ExternalDropInput::weblocContents(const QString &link)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict>\n\t<key>URL</key>\n\t<string>")
        + link.toHtmlEscaped().toUtf8() + QByteArrayLiteral("</string>\n</dict>\n</plist>\n");
}

ExternalDropInput ExternalDropInput::fromMimeData(const QMimeData &data)
{
    ExternalDropInput input;
    // An offered URI list decides the drop even when image data is present too. If the list holds
    // only comments, the image is not tried and the check at the end throws.
    if (data.hasFormat(dropUriListType)) {
        for (const QString &entry : dropUriEntries(data.data(dropUriListType))) {
            const QUrl url(entry, QUrl::StrictMode);
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
                input.urls.append(url.toLocalFile());
                continue;
            }
            const QString scheme = url.scheme().toLower();
            // A file URL without a path also ends up here and is refused by its scheme, as are
            // links such as mailto or ftp.
            if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                || url.host().isEmpty())
                throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, entry);
            // The encoded URL may still contain an ampersand between query parameters;
            // weblocContents escapes it so that the XML stays well formed. The new UUID keeps
            // several links of one drop from sharing a name in their common folder.
            input.dataFiles.emplace_back(weblocContents(url.toString(QUrl::FullyEncoded)),
                                         QStringLiteral("Link-") + dropNewUuid() + QStringLiteral(".webloc"));
        }
    } else if (const QByteArray png = data.data(dropPngType); dropLooksLikePng(png)) {
        input.dataFiles.emplace_back(png, QStringLiteral("Image-") + dropNewUuid() + QStringLiteral(".png"));
    } else if (const QByteArray tiff = data.data(dropTiffType); dropLooksLikeTiff(tiff)) {
        input.dataFiles.emplace_back(tiff, QStringLiteral("Image-") + dropNewUuid() + QStringLiteral(".tiff"));
    } else {
        throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem);
    }
    if (input.urls.isEmpty() && input.dataFiles.empty() && input.promises.empty())
        throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem);
    return input;
}

bool ExternalDropInput::needsPersistence(const ExternalFileImportPolicy &policy) const
{
    if (!dataFiles.empty() || !promises.empty())
        return true;
    for (const QString &path : urls) {
        if (policy.requiresCopy(path))
            return true;
    }
    return false;
}

ExternalDropInput ExternalDropInput::requestingPromises(const QString &destination,
                                                       const ExternalFileImportPolicy &policy) const
{
    if (promises.empty() || delivery)
        return *this;
    // Checked before the folder is made and any sender is asked, so a refusal leaves nothing to
    // clean up.
    if (policy.requiresCopy(destination))
        throw ExternalImportFailure(ExternalImportFailure::Case::TemporaryDestination, destination);
    ExternalDropInput requested = *this;
    requested.delivery =
        std::make_shared<PromiseDelivery>(ApplyEngine::createShelfImportDirectory(destination), destination);
    int expected = 0;
    for (const std::shared_ptr<FilePromiseReceiver> &receiver : promises) {
        // The senders hold the delivery weakly: one that writes long after the drop keeps nothing alive.
        std::weak_ptr<PromiseDelivery> weak = requested.delivery;
        // If a sender throws here, the local copy holding the new delivery is destroyed, and its
        // destructor discards the folder.
        receiver->receive(requested.delivery->directory(), [weak](const QString &path, std::exception_ptr error) {
            if (const std::shared_ptr<PromiseDelivery> strong = weak.lock())
                strong->receive(path, error);
        });
        // Counts files, not senders: one promising three files and another promising two make five
        // reports due.
        expected += int(receiver->fileNames().size());
    }
    // Must follow the loop, since senders may report while it still runs; only now is the total
    // complete.
    requested.delivery->expect(expected);
    return requested;
}

ExternalFileImport::Batch ExternalDropInput::materialize(const QString &destination,
                                                         const ExternalFileImportPolicy &policy,
                                                         const ApplyEngine::ImportCancellation &cancelled,
                                                         const std::shared_ptr<FileSystem> &files) const
{
    const ExternalDropInput input = requestingPromises(destination, policy);
    // Discards the staging folder explicitly, because other copies of the input may share the
    // delivery and delay its destructor.
    const auto dropDelivery = [&] {
        if (input.delivery)
            ApplyEngine::discardExternalImportDirectory(input.delivery->directory(), destination);
    };
    ExternalFileImport::Batch batch;
    try {
        // On failure prepare removes the folders it made itself, so this handler has only the
        // delivery's folder left to discard.
        batch = ExternalFileImport::prepare(input.urls, destination, policy, false, cancelled, files);
    } catch (...) {
        dropDelivery();
        throw;
    }
    try {
        if (!input.dataFiles.empty()) {
            if (policy.requiresCopy(destination))
                throw ExternalImportFailure(ExternalImportFailure::Case::TemporaryDestination, destination);
            const QString directory = ApplyEngine::createShelfImportDirectory(destination, files);
            // Recorded before the first write, so that a failure while writing discards the folder
            // along with whatever it already contains.
            batch.directories.append(directory);
            for (const auto &[data, name] : input.dataFiles)
                batch.urls.append(ApplyEngine::writeShelfImport(data, name, directory, files));
        }
        if (input.delivery) {
            const QStringList delivered = input.delivery->value(input.promiseTimeout);
            // Copying is forced because the policy might let these files stay, and their paths
            // would then point into the staging folder that is about to go.
            const ExternalFileImport::Batch promised =
                ExternalFileImport::prepare(delivered, destination, policy, true, cancelled, files);
            // Their origins would point into the delivery's folder, which goes now.
            batch.urls += promised.urls;
            batch.directories += promised.directories;
        }
    } catch (...) {
        // Without a database every folder is removed unchecked. The batch has not been returned
        // yet, so no caller can have stored references to its copies.
        batch.discard(nullptr, destination);
        dropDelivery();
        throw;
    }
    dropDelivery();
    return batch;
}

} // namespace zelvo
