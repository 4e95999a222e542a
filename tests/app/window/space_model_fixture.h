#pragma once

#include "app/shell/app_model.h"
#include "kit/base/preferences.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/space_list_wait.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {

/// A real application model over a database file in a temporary folder, with spaces made from small folders.
class SpaceModelFixture : public ::testing::Test
{
protected:
    SpaceModelFixture()
        : m_db(DatabaseManager::makeQueue(m_dir.filePath(QStringLiteral("db.sqlite"))))
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
        // A returning user: neither the first-run welcome nor the consent card is over the window (their own tests
        // clear the flags).
        m_prefs.setValue(QStringLiteral("onboarding.welcomeSeen"), true);
        m_prefs.setValue(QStringLiteral("telemetry.consentPromptSeen"), true);
    }
    ~SpaceModelFixture() override
    {
        m_model.reset();
        drainEvents();
    }

    static QDateTime now() { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC); }

    /// A space over a new folder holding `files` files.
    QString space(const QString &name, int files = 1)
    {
        const QString folder = m_dir.makeDir(name);
        for (int i = 0; i < files; ++i)
            m_dir.writeFile(name + QStringLiteral("/f%1.txt").arg(i), "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, now());
    }
    QString archivedSpace(const QString &name, const QDateTime &at = now())
    {
        const QString id = space(name);
        SessionStore(m_db).archive(id, at);
        return id;
    }

    std::shared_ptr<AppModel> makeModel()
    {
        AppModel::Services services;
        services.makeCoordinator = [](const std::shared_ptr<DatabaseQueue> &db, const QString &id,
                                      const QDateTime &at, std::optional<PreparedWorkspaceCanvas> prepared) {
            return SessionCoordinator::create(db, id, at, {}, std::move(prepared));
        };
        services.createSpace = [this](const std::shared_ptr<DatabaseQueue> &db, const QString &folder,
                                      const QDateTime &at) {
            m_created.append(folder);
            return SessionLauncher::createSessionWithFiles(db, folder, at);
        };
        m_model = AppModel::create(m_db, m_prefs, services);
        return m_model;
    }

    /// Waits until the model's space list, read on a worker, holds every stored space.
    bool waitForSpaceList() { return test::waitForSpaceList(*m_model, m_db); }

    QString openId() const
    {
        return m_model && m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString();
    }

    TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<AppModel> m_model;
    QStringList m_created;
};

} // namespace zelvo::test
