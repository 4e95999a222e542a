/*
 * Builds what a model-backed benchmark needs and lets the calling thread wait for it. A chat
 * server lives on its own thread and is reached only through blocking queued calls; a database is
 * filled with cards by plain SQL; a coordinator is then opened over it while the event loop turns.
 * The database has to be written first, because the settled check compares the snapshot with the
 * card ids collected during writing.
 */
#include "bench/bench_model_space.h"

#include "bench/bench_open_coordinator.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QUuid>


namespace zelvo::bench {

namespace {

QString benchModelSpaceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

ChatServerThread::ChatServerThread(Handler handler)
{
    m_thread.start();
    // The functor passed with the anchor as its context runs on the anchor's thread, so the move
    // has to come before the call for the server to be created there. Blocking until it has run
    // also means that the started flag and the address are set before the constructor returns, so
    // their getters need no lock.
    m_anchor.moveToThread(&m_thread);
    QMetaObject::invokeMethod(&m_anchor, [this, handler = std::move(handler)] {
        m_server = std::make_unique<test::FakeChatServer>();
        m_started = m_server->start();
        m_server->setHandler(handler);
        m_url = m_server->url();
    }, Qt::BlockingQueuedConnection);
}

ChatServerThread::~ChatServerThread()
{
    // The server is destroyed on the thread it was created on, while that thread's loop still
    // turns. Quitting the thread first would leave this blocking call waiting for a loop that no
    // longer runs.
    QMetaObject::invokeMethod(&m_anchor, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

int ChatServerThread::requestCount()
{
    int count = 0;
    // The list is read on the server's thread, so it cannot change during the read. Capturing the
    // local by reference works because the caller is blocked meanwhile; a call from the server's
    // own thread would deadlock.
    QMetaObject::invokeMethod(&m_anchor, [&] { count = int(m_server->requests().size()); },
                              Qt::BlockingQueuedConnection);
    return count;
}

std::shared_ptr<ModelProvider> chatProvider(const QString &url)
{
    return std::make_shared<OpenAICompatibleProvider>(url, QStringLiteral("sk-bench"), QStringLiteral("bench-model"),
                                                      ModelReasoningProfile::Balanced);
}

bool serveUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is asked once more, so that one met during the last turn before the limit
    // still counts as success.
    return done();
}

void serveUntilQuiet(int quietMs)
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    // A busy pool restarts the quiet clock, so work started by a delivered result extends the
    // wait. The total clock ends it after 30 seconds even if the pools stay busy.
    while (quiet.elapsed() < quietMs && total.elapsed() < 30'000) {
        if (!NamedPools::isIdle())
            quiet.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

LooseSpace writeLooseSpace(const QString &dbPath, int cards, const std::function<QString(int)> &pathOf)
{
    LooseSpace space;
    space.db = DatabaseQueue::open(dbPath);
    DatabaseManager::migrator().migrate(*space.db);
    SessionStore store(space.db);
    store.resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    space.sessionId = store.createSession(QStringLiteral("Bench"), {}, QDateTime::currentDateTimeUtc()).id;
    space.db->write([&](Database &database) {
        for (int i = 0; i < cards; ++i) {
            const QString refId = benchModelSpaceId(), cardId = benchModelSpaceId();
            const QString path = pathOf(i);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'doc', 'ok', 1.0)",
                             {refId, space.sessionId, path, path});
            // The grid has 100 cards to a row and integer division picks the row: card 250 lies at
            // x = 50 * 200 = 10000 and y = 2 * 250 = 500.
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y, z_order) VALUES (?, ?, ?, ?, ?, ?)",
                             {cardId, space.sessionId, refId, (i % 100) * 200.0, (i / 100) * 250.0, i});
            // Both lists grow together, so the same index in them names a card and its file.
            space.cardIds.append(cardId);
            space.refIds.append(refId);
        }
    });
    return space;
}

std::shared_ptr<SessionCoordinator> openSettled(const LooseSpace &space)
{
    std::shared_ptr<SessionCoordinator> coordinator = openCoordinator(space.db, space.sessionId);
    const SpaceParts parts(coordinator);
    serveUntil([&] { return parts.publisher().snapshot().cards.size() == space.cardIds.size(); });
    serveUntilQuiet();
    return coordinator;
}

} // namespace zelvo::bench
