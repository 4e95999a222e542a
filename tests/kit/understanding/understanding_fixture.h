/*
 * Lets tests run the understanding service against a real in-memory database and real temporary
 * files, with only the model replaced. A test adds file references, scripts the model's answers,
 * builds a service from a configuration and runs a batch, then reads back the results, the stored
 * rows, the progress calls and the requests that were sent. The database is shared between the
 * test and the service, so a scripted step can change a row in the middle of an analysis. Activity
 * calls arrive through the event loop, so it has to be run once before the activity center is
 * checked.
 */
#pragma once

#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_activity_center.h"
#include "kit/understanding/understanding_service.h"
#include "tests/support/space_builder.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvo::test {

/// A provider that answers from a script, one step per call, and records what it was sent. Safe to call from the
/// batch's thread while the test reads it afterwards.
class ScriptedProvider final : public ModelProvider
{
public:
    // One of the two, reply or error, has to be set: an error is thrown first, and without one the
    // reply is dereferenced unchecked.
    struct Step
    {
        std::optional<QString> reply;
        std::optional<ModelProviderError> error;
        /// Runs before the answer (a test changes the database "while the model thinks").
        std::function<void()> during;
    };

    void reply(QString text, std::function<void()> during = {})
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back({std::move(text), std::nullopt, std::move(during)});
    }
    // The error is thrown out of the call that takes this step, and reaches whoever awaits the
    // task.
    void fail(ModelProviderError error)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back({std::nullopt, std::move(error), {}});
    }
    // Failed calls count too, because a request is recorded before its step is played.
    int callCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_requests.size());
    }
    // Returns a copy made under the lock, so the caller can go through it while further calls come
    // in.
    QList<ModelRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool isAvailable() const override { return true; }
    // Plays one step in a fixed order: record the request, report it as committed, run the step's
    // callback, then throw or answer. Whatever the callback changes is therefore in place before
    // the caller sees the answer.
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override
    {
        // A stop request does not cut a scripted call short.
        Q_UNUSED(stop);
        // The step is moved out of the queue so that the lock can be released before the callbacks
        // run. The mutex is not recursive, and a callback that used this provider would otherwise
        // deadlock.
        Step step;
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(request);
            if (!m_steps.empty()) {
                step = std::move(m_steps.front());
                m_steps.pop_front();
            } else {
                // With the script used up, the call still gets a well-formed answer, so a test
                // that does not care about the content needs no script.
                step.reply = QStringLiteral(R"({"summary":"s","purpose":"p","topic":"t","entities":[]})");
            }
        }
        // Calling an empty std::function throws, so both callbacks are checked first.
        if (onRequestCommitted)
            onRequestCommitted();
        if (step.during)
            step.during();
        if (step.error)
            throw *step.error;
        co_return *step.reply;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::deque<Step> m_steps;
    QList<ModelRequest> m_requests;
};

/// A migrated in-memory database, files in a temporary folder, and a batch runner that waits for the progress calls.
class UnderstandingFixture : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*db); }

    /// A file reference (and, unless `path` is given, a file with `contents`) of the given type.
    QString addRef(const QString &name, FileType type, std::optional<qint64> mtime = 1000,
                   const QByteArray &contents = "hello", const QString &status = QStringLiteral("ok"))
    {
        const QString id = newIdentifier();
        // The file is written in any case, since the service reads its content from disk.
        const QString path = dir.writeFile(name, contents);
        db->write([&](Database &database) {
            insertRef(database,
                      {.id = id, .path = path, .type = type, .status = refStatusNamed(status), .mtime = mtime});
        });
        // Remembered so that input() can describe the file without a query.
        m_paths.insert(id, path);
        m_types.insert(id, type);
        return id;
    }

    // Needs an id returned by addRef; for another id the lookups give an empty path and a default
    // type.
    FileUnderstandingInput input(const QString &refId) const
    {
        return {refId, QUrl::fromLocalFile(m_paths.value(refId)), m_types.value(refId)};
    }

    // Empty when no row is stored for the file, which is how tests see that nothing was written.
    std::optional<UnderstandingRecord> row(const QString &refId) const
    {
        return db->read([&](Database &database) { return UnderstandingRecord::fetchOne(database, refId); });
    }

    void execute(const QString &sql, const SqlArguments &arguments = {}) const
    {
        db->write([&](Database &database) { database.execute(sql, arguments); });
    }

    // A query without rows and a NULL value both give nullopt.
    std::optional<QString> scalarText(const QString &sql, const SqlArguments &arguments = {}) const
    {
        return db->read([&](Database &database) -> std::optional<QString> {
            const std::optional<SqlValue> value = database.fetchScalar(sql, arguments);
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        });
    }

    void queue(const QString &refId, const std::optional<QString> &reason = std::nullopt) const
    {
        execute(QStringLiteral("INSERT INTO ai_language_updates (file_ref_id, reason) VALUES (?, ?)"),
                {refId, SqlValue(reason)});
    }

    // Returned by value so that a test can set hooks and modes before it makes the service. The
    // vision provider stays null unless one is passed.
    UnderstandingService::Configuration configuration(std::shared_ptr<ModelProvider> provider,
                                                      std::shared_ptr<ModelProvider> vision = {}) const
    {
        UnderstandingService::Configuration made;
        made.db = db;
        made.extractor = std::make_shared<FileContentExtractor>();
        made.provider = std::move(provider);
        made.visionProvider = std::move(vision);
        return made;
    }

    UnderstandingService service(UnderstandingService::Configuration made)
    {
        UnderstandingService built(std::move(made));
        // The service gets a pointer to the fixture's center, so it must not be used after the
        // fixture is gone.
        built.setActivityCenter(&center);
        return built;
    }

    struct ProgressCall
    {
        int index;
        int count;
        QString name;
        // Lets a whole list of calls be compared with the expected one.
        friend bool operator==(const ProgressCall &, const ProgressCall &) = default;
    };

    /// Runs the batch from this (the GUI) thread and waits for it; the progress calls are recorded in `progress`.
    QList<UnderstandingResult> runBatch(const UnderstandingService &batchService, QList<FileUnderstandingInput> inputs,
                                        bool force = false)
    {
        return waitForTask(batchService.run(std::move(inputs), force, [this](int index, int count, const QString &name) {
            progress.append({index, count, name});
        }));
    }

    /// Lets the queued activity calls arrive.
    static void settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    TempDir dir;
    UnderstandingActivityCenter center;
    QList<ProgressCall> progress;

private:
    QHash<QString, QString> m_paths;
    QHash<QString, FileType> m_types;
};

inline void PrintTo(const UnderstandingResult &result, std::ostream *os)
{
    *os << "UnderstandingResult(" << result.fileRefId.toStdString() << ", purpose "
        << (result.purpose ? result.purpose->toStdString() : "<none>") << ")";
}

} // namespace zelvo::test
