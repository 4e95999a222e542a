#pragma once

#include "kit/base/canonical_language.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/database/file_type.h"
#include "kit/database/source.h"
#include "kit/understanding/file_analysis.h"
#include "kit/understanding/understanding_batch_callbacks.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class Database;
class DatabaseQueue;
class FileContentExtractor;
class ModelProvider;
class ModelRequest;
class UnderstandingActivityCenter;

/// One file to understand.
struct FileUnderstandingInput
{
    QString fileRefId;
    /// Where the file is read (a local file URL).
    QUrl url;
    /// Decides extraction and the image road.
    FileType type = FileType::Other;

    friend bool operator==(const FileUnderstandingInput &, const FileUnderstandingInput &) = default;
};

/// What one file ended with, as returned to the caller of a batch.
struct UnderstandingResult
{
    QString fileRefId;
    std::optional<QString> summary;
    std::optional<QString> extracted;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    QStringList entities;

    friend bool operator==(const UnderstandingResult &, const UnderstandingResult &) = default;
};

/// Turns files into stored understanding: the text of a document or the text recognised in an image, an image's
/// description by the vision model, and the text model's analysis (summary, purpose, topic, entities), written to the
/// file's row of "understanding" under guards against stale work.
///
/// The service holds configuration only; copies share it. A batch handles its files one after another. Batches run
/// off the GUI thread: `run` (called on the GUI thread) takes a batch to the understanding pool, where `understand`
/// runs on an event loop of its own; activity counts and `progress` reach the GUI thread by queued calls.
class UnderstandingService final
{
public:
    /// Asked before each file and before each model call, on the batch's thread; an answer of no stops the batch.
    using ShouldContinue = decltype(UnderstandingBatchCallbacks::shouldContinue);
    /// Told, on the batch's thread, the provider failure that stops the whole batch.
    using BatchLevelStop = decltype(UnderstandingBatchCallbacks::onBatchLevelStop);
    /// Called, on the batch's thread, after each file whose analysis succeeded and was stored.
    using Understood = decltype(UnderstandingBatchCallbacks::onUnderstood);
    /// (index, count, name): the files handled before this one, the batch's size, the file's name. Runs on the GUI
    /// thread.
    using Progress = std::function<void(int index, int count, const QString &name)>;

    struct Configuration
    {
        std::shared_ptr<DatabaseQueue> db;
        /// Text of a file by its type; required.
        std::shared_ptr<const FileContentExtractor> extractor;
        /// The text model; none: no analysis is made.
        std::shared_ptr<ModelProvider> provider;
        /// The vision model; none: images get no description.
        std::shared_ptr<ModelProvider> visionProvider;
        /// The language AI content is written in.
        CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
        /// Handle only files queued for re-analysis after a language change.
        bool pendingLanguageUpdatesOnly = false;
        /// Always yes when empty.
        ShouldContinue shouldContinue;
        BatchLevelStop onBatchLevelStop;
        Understood onUnderstood;

        /// Takes the three callbacks of an owner (the coordinator, the content-language model).
        void setCallbacks(const UnderstandingBatchCallbacks &callbacks)
        {
            shouldContinue = callbacks.shouldContinue;
            onBatchLevelStop = callbacks.onBatchLevelStop;
            onUnderstood = callbacks.onUnderstood;
        }
    };

    /// Reads the current content-language generation once (one read access, so it blocks on the database: make the
    /// service off the GUI thread, or through `create`). When that read fails the generation is absent and every
    /// batch of this service stops before its first file.
    explicit UnderstandingService(Configuration configuration);
    /// Makes the service on the understanding pool; the task completes on the calling thread.
    static QCoro::Task<UnderstandingService> create(Configuration configuration);

    /// The centre where per-file activity is counted; `UnderstandingActivityCenter::shared()` while none is set (or
    /// once the one set is gone).
    void setActivityCenter(UnderstandingActivityCenter *center);

    const std::optional<QString> &languageGeneration() const;
    CanonicalLanguage languageAnchor() const;
    bool pendingLanguageUpdatesOnly() const;

    /// One batch, on the calling thread's event loop (never the GUI thread's: providers need a worker's loop and the
    /// steps block on the database and the file reader). Never throws. Returns the results of the files stored or
    /// kept, in input order; skipped files, files refused at the write and files not reached when the batch stopped
    /// have none. `stop` counts as the task's cancellation.
    QCoro::Task<QList<UnderstandingResult>> understand(QList<FileUnderstandingInput> inputs, bool force,
                                                       Progress progress, std::stop_token stop = {}) const;
    /// The same batch, started from the GUI thread: it runs `understand` on the understanding pool and completes on
    /// the calling thread after the last `progress` call has been delivered.
    QCoro::Task<QList<UnderstandingResult>> run(QList<FileUnderstandingInput> inputs, bool force, Progress progress,
                                                std::stop_token stop = {}) const;

    // The user's own fields. Each is one write transaction (blocking: call off the GUI thread) that creates the row
    // with stage "note" when there is none and writes only its own columns. A failed write is logged and answered
    // with false, so the caller can keep the text and tell the user instead of showing it as saved.
    bool setNote(const QString &refId, const std::optional<QString> &note) const;
    /// An empty list is stored as no value.
    bool setTags(const QString &refId, const QStringList &tags) const;
    bool setSummary(const QString &refId, const std::optional<QString> &summary, Source source) const;

    /// Reads a model reply leniently: the JSON object from the first "{" to the last "}"; none when there is none.
    static std::optional<FileAnalysis> parseAnalysis(const QString &reply);
    /// The stored detail of a provider failure: its Chinese message, capped at 300 Unicode scalars.
    static QString persistedErrorDetail(const std::exception &error);

    /// A compact JSON array of texts; "[]" for an empty list, never absent.
    static QString encodeEntities(const QStringList &entities);
    /// The texts of a stored JSON array; empty when absent, not JSON, not an array or holding a non-text.
    static QStringList decodeEntities(const std::optional<QString> &text);
    /// "mtime" of the file reference inside an open database access; none without a row or for NULL.
    static std::optional<qint64> mtime(Database &db, const QString &refId);

    /// The system text of the image description (before the output-language block).
    static QString imageDescriptionPrompt();
    /// The system text of the analysis (before the output-language block).
    static QString analysisPrompt();
    /// The user text of the analysis: name, type and at most 1,000 characters of the extracted text.
    static QString analysisUserText(const QString &name, FileType type, const std::optional<QString> &extracted);

    // Stored error texts.
    static QString imageReadFailedText();
    static QString emptyVisionDescriptionText();
    static QString visionFailedPrefix();
    static QString emptyUnderstandingText();
    static QString invalidUnderstandingJSONText();
    static QString understandingFailedPrefix();

    /// A description or its error text: exactly one is present.
    struct ImageDescription
    {
        std::optional<QString> desc;
        std::optional<QString> error;
    };

    /// The vision call for one image; none tells the batch to stop (cancelled, or a failure of the whole service
    /// that `onBatchLevelStop` has been told).
    QCoro::Task<std::optional<ImageDescription>> describeImage(QUrl url, std::shared_ptr<ModelProvider> provider,
                                                               std::stop_token stop = {}) const;
    /// The text analysis of one file; none tells the batch to stop, as for `describeImage`.
    QCoro::Task<std::optional<FileAnalysis>> analyze(QString name, FileType type, std::optional<QString> extracted,
                                                     std::stop_token stop = {}) const;

    /// The pipeline's guarded write, inside the caller's open write transaction; throws on refusal (stale
    /// generation, file no longer queued, anchor mismatch, file changed since `analyzedMtime` was read) or database
    /// error, so that the transaction rolls back.
    void writeUnderstanding(Database &db, const QString &refId, const std::optional<QString> &extracted,
                            const FileAnalysis &analysis, const std::optional<QString> &errorNote,
                            std::optional<qint64> analyzedMtime, bool requiresPendingUpdate) const;

private:
    struct State;

    /// The reply of one model call, or the stored text of its failure: exactly one is present.
    struct ModelCallOutcome
    {
        std::optional<QString> reply;
        std::optional<QString> failure;
    };

    /// One model call; none tells the batch to stop (cancelled, or a failure of the whole service that
    /// `onBatchLevelStop` has been told). A failure's text starts with `prefix`.
    QCoro::Task<std::optional<ModelCallOutcome>> callModel(std::shared_ptr<ModelProvider> provider,
                                                           ModelRequest request, QString prefix,
                                                           std::stop_token stop) const;
    QCoro::Task<std::optional<QString>> failureText(const std::exception_ptr &failure, const QString &prefix,
                                                    std::stop_token stop) const;
    QCoro::Task<bool> askToContinue() const;
    std::optional<qint64> currentMtime(const QString &refId) const;

    std::shared_ptr<State> m;
};

} // namespace zelvo
