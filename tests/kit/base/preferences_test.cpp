#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"

#include "kit/base/named_pools.h"

#include "tests/support/held_pool.h"
#include "tests/support/scoped_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zelvo {
namespace {

/// A writer pool of the tests' own, so that holding it keeps the writes of one store waiting.
QThreadPool &testWriterPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("test-preference-writes"), QThread::InheritPriority, 1);
    return pool;
}

/// The values of the file as another reader finds them.
QVariantMap valuesInFile(const QString &file)
{
    const QSettings settings(file, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

/// The store's values as text, as a reader of its file sees them.
QVariantMap valuesAsText(const Preferences &prefs)
{
    QVariantMap values;
    for (const QString &key : prefs.keys())
        values.insert(key, prefs.value(key).toString());
    return values;
}

/// Collects the warnings logged while it lives, from any thread.
class WarningCapture
{
public:
    WarningCapture()
    {
        {
            const std::lock_guard lock(mutex());
            store().clear();
        }
        m_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines()
    {
        const std::lock_guard lock(mutex());
        return store();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtWarningMsg)
            return;
        const std::lock_guard lock(mutex());
        store().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

TEST(Preferences, ValuesSurviveAReopenOfTheSameFile)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.conf"));
    {
        Preferences prefs(file);
        prefs.setValue(QStringLiteral("general.shelfEnabled"), true);
        prefs.setValue(QStringLiteral("ai.text.model"), QStringLiteral("模型-1"));
        prefs.setValue(QStringLiteral("general.shelfPanelAnchor"), QStringLiteral(R"({"x":1,"y":2})"));
        prefs.sync();
    }
    Preferences reopened(file);
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("general.shelfEnabled"), false));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("ai.text.model")), QStringLiteral("模型-1"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("general.shelfPanelAnchor")), QStringLiteral(R"({"x":1,"y":2})"));
}

TEST(Preferences, DefaultsApplyOnlyToAbsentKeys)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    struct Case
    {
        const char *key;
        std::optional<bool> stored;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"absent.true", std::nullopt, true, true},
        {"absent.false", std::nullopt, false, false},
        {"stored.false", false, true, false},
        {"stored.true", true, false, true},
    };
    for (const Case &c : cases) {
        if (c.stored)
            prefs.setValue(QString::fromLatin1(c.key), *c.stored);
        EXPECT_EQ(prefs.boolValue(QString::fromLatin1(c.key), c.defaultValue), c.expected) << c.key;
    }
    prefs.remove(QStringLiteral("stored.false"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("stored.false")));
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("stored.false"), true));
}

TEST(Preferences, StandardStoreLivesInTheTemporaryConfigFolder)
{
    test::TemporaryHome home;
    Preferences &prefs = Preferences::standard();
    EXPECT_EQ(prefs.filePath(), home.configHome() + QStringLiteral("/ai.zelvo.app.conf"));
    prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("ABC"));
    prefs.sync();
    EXPECT_TRUE(QFileInfo::exists(prefs.filePath()));
}

TEST(Preferences, PersistentDomainReadsAnotherStoreOrNothing)
{
    test::TemporaryHome home;
    EXPECT_FALSE(Preferences::persistentDomain(QStringLiteral("dev.example.legacy")).has_value());
    {
        Preferences legacy(Preferences::domainFilePath(QStringLiteral("dev.example.legacy")));
        legacy.setValue(QStringLiteral("general.shelfEnabled"), true);
        legacy.setValue(QStringLiteral("ai.text.model"), QStringLiteral("m"));
    }
    const auto values = Preferences::persistentDomain(QStringLiteral("dev.example.legacy"));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->size(), 2);
    EXPECT_EQ(values->value(QStringLiteral("ai.text.model")).toString(), QStringLiteral("m"));
}

// Reads answer from memory: a value written is read back at once, on this thread and on another, before any write of
// the file could have run (its writer is held).
TEST(Preferences, AReadAfterAWriteSeesTheNewValueAtOnce)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("now.conf"));
    Preferences prefs(file, testWriterPool());
    test::HeldPool held(testWriterPool());
    prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("A"));
    prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("B"));
    prefs.setValue(QStringLiteral("/window//geometry/"), QByteArray("\x01\x02"));
    EXPECT_EQ(prefs.stringValue(QStringLiteral("lastOpenedWorkspaceId")), QStringLiteral("B"));
    EXPECT_EQ(prefs.value(QStringLiteral("window/geometry")).toByteArray(), QByteArray("\x01\x02"));
    QString seenOnWorker;
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { seenOnWorker = prefs.stringValue(QStringLiteral("lastOpenedWorkspaceId")); }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(seenOnWorker, QStringLiteral("B"));
    EXPECT_EQ(prefs.fileWriteCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(file));
    held.release();
    prefs.sync();
    EXPECT_EQ(valuesInFile(file).value(QStringLiteral("lastOpenedWorkspaceId")), QStringLiteral("B"));
}

// A key is one key however many slashes stand at its ends or between its groups: each spelling reads, writes and
// tells apart the same value, and the file holds it under its plain name.
TEST(Preferences, EverySpellingOfAKeyNamesTheSameValue)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("keys.conf"));
    Preferences prefs(file, testWriterPool());
    const QStringList spellings{"window/geometry", "/window/geometry", "window//geometry", "window/geometry/",
                                "//window///geometry//"};
    for (const QString &written : spellings) {
        SCOPED_TRACE(written.toStdString());
        prefs.setValue(written, written);
        for (const QString &read : spellings) {
            EXPECT_TRUE(prefs.contains(read)) << read.toStdString();
            EXPECT_EQ(prefs.stringValue(read), written) << read.toStdString();
        }
        EXPECT_EQ(prefs.keys(), QStringList{"window/geometry"});
    }
    EXPECT_FALSE(prefs.contains(QStringLiteral("window")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("geometry")));
    prefs.sync();
    EXPECT_EQ(valuesInFile(file).keys(), QStringList{"window/geometry"});
    prefs.remove(QStringLiteral("/window/"));
    EXPECT_TRUE(prefs.keys().isEmpty());
}

// The writes of a burst, made while the writer is busy, reach the file in one write that holds the last values.
TEST(Preferences, ABurstOfWritesIsWrittenOnceWithTheLastValues)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("burst.conf"));
    Preferences prefs(file, testWriterPool());
    {
        test::HeldPool held(testWriterPool());
        for (int i = 0; i < 500; ++i) {
            prefs.setValue(QStringLiteral("canvas/zoom"), i);
            prefs.setValue(QStringLiteral("recent/%1").arg(i % 7), QStringLiteral("space-%1").arg(i));
        }
        EXPECT_EQ(prefs.fileWriteCount(), 0u);
    }
    // Released: the one queued write and this sync share the changes between them, whichever runs first.
    prefs.sync();
    EXPECT_EQ(prefs.fileWriteCount(), 1u);
    const QVariantMap inFile = valuesInFile(file);
    EXPECT_EQ(inFile.value(QStringLiteral("canvas/zoom")), QStringLiteral("499"));
    EXPECT_EQ(inFile.value(QStringLiteral("recent/2")), QStringLiteral("space-499"));
    EXPECT_EQ(inFile.value(QStringLiteral("recent/1")), QStringLiteral("space-498"));
    EXPECT_EQ(inFile.size(), 8);
    // Nothing left to write.
    prefs.sync();
    EXPECT_EQ(prefs.fileWriteCount(), 1u);
}

// A change reaches the file by itself on the writer, with no sync.
TEST(Preferences, TheWriterWritesAChangeWithoutBeingAsked)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("soon.conf"));
    Preferences prefs(file, testWriterPool());
    prefs.setValue(QStringLiteral("general.shelfEnabled"), true);
    testWriterPool().waitForDone();
    EXPECT_EQ(prefs.fileWriteCount(), 1u);
    EXPECT_EQ(valuesInFile(file).value(QStringLiteral("general.shelfEnabled")), QStringLiteral("true"));
}

// The application's store writes on a named pool, which the application waits for as it quits.
TEST(Preferences, TheStandardStoresWriteIsWaitedForByTheQuitDrain)
{
    test::TemporaryHome home;
    Preferences &prefs = Preferences::standard();
    prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("XYZ"));
    ASSERT_TRUE(NamedPools::drain());
    EXPECT_EQ(valuesInFile(prefs.filePath()).value(QStringLiteral("lastOpenedWorkspaceId")), QStringLiteral("XYZ"));
}

// A store that ends writes what it still has, without waiting for its writer (held here), and a store opened on
// the same file then reads the values.
TEST(Preferences, AStoreThatEndsWritesItsChangesForTheNextOne)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("end.conf"));
    test::HeldPool held(testWriterPool());
    {
        Preferences prefs(file, testWriterPool());
        prefs.setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("models"));
        prefs.setValue(QStringLiteral("general.shelfEnabled"), false);
    }
    Preferences reopened(file, testWriterPool());
    EXPECT_EQ(reopened.stringValue(QStringLiteral("settings.selectedTab")), QStringLiteral("models"));
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("general.shelfEnabled"), true));
}

// Removals and writes gathered into one write leave the file as the memory is: removing a group removes the keys
// under it, whatever came before it, and what is written under it afterwards stays. Each case starts from a file
// holding a=1, g/x=1, g/y=1, g/sub/z=1, other=1; `+key=value` writes, `-key` removes.
TEST(Preferences, GatheredRemovalsAndWritesLeaveTheFileAsTheMemory)
{
    struct Case
    {
        const char *name;
        QStringList steps;
        QStringList keysAfter;
    };
    const QStringList all{"a", "g/sub/z", "g/x", "g/y", "other"};
    const Case cases[] = {
        {"remove a group", {"-g"}, {"a", "other"}},
        {"write under a group, then remove it", {"+g/new=2", "+g/x=2", "-g"}, {"a", "other"}},
        {"remove a group, then write under it", {"-g", "+g/x=3"}, {"a", "g/x", "other"}},
        {"remove a group, then write its own key", {"-g", "+g=4"}, {"a", "g", "other"}},
        {"remove a key, write it back", {"-a", "+a=5"}, all},
        {"remove a subgroup only", {"-g/sub", "+g/sub2=1"}, {"a", "g/sub2", "g/x", "g/y", "other"}},
        {"a prefix that is no group", {"-g/su"}, all},
        {"a key that sorts between a group and its keys", {"+g-x=1", "-g"}, {"a", "g-x", "other"}},
        {"remove everything, then write one", {"-", "+fresh=1"}, {"fresh"}},
        {"a group named with stray slashes", {"-/g//"}, {"a", "other"}},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        const QString file = dir.filePath(QStringLiteral("groups.conf"));
        {
            QSettings seed(file, QSettings::IniFormat);
            for (const QString &key : all)
                seed.setValue(key, 1);
        }
        Preferences prefs(file, testWriterPool());
        {
            test::HeldPool held(testWriterPool());
            for (const QString &step : c.steps) {
                if (step.startsWith(u'+'))
                    prefs.setValue(step.mid(1).section(u'=', 0, 0), step.section(u'=', 1));
                else
                    prefs.remove(step.mid(1));
            }
        }
        prefs.sync();
        EXPECT_EQ(prefs.keys(), c.keysAfter) << c.name;
        EXPECT_EQ(valuesInFile(file), valuesAsText(prefs)) << c.name;
    }
}

// A file that cannot be written is logged; the values stay readable, and the next write that can land writes them
// all, the ones of the failed write included.
TEST(Preferences, AWriteThatFailsIsLoggedAndWrittenAgainLater)
{
    test::TempDir dir;
    // A plain file where the store's folder should be: no one, not even root, can create the store beside it.
    const QString blocker = dir.writeFile(QStringLiteral("blocked"), "not a folder");
    const QString file = blocker + QStringLiteral("/prefs.conf");
    Preferences prefs(file, testWriterPool());
    {
        WarningCapture warnings;
        {
            // Written by the sync alone; the writer, once released, finds nothing new to try.
            test::HeldPool held(testWriterPool());
            prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("A"));
            prefs.sync();
        }
        testWriterPool().waitForDone();
        EXPECT_TRUE(prefs.lastWriteFailed());
        const QStringList logged = WarningCapture::lines().filter(QStringLiteral("could not write"));
        ASSERT_EQ(logged.size(), 1) << WarningCapture::lines().join(u'\n').toStdString();
        EXPECT_TRUE(logged.first().contains(file)) << logged.first().toStdString();
    }
    EXPECT_EQ(prefs.stringValue(QStringLiteral("lastOpenedWorkspaceId")), QStringLiteral("A"));

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    prefs.setValue(QStringLiteral("general.shelfEnabled"), true);
    prefs.sync();
    EXPECT_FALSE(prefs.lastWriteFailed());
    const QVariantMap inFile = valuesInFile(file);
    EXPECT_EQ(inFile.value(QStringLiteral("lastOpenedWorkspaceId")), QStringLiteral("A"));
    EXPECT_EQ(inFile.value(QStringLiteral("general.shelfEnabled")), QStringLiteral("true"));
}

// Each step writes (or removes, with no value) one key; `announced` says whether the notifier names the key.
TEST(PreferencesNotifier, AnnouncesOnlyChangedValues)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("n.conf"));
    {
        Preferences seed(file);
        seed.setValue(QStringLiteral("fromFile.flag"), true);
        seed.setValue(QStringLiteral("fromFile.count"), 5);
        seed.sync();
    }
    Preferences prefs(file);
    QSignalSpy spy(prefs.notifier(), &PreferencesNotifier::changed);
    struct Step
    {
        const char *key;
        QVariant value; // invalid: a removal
        bool announced;
    };
    const Step steps[] = {
        {"settings.selectedTab", QStringLiteral("about"), true},
        {"settings.selectedTab", QStringLiteral("about"), false},
        {"settings.selectedTab", QStringLiteral("models"), true},
        {"general.shelfEnabled", false, true},
        {"general.shelfEnabled", false, false},
        {"general.shelfEnabled", true, true},
        // Read back from the file as text, written as a bool or a number: the same value.
        {"fromFile.flag", true, false},
        {"fromFile.count", 5, false},
        {"fromFile.count", 6, true},
        {"absent.key", QVariant(), false},
        {"general.shelfEnabled", QVariant(), true},
        {"general.shelfEnabled", QVariant(), false},
        // The string "true" over a stored bool is the same text.
        {"fromFile.flag", QStringLiteral("true"), false},
    };
    for (const Step &step : steps) {
        spy.clear();
        const QString key = QString::fromLatin1(step.key);
        if (step.value.isValid())
            prefs.setValue(key, step.value);
        else
            prefs.remove(key);
        ASSERT_EQ(spy.size(), step.announced ? 1 : 0) << step.key << " " << step.value.toString().toStdString();
        if (step.announced) {
            EXPECT_EQ(spy.at(0).at(0).toString(), key);
        }
    }
}

TEST(PreferencesNotifier, AWriteOnAWorkerIsAnnouncedOnTheMainThread)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("w.conf")));
    QThread *announcedOn = nullptr;
    QString announcedKey;
    QObject listener;
    QObject::connect(prefs.notifier(), &PreferencesNotifier::changed, &listener, [&](const QString &key) {
        announcedOn = QThread::currentThread();
        announcedKey = key;
    });
    QThread *worker = QThread::create([&prefs] { prefs.setValue(QStringLiteral("settings.selectedTab"), "models"); });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_EQ(announcedOn, nullptr) << "announced before the main thread's event loop ran";
    QCoreApplication::processEvents();
    EXPECT_EQ(announcedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(announcedKey, QStringLiteral("settings.selectedTab"));
}

// A store made and ended on a worker (a single write there) leaves nothing for the main thread when nobody listens:
// no announcement is queued, and its notifier goes with it, on the worker.
TEST(PreferencesNotifier, AStoreEndedOnAWorkerWithoutListenersLeavesNothingBehind)
{
    test::TempDir dir;
    std::atomic<bool> goneOnWorker{false};
    QThread *worker = QThread::create([&] {
        Preferences prefs(dir.filePath(QStringLiteral("single.conf")));
        QObject::connect(prefs.notifier(), &QObject::destroyed, prefs.notifier(), [&] { goneOnWorker = true; },
                         Qt::DirectConnection);
        prefs.setValue(QStringLiteral("lastTransmissionAt"), QStringLiteral("2024-05-01T10:00:00Z"));
        prefs.sync();
    });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_TRUE(goneOnWorker.load());
    EXPECT_EQ(Preferences(dir.filePath(QStringLiteral("single.conf"))).stringValue(QStringLiteral("lastTransmissionAt")),
              QStringLiteral("2024-05-01T10:00:00Z"));
}

// A store ended on a worker right after a write that a listener on the main thread waits for: the announcement still
// arrives there, and the notifier is deleted there after it, not under its delivery on the worker.
TEST(PreferencesNotifier, AStoreEndedOnAWorkerStillAnnouncesAndIsDeletedOnTheMainThread)
{
    test::TempDir dir;
    QObject listener;
    QStringList announced;
    QThread *announcedOn = nullptr;
    QThread *deletedOn = nullptr;
    QThread *worker = QThread::create([&] {
        Preferences prefs(dir.filePath(QStringLiteral("ended.conf")));
        QObject::connect(prefs.notifier(), &PreferencesNotifier::changed, &listener, [&](const QString &key) {
            announced.append(key);
            announcedOn = QThread::currentThread();
        });
        QObject::connect(prefs.notifier(), &QObject::destroyed, prefs.notifier(),
                         [&] { deletedOn = QThread::currentThread(); }, Qt::DirectConnection);
        prefs.setValue(QStringLiteral("k"), 1);
    });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_TRUE(announced.isEmpty()) << "announced before the main thread's event loop ran";
    EXPECT_EQ(deletedOn, nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(announced, QStringList{"k"});
    EXPECT_EQ(announcedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(deletedOn, QCoreApplication::instance()->thread());
}

TEST(PreferencesNotifier, AStoreMadeOnAWorkerAnnouncesOnTheMainThread)
{
    test::TempDir dir;
    std::unique_ptr<Preferences> prefs;
    QThread *worker = QThread::create([&] { prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("x.conf"))); });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_EQ(prefs->notifier()->thread(), QCoreApplication::instance()->thread());
    QSignalSpy spy(prefs->notifier(), &PreferencesNotifier::changed);
    prefs->setValue(QStringLiteral("k"), 1);
    EXPECT_EQ(spy.size(), 1);
}

// A listener that reads the store while it is told of a change does not deadlock.
TEST(PreferencesNotifier, AListenerMayReadTheStore)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("r.conf")));
    QString seen;
    QObject::connect(prefs.notifier(), &PreferencesNotifier::changed, prefs.notifier(),
                     [&](const QString &key) { seen = prefs.stringValue(key); });
    prefs.setValue(QStringLiteral("settings.selectedTab"), QStringLiteral("toolDock"));
    EXPECT_EQ(seen, QStringLiteral("toolDock"));
}

} // namespace
} // namespace zelvo
