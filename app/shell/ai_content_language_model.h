#pragma once

#include "kit/base/canonical_language.h"
#include "kit/database/file_ref_record.h"
#include "kit/understanding/ai_content_language_store.h"
#include "kit/understanding/understanding_batch_callbacks.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace zelvo {

class Clock;
class DatabaseQueue;
class ModelProvider;

/// The AI content language of the application's database, and the regeneration of the AI content that a change
/// clears: the status and failures of the re-understanding queue, the preview of a change, the guarded change
/// itself, and the job that understands the queued files again, one after another, with pause, continue, progress
/// and a final notice.
///
/// Lives on the GUI thread. Every store access runs on a worker of its own (one at a time, in order), so each
/// operation finishes after a later turn; operations never throw and report a failure through `message`. Views read
/// the fields and follow `changed`.
class AIContentLanguageModel final : public QObject
{
    Q_OBJECT
public:
    using Status = AIContentLanguageStore::Status;
    using PendingFailure = AIContentLanguageStore::PendingFailure;
    using ProviderSource = std::function<std::shared_ptr<ModelProvider>()>;

    /// A change waiting for the user's confirmation; a new identity for every preview, so every preview shows a
    /// fresh sheet.
    struct Preview
    {
        QUuid id;
        CanonicalLanguage language = CanonicalLanguage::ZhHans;
        /// The status read just before the preview: what the change expects to find.
        Status status;
        /// Files whose AI content the change would clear, as counted for the preview.
        qint64 count = 0;

        friend bool operator==(const Preview &, const Preview &) = default;
    };

    /// One queued file for the understanding service, in the mode that handles only queued files.
    struct FileStep
    {
        std::shared_ptr<DatabaseQueue> db;
        /// The file's current record: readable at its current path when the step was made.
        FileRefRecord file;
        CanonicalLanguage language = CanonicalLanguage::ZhHans;
        std::shared_ptr<ModelProvider> textProvider;
        /// None when no vision model is configured.
        std::shared_ptr<ModelProvider> visionProvider;
        UnderstandingBatchCallbacks callbacks;
        /// Stopped when the user pauses: the service abandons the file in progress (it stays queued).
        std::stop_token cancelled;
    };
    /// Understands one queued file again, forced; true when an analysis with a purpose came back. Writing the
    /// analysis, and leaving the file queued with its reason when it fails, is the service's.
    using UnderstandFile = std::function<QCoro::Task<bool>(FileStep)>;

    struct Services
    {
        /// Asked on the model's worker each time a job starts (it may read the keychain); the default is the provider
        /// selection of the model settings.
        ProviderSource textProvider;
        ProviderSource visionProvider;
        /// The understanding service for one file.
        UnderstandFile understandFile;
        /// Whether other AI work of this database forbids a change now; the default asks the open spaces.
        std::function<bool(const DatabaseQueue *)> coordinatorBlocker;
        /// Whether a command bar forbids a change now; the default asks the live command bars.
        std::function<bool()> commandBarBlocker;
        /// Rebuilds the canvases of the open spaces over this database; the default asks the open spaces.
        std::function<void(const DatabaseQueue *)> refreshSpaces;
        /// Spaces refresh at most once a second during a run, measured on this clock (the system's by default).
        std::shared_ptr<Clock> clock;
        /// The language shown while no language is stored; the interface language's by default.
        std::function<CanonicalLanguage()> interfaceLanguage;
    };

    /// Spaces refresh at most this often while a run writes new content.
    static constexpr qint64 refreshIntervalMs = 1000;

    AIContentLanguageModel(std::shared_ptr<DatabaseQueue> db, Services services, QObject *parent = nullptr);
    ~AIContentLanguageModel() override;

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }
    /// None before the first successful read and after a failed one.
    const std::optional<Status> &status() const { return m_status; }
    bool isRunning() const { return m_isRunning; }
    bool isPausing() const { return m_isPausing; }
    const std::optional<QString> &message() const { return m_message; }
    const std::vector<PendingFailure> &failures() const { return m_failures; }
    const std::optional<Preview> &preview() const { return m_preview; }
    /// A status is known and no job runs: choosing, confirming and continuing are allowed.
    bool canEdit() const { return m_status.has_value() && !m_isRunning; }
    /// The stored language, or the interface language's while none is stored.
    CanonicalLanguage displayedLanguage() const;

    /// Prunes the queue of gone files and reads the status and the failures again.
    QCoro::Task<void> reload();
    /// Prepares a preview of a change to `language`; nothing when it is the displayed one.
    QCoro::Task<void> select(CanonicalLanguage language);
    /// Commits the previewed change and starts the regeneration.
    QCoro::Task<void> confirm();
    /// Starts (or continues) the regeneration of the queued files.
    QCoro::Task<void> resume();
    /// Asks the running job to stop after the file in progress.
    void pause();
    /// Drops the preview without changing anything.
    void dismissPreview();

Q_SIGNALS:
    /// An observed value (status, running, pausing, message, failures, preview) changed.
    void changed();

private:
    struct Job;

    QCoro::Task<void> resumeJob();
    static QCoro::Task<void> runJob(QPointer<AIContentLanguageModel> self, std::shared_ptr<Job> job);
    static QCoro::Task<void> regenerateFiles(QPointer<AIContentLanguageModel> self, std::shared_ptr<Job> job);
    static QCoro::Task<void> finishJob(QPointer<AIContentLanguageModel> self, std::shared_ptr<Job> job);
    UnderstandingBatchCallbacks jobCallbacks(const QString &generation);
    /// Rebuilds the open spaces when a second has passed since the last rebuild of this job.
    void refreshSpacesThrottled(Job &job);

    void setStatus(std::optional<Status> status);
    void setRunning(bool running, bool pausing);
    void setMessage(std::optional<QString> message);
    void setFailures(std::vector<PendingFailure> failures);
    void setPreview(std::optional<Preview> preview);

    std::shared_ptr<DatabaseQueue> m_db;
    AIContentLanguageStore m_store;
    Services m_services;
    std::optional<Status> m_status;
    bool m_isRunning = false;
    bool m_isPausing = false;
    std::optional<QString> m_message;
    std::vector<PendingFailure> m_failures;
    std::optional<Preview> m_preview;
    /// Stops the running job; none while no job runs.
    std::shared_ptr<std::stop_source> m_task;
    /// A choice, confirmation or continue is being worked out (its store reads are in flight).
    bool m_acting = false;
};

} // namespace zelvo
