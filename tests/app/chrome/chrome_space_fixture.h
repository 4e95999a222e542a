/*
 * Gives the chrome tests a real coordinator over a temporary database, and a scripted model in
 * place of the application around it. The fixture writes three files, makes a space of them, opens
 * it and hands the coordinator to the model, which the island under test reads. Calls from the
 * island end in the model's counters and flags; opening and closing the search also emit
 * changed(). A test that sets a field by hand after building the island has to emit changed()
 * itself, and calls drain() before it looks at the result.
 */
#pragma once

#include "app/chrome/control_island_model.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {

/// The application as the control island reads it, with every call counted.
class FakeControlIslandModel final : public ControlIslandModel
{
public:
    std::shared_ptr<SessionCoordinator> open;
    bool expanded = false;
    bool otherExpanded = false;
    qint64 focusRequest = 0;
    bool hasOtherResults = false;
    int opens = 0;
    int closes = 0;
    int refreshes = 0;
    int firstResultRequests = 0;
    int addFileRequests = 0;
    // One entry per export call. Exporting everything arrives as nullopt, not as a set of all the
    // ids.
    QList<std::optional<QSet<QString>>> exports;

    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    bool searchExpanded() const override { return expanded; }
    bool otherResultsExpanded() const override { return otherExpanded; }
    qint64 searchFocusRequest() const override { return focusRequest; }
    void openSearch(bool expandOtherResults) override
    {
        ++opens;
        expanded = true;
        // Once true this stays true: a later open without the flag does not narrow the search
        // again, and closeSearch() leaves it alone.
        otherExpanded = otherExpanded || expandOtherResults;
        // A growing number instead of a flag, so a second request differs from the first even when
        // the search is already open.
        ++focusRequest;
        Q_EMIT changed();
    }
    void closeSearch() override
    {
        ++closes;
        expanded = false;
        Q_EMIT changed();
    }
    bool focusFirstOtherResult() override
    {
        ++firstResultRequests;
        return hasOtherResults;
    }
    void refreshSearchResults() override { ++refreshes; }
    void addFiles() override { ++addFileRequests; }
    void exportCards(const std::optional<QSet<QString>> &cardIds) override { exports.append(cardIds); }
};

/// One space of a few files in a temporary database, open in a real coordinator.
class ChromeSpaceFixture : public ::testing::Test
{
protected:
    ChromeSpaceFixture() : m_db(DatabaseManager::makeQueue(m_dir.filePath(QStringLiteral("db.sqlite"))))
    {
        const QString folder = m_dir.makeDir(QStringLiteral("space"));
        for (int i = 0; i < 3; ++i)
            m_dir.writeFile(QStringLiteral("space/f%1.txt").arg(i), "x");
        m_spaceId = SessionLauncher::createSessionWithFiles(m_db, folder, now());
        m_coordinator = SessionCoordinator::create(m_db, m_spaceId, now(), {});
        m_model = std::make_shared<FakeControlIslandModel>();
        m_model->open = m_coordinator;
    }
    // The model shares ownership of the coordinator, so it goes first. The last drain() then runs
    // what is still queued while the database and its folder exist, since members are destroyed
    // after this body.
    ~ChromeSpaceFixture() override
    {
        m_model.reset();
        m_coordinator.reset();
        drain();
    }

    static QDateTime now() { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC); }
    /// Lets queued calls and coalesced change signals run.
    static void drain()
    {
        // Several rounds, because handling one event may queue another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // processEvents() leaves deleteLater() objects waiting when no event loop runs, so they
        // are deleted here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The islands' texts are checked in their Chinese source form.
    ScopedKitTexts m_texts{QStringList{QStringLiteral("zh-Hans-CN")}};
    TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    QString m_spaceId;
    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<FakeControlIslandModel> m_model;
};

} // namespace zelvo::test
