#pragma once

// A space over real folders with the engine on the coordinator's apply runner, for driving the audit views by their
// controls.

#include "app/audit/audit_dock_view.h"
#include "kit/base/preferences.h"
#include "kit/database/group_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QThread>

namespace zelvo::test {

class AuditViewsFixture : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"), {});
        CoordinatorFixture::SetUp();
        SessionStore(queue).setBaseDir(sessionId, work.filePath("out"));
        files = std::make_shared<FaultInjectingFileSystem>();
        // Steps happen after the space was made.
        clock = std::make_shared<ManualClock>(at(5));
        preferences = std::make_unique<Preferences>(dbDir.filePath("prefs.conf"));
        viewServices.onboarding = std::make_shared<OnboardingState>(preferences.get());
        viewServices.chooseFolder = [this](QWidget *, const FolderRequest &request) -> std::optional<FolderChoice> {
            requests.append(request);
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        };
    }
    void TearDown() override
    {
        coordinator.reset();
        settle();
        CoordinatorFixture::TearDown();
    }

    /// Opens the space once its rows are written.
    void openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.fileOperations = std::make_shared<SafeFileOperations>(files);
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        settle();
    }
    Audit &audit() { return coordinator->audit(); }

    /// A file below the work folder with a reference and a card of the space; answers the file's path.
    QString file(const QString &relative, const std::optional<QString> &groupId, QString *refId = nullptr,
                 QString *cardId = nullptr)
    {
        return fileCard(work, relative, groupId, refId, cardId);
    }
    QString out(const QString &relative) const { return work.filePath("out/" + relative); }

    /// Runs queued work until `done` holds; fails the test after a generous bound instead of hanging.
    template<typename Predicate>
    void settleUntil(Predicate done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            // Work the coordinator schedules through its clock (the canvas history's restores) runs too.
            clock->advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(done());
        settle();
    }

    template<typename T = QAbstractButton>
    T *control(const QWidget *root, const QString &name)
    {
        T *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(const QWidget *root, const QString &name)
    {
        QAbstractButton *button = control(root, name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    QString labelText(const QWidget *root, const QString &name)
    {
        const QLabel *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }

    TempDir dbDir;
    TempDir work;
    std::shared_ptr<FaultInjectingFileSystem> files;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<Preferences> preferences;
    AuditViewServices viewServices;
    QList<FolderChoice> answers;
    QList<FolderRequest> requests;
};

} // namespace zelvo::test
