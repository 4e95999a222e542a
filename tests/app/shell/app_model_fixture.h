#pragma once

#include "app/shell/app_model.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/pool_drain.h"
#include "tests/app/shell/space_list_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {

/// An application model over an in-memory database and scratch preferences, with spaces made from folders of small
/// files. The model, its workers and its deferred deletions are gone before the next test.
class AppModelFixture : public ::testing::Test
{
protected:
    AppModelFixture()
        : m_db(DatabaseManager::makeInMemoryQueue())
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
    }

    void TearDown() override
    {
        m_model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            // A worker may be waiting on a keychain job that only this thread's event loop runs (the model's
            // availability check).
            drainPoolsServingEvents();
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    /// A space over a new folder `name` holding `files` small text files; its id.
    QString spaceWithCards(const QString &name, int files, const QDateTime &at)
    {
        const QString folder = m_dir.makeDir(name);
        for (int i = 0; i < files; ++i)
            m_dir.writeFile(name + QStringLiteral("/f%1.txt").arg(i), "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, at);
    }

    TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<AppModel> m_model;
};

} // namespace zelvo::test
