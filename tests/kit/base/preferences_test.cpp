#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"

#include "tests/support/scoped_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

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
