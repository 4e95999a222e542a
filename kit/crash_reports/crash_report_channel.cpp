/*
 * Turns crash payloads into envelope files in a pending folder and posts them to an endpoint,
 * deleting each file once the server answers with a 2xx status. The public methods only queue work
 * to a Worker on a private thread, which alone touches the in-flight set and the network manager,
 * so no locks are needed. A received payload is wrapped, saved, counted against the limit and then
 * uploaded; startupSweep sends what earlier attempts left behind. Both paths meet in upload() and
 * answered(), and the sharing setting is asked again before each request. Completions run on the
 * worker's thread.
 */
#include "kit/crash_reports/crash_report_channel.h"

#include "kit/base/clock.h"
#include "kit/base/log.h"
#include "kit/crash_reports/crash_report_envelope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <utility>

namespace zelvo {

namespace {

constexpr int crashChannelUploadTimeoutMs = 15000;

// An error that comes from the HTTP status alone is not a transport error: such answers log "none".
bool crashChannelTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    // The two ranges are Qt's codes for 4xx and 5xx answers. A 404 arrives as ContentNotFoundError
    // and gives false; a refused connection lies outside both and gives true.
    const bool fromStatus = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return !fromStatus;
}

} // namespace

/// The channel's state, confined to the channel's thread.
class CrashReportChannel::Worker final : public QObject
{
public:
    explicit Worker(Options options, QString pendingDirectory)
        : m_options(std::move(options)), m_pendingDirectory(std::move(pendingDirectory))
    {
    }

    void handleReceive(const QByteArray &payload, const std::function<void(Outcome)> &completion);
    void handleSweep(const std::function<void()> &completion);

private:
    // Without a callback, sharing counts as off. The callback runs on the worker's thread, so it
    // must be callable from there.
    bool sharingEnabled() const { return m_options.isSharingEnabled && m_options.isSharingEnabled(); }
    QStringList pendingFiles() const;
    std::optional<QString> persist(const QByteArray &envelope, const QDateTime &capturedAt);
    void trimPendingIfNeeded();
    void upload(const QString &file, const QByteArray &body, std::function<void(bool)> completion);
    void answered(QNetworkReply *reply, const QString &file, const std::function<void(bool)> &completion);
    QNetworkAccessManager &network();

    const Options m_options;
    const QString m_pendingDirectory;
    // Files with a request under way. upload() adds a path and answered() takes it out, which
    // keeps a sweep from sending a report that is already being sent.
    QSet<QString> m_inFlight;
    // Made on first use, so that it belongs to this thread.
    QNetworkAccessManager *m_network = nullptr;
};

QStringList CrashReportChannel::Worker::pendingFiles() const
{
    QDir dir(m_pendingDirectory);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !name.endsWith(QLatin1String(".json")); }),
                names.end());
    // Plain character order: the names begin with the fixed-width capture time, so this is oldest first.
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QString &name : std::as_const(names))
        files << dir.filePath(name);
    return files;
}

std::optional<QString> CrashReportChannel::Worker::persist(const QByteArray &envelope, const QDateTime &capturedAt)
{
    if (!QDir().mkpath(m_pendingDirectory)) {
        qCInfo(lcCrashReport) << "crash report persist failed:" << "the pending folder cannot be made";
        return std::nullopt;
    }
    // The random UUID keeps two reports captured at the same moment from getting the same name.
    const QString name = CrashReportEnvelope::pendingFileName(
        capturedAt, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString file = QDir(m_pendingDirectory).filePath(name);
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or interrupted
    // write leaves no partial report under the final name for a sweep to pick up.
    if (!out.open(QIODevice::WriteOnly) || out.write(envelope) != envelope.size() || !out.commit()) {
        // The description says what failed, not where: the folder's path stays out of the log.
        qCInfo(lcCrashReport) << "crash report persist failed:"
                              << QString(out.errorString()).replace(m_options.directory, QStringLiteral("<data>"));
        return std::nullopt;
    }
    return file;
}

void CrashReportChannel::Worker::trimPendingIfNeeded()
{
    const QStringList files = pendingFiles();
    // With 12 files and a limit of 10 the excess is 2, and the two oldest go. A negative limit
    // counts as 0 and empties the folder; at or below the limit the excess is not positive and the
    // loop does nothing.
    const qsizetype excess = files.size() - std::max(0, m_options.maxPendingCount);
    for (qsizetype index = 0; index < excess; ++index)
        QFile::remove(files[index]);
}

void CrashReportChannel::Worker::handleReceive(const QByteArray &payload,
                                               const std::function<void(Outcome)> &completion)
{
    const auto finish = [&completion](Outcome outcome) {
        if (completion)
            completion(std::move(outcome));
    };
    // Sharing is checked before the payload is even examined, so nothing reaches the disk while it
    // is off.
    if (!sharingEnabled())
        return finish({Outcome::Kind::DiscardedSharingDisabled, {}, false});
    const std::optional<QByteArray> crash = CrashReportEnvelope::crashPayload(payload);
    if (!crash)
        return finish({Outcome::Kind::DiscardedNotCrash, {}, false});
    const QDateTime capturedAt = m_options.clock->now();
    const std::optional<QByteArray> envelope = CrashReportEnvelope::make(
        *crash, m_options.identity, capturedAt, m_options.arch, m_options.osVersion);
    if (!envelope)
        return finish({Outcome::Kind::FailedToPersist, {}, false});
    // The limit applies to the finished envelope, not the payload, and handleSweep holds files to
    // the same limit.
    if (envelope->size() > m_options.maxEnvelopeBytes) {
        qCInfo(lcCrashReport).noquote()
            << QStringLiteral("crash report envelope discarded: %1 bytes > limit").arg(envelope->size());
        return finish({Outcome::Kind::DiscardedTooLarge, {}, false});
    }
    const std::optional<QString> file = persist(*envelope, capturedAt);
    if (!file)
        return finish({Outcome::Kind::FailedToPersist, {}, false});
    trimPendingIfNeeded();
    // The trim may have removed the file just saved, for instance with a limit of 0. It then still
    // counts as persisted but is not uploaded.
    if (!QFileInfo::exists(*file))
        return finish({Outcome::Kind::Persisted, *file, false});
    // The reply comes after this function has returned, so the lambda holds its own copies of the
    // completion and the path. A failed upload is still reported as Persisted, with the flag
    // false.
    upload(*file, *envelope, [completion, file = *file](bool uploaded) {
        if (completion)
            completion({Outcome::Kind::Persisted, file, uploaded});
    });
}

void CrashReportChannel::Worker::handleSweep(const std::function<void()> &completion)
{
    const QStringList files = pendingFiles();
    // With sharing off, the sweep deletes the waiting reports instead of keeping them for a time
    // when it is on again.
    if (!sharingEnabled()) {
        for (const QString &file : files)
            QFile::remove(file);
        if (completion)
            completion();
        return;
    }
    std::vector<std::pair<QString, QByteArray>> bodies;
    for (const QString &file : files) {
        QFile in(file);
        // Nothing larger than the cap was ever written; a larger file is not read whole.
        if (in.size() > m_options.maxEnvelopeBytes) {
            QFile::remove(file);
            continue;
        }
        // A file that cannot be opened now is left in place for a later sweep.
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // Reading one byte past the limit reveals a file that has grown since its size was
        // checked, without loading all of it.
        const QByteArray bytes = in.read(m_options.maxEnvelopeBytes + 1);
        in.close();
        // Only what this channel wrote is sent: anything else in the folder is dropped unsent.
        if (bytes.size() > m_options.maxEnvelopeBytes || !CrashReportEnvelope::isEnvelope(bytes)) {
            QFile::remove(file);
            continue;
        }
        bodies.emplace_back(file, bytes);
    }
    if (bodies.empty()) {
        if (completion)
            completion();
        return;
    }
    // The count is set to the full number before the first upload because upload() can call back
    // at once, when a file is in flight or sharing has been turned off. Counting up inside the
    // loop could reach zero early and run the completion more than once.
    auto remaining = std::make_shared<std::size_t>(bodies.size());
    for (const auto &[file, body] : bodies) {
        upload(file, body, [remaining, completion](bool) {
            if (--*remaining == 0 && completion)
                completion();
        });
    }
}

QNetworkAccessManager &CrashReportChannel::Worker::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setCookieJar(nullptr);
    }
    return *m_network;
}

void CrashReportChannel::Worker::upload(const QString &file, const QByteArray &body,
                                        std::function<void(bool)> completion)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The earlier request still owns the file and decides whether it is deleted, so this call only
    // reports that it sent nothing.
    if (m_inFlight.contains(file))
        return completion(false);
    // The setting may have changed since the report was saved or the sweep began; the file is then
    // deleted unsent.
    if (!sharingEnabled()) {
        QFile::remove(file);
        return completion(false);
    }
    m_inFlight.insert(file);
    QNetworkRequest request(m_options.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A stalled transfer is aborted after this time and still emits finished, so answered() clears
    // the in-flight entry and the file can be tried again.
    request.setTransferTimeout(crashChannelUploadTimeoutMs);
    QNetworkReply *reply = network().post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, this,
                     [this, reply, file, completion = std::move(completion)] { answered(reply, file, completion); });
}

void CrashReportChannel::Worker::answered(QNetworkReply *reply, const QString &file,
                                          const std::function<void(bool)> &completion)
{
    // The reply is emitting the signal that led here, so it must not be deleted directly;
    // deleteLater waits for the event loop.
    reply->deleteLater();
    m_inFlight.remove(file);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool transportError = crashChannelTransportError(reply->error());
    // Both conditions are needed: a connection that breaks after a 200 header is still a failure.
    // Without any answer the status is 0. Redirects, 4xx and 5xx also keep the file.
    if (!transportError && status >= 200 && status <= 299) {
        QFile::remove(file);
        return completion(true);
    }
    qCInfo(lcCrashReport).noquote() << QStringLiteral("crash report upload kept for retry: status=%1 error=%2")
                                           .arg(status)
                                           .arg(transportError ? reply->errorString() : QStringLiteral("none"));
    completion(false);
}

struct CrashReportChannel::Impl
{
    QString pendingDirectory;
    QThread thread;
    Worker *worker = nullptr;
};

CrashReportChannel::CrashReportChannel(Options options) : d(std::make_unique<Impl>())
{
    Q_ASSERT(!options.directory.isEmpty());
    // Defaults are filled in before the worker is made, because it keeps the options as a const
    // copy.
    if (!options.clock)
        options.clock = Clock::system();
    if (options.arch.isEmpty())
        options.arch = CrashReportEnvelope::currentArch();
    if (options.osVersion.isEmpty())
        options.osVersion = CrashReportEnvelope::currentOsVersion();
    d->pendingDirectory = QDir(options.directory).filePath(QStringLiteral("CrashReports/pending"));
    d->worker = new Worker(std::move(options), d->pendingDirectory);
    d->thread.setObjectName(QStringLiteral("ai.zelvo.crash-report-channel"));
    // The move comes before the thread starts and before any work is queued, so that queued calls
    // and deleteLater run on the worker's thread.
    d->worker->moveToThread(&d->thread);
    // The worker goes with the thread's last events, on its own thread.
    QObject::connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread.start(QThread::LowPriority);
}

CrashReportChannel::~CrashReportChannel()
{
    // quit() does not wait for running uploads, so their completions may never be called; their
    // files stay for the next sweep. wait() is required because destroying a running QThread
    // aborts the program.
    d->thread.quit();
    d->thread.wait();
}

QUrl CrashReportChannel::resolveEndpoint()
{
    return CrashReportEnvelope::resolveEndpoint();
}

void CrashReportChannel::receive(const QByteArray &payload, std::function<void(Outcome)> completion)
{
    // Always queued, so the caller never waits for disk or network. Calls are handled in the order
    // they were posted, though uploads may finish in another order.
    QMetaObject::invokeMethod(
        d->worker, [worker = d->worker, payload, completion = std::move(completion)] {
            worker->handleReceive(payload, completion);
        },
        Qt::QueuedConnection);
}

void CrashReportChannel::startupSweep(std::function<void()> completion)
{
    QMetaObject::invokeMethod(
        d->worker, [worker = d->worker, completion = std::move(completion)] { worker->handleSweep(completion); },
        Qt::QueuedConnection);
}

QString CrashReportChannel::pendingDirectory() const
{
    return d->pendingDirectory;
}

} // namespace zelvo
