/*
 * Runs a CrashReportChannel against a local fake HTTP server and a temporary folder, and checks
 * which payloads become files, which files are sent and which stay behind. The fixture holds what
 * a channel depends on: the server, the status it answers with, the sharing switch, a clock that
 * stands still and the folder. A test sets these, builds a channel, then hands it a payload or
 * starts a sweep through helpers that turn the channel's callback into a blocking call. Results
 * are read from the Outcome, the names left in the pending folder and the server's records.
 */
#include "kit/crash_reports/crash_report_channel.h"

#include "kit/base/clock.h"
#include "kit/crash_reports/crash_report_envelope.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Outcome = CrashReportChannel::Outcome;
using Kind = CrashReportChannel::Outcome::Kind;

// Carries hangDiagnostics next to the crash part on purpose, so that a test can see it is left out
// of what gets sent.
const QByteArray crashChannelPayload =
    "{\"crashDiagnostics\":[{\"signal\":11}],\"timeStampBegin\":\"a\",\"timeStampEnd\":\"b\",\"hangDiagnostics\":[1]}";

class CrashChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The handler looks at status when a request arrives, so a test can change the answer
        // between two uploads without installing a new handler.
        server.setHandler([this](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(status); });
    }

    // Channels built within one test share the same folder, so files left by one are seen by the
    // next. A test about limits passes its own values; the default byte limit is 1 MiB.
    std::unique_ptr<CrashReportChannel> makeChannel(int maxPending = 20, qint64 maxBytes = 1048576)
    {
        CrashReportChannel::Options options;
        options.directory = dir.path();
        // Reads the fixture member at call time. Capturing this is fine because tests hold their
        // channels as locals or temporaries, which are destroyed before the fixture is.
        options.isSharingEnabled = [this] { return sharing.load(); };
        options.identity = AppIdentity{"ai.zelvo.app", "1.0.0", "1.0.0"};
        options.endpoint = QUrl(server.url(QStringLiteral("/api/crash-reports")));
        options.maxPendingCount = maxPending;
        options.maxEnvelopeBytes = maxBytes;
        options.clock = clock;
        return std::make_unique<CrashReportChannel>(std::move(options));
    }

    // Blocks until the channel reports its outcome. The mutex guards outcome because the callback
    // may run on another thread than the waiting one. If the wait times out, the EXPECT_TRUE fails
    // and a default Outcome is returned, so the test goes on to its other checks.
    Outcome receive(CrashReportChannel &channel, const QByteArray &payload)
    {
        std::mutex mutex;
        std::optional<Outcome> outcome;
        channel.receive(payload, [&](Outcome value) {
            std::lock_guard lock(mutex);
            outcome = std::move(value);
        });
        // The fake server answers on this thread, so its events must run while the channel works.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard lock(mutex);
            return outcome.has_value();
        }));
        std::lock_guard lock(mutex);
        return outcome.value_or(Outcome{});
    }

    // Same waiting scheme as receive. The sweep reports no result, so one atomic flag is enough
    // and no mutex is needed.
    void sweep(CrashReportChannel &channel)
    {
        std::atomic<bool> done = false;
        channel.startupSweep([&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }));
    }

    // Sorted by name, so tests can compare whole lists. A folder that doesn't exist gives an empty
    // list, which means that an empty result doesn't tell whether the folder was created.
    QStringList pendingNames() const
    {
        return QDir(dir.filePath(QStringLiteral("CrashReports/pending"))).entryList(QDir::Files, QDir::Name);
    }

    // Puts a file where a sweep or a trim will find it. Some tests call this before any channel
    // exists, so it relies on writeFile to create the parent folders.
    QString writePending(const QString &name, const QByteArray &bytes) const
    {
        return dir.writeFile(QStringLiteral("CrashReports/pending/") + name, bytes);
    }

    // Builds a small but well-formed envelope, so a sweep accepts it. The identity values are
    // arbitrary because the sweep tests compare only the bytes as a whole.
    static QByteArray envelopeAt(const QString &when)
    {
        return CrashReportEnvelope::make("{\"crashDiagnostics\":[1]}", AppIdentity{"a", "b", "c"},
                                         QDateTime::fromString(when, Qt::ISODate), "x86_64", "6.1.0")
            .value();
    }

    FakeChatServer server;
    test::TempDir dir;
    std::atomic<bool> sharing = true;
    int status = 201;
    // Time moves only when a test moves it, and none here does. File names therefore start with
    // 2025-01-31T08-15-30Z, and an envelope built by a test has the same capture time as the
    // channel's own.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
        QDateTime::fromString(QStringLiteral("2025-01-31T08:15:30Z"), Qt::ISODate));
};

// The two halves need this order: first nothing may appear in an empty folder, then files are
// planted and swept. The sweep removes the .json envelope without sending it but leaves notes.txt,
// so the deletion is limited to the channel's own kind of file.
TEST_F(CrashChannel, WithSharingOffNothingIsWrittenOrSentAndTheSweepDeletesPendingEnvelopes)
{
    sharing = false;
    auto channel = makeChannel();
    EXPECT_EQ(receive(*channel, crashChannelPayload).kind, Kind::DiscardedSharingDisabled);
    EXPECT_TRUE(pendingNames().isEmpty());
    writePending(QStringLiteral("2025-01-01T00-00-00Z-A.json"), envelopeAt(QStringLiteral("2025-01-01T00:00:00Z")));
    writePending(QStringLiteral("notes.txt"), "kept");
    sweep(*channel);
    EXPECT_EQ(pendingNames(), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CrashChannel, PayloadsWithoutCrashDiagnosticsAreNotCrashes)
{
    auto channel = makeChannel();
    // In turn: an empty crash list, a payload with only hangs, a top-level value that isn't an
    // object, and text that isn't JSON. Each is discarded before a file or a connection is made.
    for (const char *payload : {"{\"crashDiagnostics\":[]}", "{\"hangDiagnostics\":[{}]}", "[1]", "garbage"})
        EXPECT_EQ(receive(*channel, payload).kind, Kind::DiscardedNotCrash) << payload;
    EXPECT_TRUE(pendingNames().isEmpty());
    EXPECT_EQ(server.connectionCount(), 0);
}

// A file is deleted after 200 or 201 and kept after anything else tried here, including 404: a
// client error doesn't make the channel give up on a report. The outcome is Persisted in every
// case, and only uploaded tells the two results apart.
TEST_F(CrashChannel, TheAnswerDecidesWhetherTheFileStays)
{
    struct Case
    {
        int status;
        bool drop;
        bool uploaded;
    };
    const Case cases[] = {{201, false, true}, {200, false, true}, {404, false, false}, {500, false, false},
                          {0, true, false}};  // a connection closed before any answer
    auto channel = makeChannel();
    int kept = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // For a dropped connection the queued reply is what matters. The 0 in that case serves
        // only as the trace label and isn't assigned to status.
        if (c.drop) {
            FakeChatServer::Reply reply;
            reply.drop = true;
            server.enqueue(reply);
        } else {
            status = c.status;
        }
        const Outcome outcome = receive(*channel, crashChannelPayload);
        EXPECT_EQ(outcome.kind, Kind::Persisted);
        EXPECT_EQ(outcome.uploaded, c.uploaded);
        EXPECT_EQ(QFile::exists(outcome.file), !c.uploaded);
        EXPECT_TRUE(outcome.file.endsWith(QLatin1String(".json")));
        // The capture time is part of the name with its colons turned into hyphens: 08:15:30
        // becomes 08-15-30.
        EXPECT_TRUE(QFileInfo(outcome.file).fileName().startsWith(QLatin1String("2025-01-31T08-15-30Z-")));
        kept += c.uploaded ? 0 : 1;
    }
    // Three cases keep their file (404, 500 and the drop). All were captured in the same second of
    // the standing clock, so this count also shows that the part of the name after the time
    // differs per report; equal names would overwrite each other.
    EXPECT_EQ(pendingNames().size(), kept);
    // What was sent is the envelope, with the running processor's architecture and only the crash part.
    const QJsonObject sent = server.requests().front().json();
    EXPECT_EQ(sent.value("arch").toString(), CrashReportEnvelope::currentArch());
    // QJsonObject returns its keys sorted, so the expected list must be in alphabetical order.
    EXPECT_EQ(sent.value("payload").toObject().keys(),
              (QStringList{"crashDiagnostics", "timeStampBegin", "timeStampEnd"}));
    EXPECT_EQ(server.requests().front().headers.value("content-type"), QByteArrayLiteral("application/json"));
}

// A Qt message handler is a plain function pointer and can't capture anything, so the collected
// lines live in static storage. They outlast a test, which is why each user clears them before
// installing the handler.
QStringList &crashChannelLog()
{
    static QStringList lines;
    return lines;
}
// Hold this for every access to crashChannelLog, since Qt calls the handler on whichever thread
// logs the message.
std::mutex crashChannelLogMutex;

void crashChannelCollectLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Keeps only the channel's category, so unrelated Qt messages can't upset the exact line
    // counts. Those others are swallowed while this handler is installed.
    if (qstrcmp(context.category, "ai.zelvo.app.crash-report") != 0)
        return;
    std::lock_guard lock(crashChannelLogMutex);
    crashChannelLog() << message;
}

TEST_F(CrashChannel, AConnectionFailureKeepsTheFileAndLogsStatusZeroWithTheError)
{
    // Listening without a port number makes the system pick a free one. The probe closes at the
    // end of the block, so a later connection to that port is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    CrashReportChannel::Options options;
    options.directory = dir.path();
    options.isSharingEnabled = [] { return true; };
    options.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/api/crash-reports").arg(closedPort));
    options.clock = clock;
    CrashReportChannel channel(std::move(options));
    {
        std::lock_guard lock(crashChannelLogMutex);
        crashChannelLog().clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(crashChannelCollectLog);
    const Outcome outcome = receive(channel, crashChannelPayload);
    // The previous handler goes back before the checks, so the output of the checks themselves
    // isn't caught.
    qInstallMessageHandler(previous);
    EXPECT_EQ(outcome.kind, Kind::Persisted);
    EXPECT_FALSE(outcome.uploaded);
    EXPECT_TRUE(QFile::exists(outcome.file));
    std::lock_guard lock(crashChannelLogMutex);
    ASSERT_EQ(crashChannelLog().size(), 1);
    EXPECT_TRUE(crashChannelLog().front().startsWith(QLatin1String("crash report upload kept for retry: status=0 error=")));
    // Status 0 means that no HTTP answer came, so the line must name an actual error in its place.
    EXPECT_FALSE(crashChannelLog().front().endsWith(QLatin1String("error=none")));
}

TEST_F(CrashChannel, AnEnvelopeOfExactlyTheCapPassesAndOneByteMoreIsDiscarded)
{
    // Rebuilds the envelope that the channel will produce, to learn its exact length. The identity
    // must equal the one in makeChannel and the time must come from the same clock, or the
    // boundary would be off by some bytes.
    const qint64 size = CrashReportEnvelope::make(CrashReportEnvelope::crashPayload(crashChannelPayload).value(),
                                                  AppIdentity{"ai.zelvo.app", "1.0.0", "1.0.0"}, clock->now(),
                                                  CrashReportEnvelope::currentArch(),
                                                  CrashReportEnvelope::currentOsVersion())
                            ->size();
    // The temporary channel lives until the end of the full expression, so it outlasts the wait
    // inside receive.
    const Outcome atCap = receive(*makeChannel(20, size), crashChannelPayload);
    EXPECT_EQ(atCap.kind, Kind::Persisted);
    EXPECT_TRUE(atCap.uploaded);
    {
        std::lock_guard lock(crashChannelLogMutex);
        crashChannelLog().clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(crashChannelCollectLog);
    EXPECT_EQ(receive(*makeChannel(20, size - 1), crashChannelPayload).kind, Kind::DiscardedTooLarge);
    qInstallMessageHandler(previous);
    {
        std::lock_guard lock(crashChannelLogMutex);
        EXPECT_EQ(crashChannelLog(),
                  QStringList{QStringLiteral("crash report envelope discarded: %1 bytes > limit").arg(size)});
    }
    EXPECT_TRUE(pendingNames().isEmpty());
    // The one connection is from the envelope at the limit; the larger one is dropped before any
    // upload.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(CrashChannel, TrimmingKeepsTheNewestUpToTheCap)
{
    // A failing status keeps the new file on disk, so that trimming is the only thing that can
    // remove files here.
    status = 500;
    // The two-digit padding makes name order equal time order, from second 00 to second 19. The
    // content is just {}, and these files still survive, so trimming doesn't look inside them.
    for (int index = 0; index < 20; ++index)
        writePending(QStringLiteral("2025-01-01T00-00-%1Z-A.json").arg(index, 2, 10, QLatin1Char('0')), "{}");
    writePending(QStringLiteral("zz-not-counted.txt"), "kept");
    const Outcome outcome = receive(*makeChannel(20), crashChannelPayload);
    EXPECT_EQ(outcome.kind, Kind::Persisted);
    const QStringList names = pendingNames();
    // 20 planted reports plus the new one make 21, and the limit of 20 removes the oldest, second
    // 00. The text file isn't counted, so the folder ends with 20 reports and 1 text file.
    EXPECT_EQ(names.size(), 21);
    EXPECT_FALSE(names.contains(QStringLiteral("2025-01-01T00-00-00Z-A.json")));
    EXPECT_TRUE(names.contains(QFileInfo(outcome.file).fileName()));
    EXPECT_TRUE(names.contains(QStringLiteral("zz-not-counted.txt")));
    EXPECT_EQ(server.connectionCount(), 1);

    // With a cap of 0 the new file is trimmed away at once and never sent.
    const Outcome trimmed = receive(*makeChannel(0), crashChannelPayload);
    EXPECT_EQ(trimmed.kind, Kind::Persisted);
    EXPECT_FALSE(trimmed.uploaded);
    EXPECT_EQ(pendingNames(), QStringList{QStringLiteral("zz-not-counted.txt")});
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(CrashChannel, TheSweepSendsOnlyEnvelopesWithinTheCapAndDeletesEverythingElseUnsent)
{
    // The same bytes serve as the accepted case and, one byte shorter, as a broken one: without
    // its closing brace it no longer parses.
    const QByteArray valid = envelopeAt(QStringLiteral("2025-01-01T00:00:00Z"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool sent;
    };
    const Case cases[] = {
        {"2025-01-01T00-00-00Z-A.json", valid, true},
        {"2025-01-01T00-00-01Z-B.json", "{\"note\":\"/home/someone/private.txt\"}", false},
        {"2025-01-01T00-00-02Z-C.json", "not json at all", false},
        {"2025-01-01T00-00-03Z-D.json", valid.left(valid.size() - 1), false},
        {"2025-01-01T00-00-04Z-E.json",
         "{\"payload\":{},\"schema\":\"zelvo.crash-report/1\",\"pad\":\"" + QByteArray(2048, 'x') + "\"}", false},
    };
    for (const Case &c : cases)
        writePending(QString::fromLatin1(c.name), c.bytes);
    writePending(QStringLiteral("readme.txt"), "never sent");
    sweep(*makeChannel(20, 1024));
    ASSERT_EQ(server.requests().size(), 1);
    // The sweep sends the stored bytes as they are, without building the envelope anew.
    EXPECT_EQ(server.requests().front().body, valid);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(pendingNames(), QStringList{QStringLiteral("readme.txt")});
}

TEST_F(CrashChannel, ASweepDoesNotResendAFileWhoseUploadIsRunning)
{
    FakeChatServer::Reply slow = FakeChatServer::Reply::withStatus(201);
    slow.delayMs = 300;
    server.enqueue(slow);
    auto channel = makeChannel();
    std::atomic<bool> received = false;
    // Called directly and not through the helper, which would wait for the upload to end. The 300
    // ms delay keeps the upload open while the sweep runs; a sweep that ignored running uploads
    // would produce a second request.
    channel->receive(crashChannelPayload, [&](Outcome) { received = true; });
    sweep(*channel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.load(); }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(pendingNames().isEmpty());
}

TEST_F(CrashChannel, ASweepOverAMissingFolderCompletesAtOnce)
{
    auto channel = makeChannel();
    sweep(*channel);
    // The sweep must not create the folder just to find it empty.
    EXPECT_FALSE(QDir(channel->pendingDirectory()).exists());
    EXPECT_EQ(channel->pendingDirectory(), dir.filePath(QStringLiteral("CrashReports/pending")));
}

} // namespace
} // namespace zelvo
