#include "app/shell/main_window.h"

#include "app/shell/app_command_live_panels.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_command_host.h"
#include "app/shell/database_startup_failure_view.h"
#include "app/window/empty_state_view.h"
#include "kit/base/version.h"
#include "kit/coordinator/session_coordinator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(QString::fromUtf8(kApplicationDisplayName));
    setMinimumSize(1000, 680);
    resize(1200, 800);

    AppShellActions shell;
    shell.about = [this] { showAbout(); };
    shell.quit = [this] { Q_EMIT quitRequested(); };
    m_host = std::make_shared<AppModelCommandHost>();
    m_menus = new AppMenuBar(menuBar(), m_host, liveCommandPanels(this), std::move(shell));
    // Until the database has opened there is nothing to show but the window itself.
    setCentralWidget(new QWidget(this));
}

MainWindow::~MainWindow() = default;

void MainWindow::showStartupFailure(const QString &detail, std::function<void()> retry)
{
    m_showsModel = false;
    m_shownSpace.clear();
    auto *view = new DatabaseStartupFailureView(detail, std::move(retry), [this] { Q_EMIT quitRequested(); }, this);
    setCentralWidget(view);
    view->setFocus();
    m_menus->refresh();
}

void MainWindow::setModel(const std::shared_ptr<AppModel> &model)
{
    m_model = model;
    m_host->setModel(model);
    if (model)
        connect(model.get(), &AppModel::changed, this, [this] {
            refreshContent();
            m_menus->scheduleRefresh();
        });
    m_showsModel = false;
    refreshContent();
    m_menus->refresh();
}

void MainWindow::chooseNewWorkspace()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (folder.isEmpty())
        return;
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->newWorkspace(folder);
}

void MainWindow::refreshContent()
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return;
    const std::shared_ptr<SessionCoordinator> &open = model->coordinator();
    if (open.get() != m_watchedCoordinator) {
        QObject::disconnect(m_coordinatorWatch);
        m_watchedCoordinator = open.get();
        if (open)
            m_coordinatorWatch = connect(open.get(), &SessionCoordinator::changed, this, [this] {
                refreshContent();
                m_menus->scheduleRefresh();
            });
    }
    const std::optional<QString> notice = model->workspaceNotice();
    // Rebuilt only when what it shows changed: the open space, its name, or the notice.
    const QString shown = (open ? open->sessionId() + u'\n' + open->spaceName() : QString()) + u'\n'
        + notice.value_or(QString()) + (notice ? QStringLiteral("\n!") : QString());
    if (m_showsModel && shown == m_shownSpace)
        return;
    m_showsModel = true;
    m_shownSpace = shown;

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_notice = nullptr;
    if (notice) {
        auto *bar = new QWidget(content);
        auto *row = new QHBoxLayout(bar);
        m_notice = new QLabel(*notice, bar);
        m_notice->setObjectName(QStringLiteral("workspaceNotice"));
        m_notice->setTextFormat(Qt::PlainText);
        auto *close = new QToolButton(bar);
        close->setText(QStringLiteral("×"));
        connect(close, &QToolButton::clicked, this, [weak = m_model] {
            if (const auto live = weak.lock())
                live->dismissWorkspaceNotice();
        });
        row->addWidget(m_notice, 1);
        row->addWidget(close);
        column->addWidget(bar);
    }
    if (!open) {
        column->addWidget(new EmptyStateView(EmptyStateView::Kind::NoSession,
                                             [this] { chooseNewWorkspace(); }, true, content),
                          1);
    } else {
        // The canvas of the open space comes with the session window; until then its name stands in.
        auto *placeholder = new QLabel(open->spaceName(), content);
        placeholder->setObjectName(QStringLiteral("spacePlaceholder"));
        placeholder->setTextFormat(Qt::PlainText);
        placeholder->setAlignment(Qt::AlignCenter);
        column->addWidget(placeholder, 1);
    }
    setCentralWidget(content);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "关于 Zelvo Rozidedor")));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(kApplicationDisplayName) + u' ' + applicationVersion());
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.exec();
}

} // namespace zelvo
