#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;

namespace zelvo {

class AppMenuBar;
class AppModel;
class AppModelCommandHost;

/// The application's main window: the start-up failure while the database cannot be opened; once the model exists,
/// the empty state while no space is open and the open space otherwise.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "main";

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    AppMenuBar *menus() const { return m_menus; }

    /// Shows the failure view with the diagnostic text; its "重试" calls `retry`.
    void showStartupFailure(const QString &detail, std::function<void()> retry);
    /// Shows the model's open space (or the empty state) and keeps the menus in step with it.
    void setModel(const std::shared_ptr<AppModel> &model);

Q_SIGNALS:
    void quitRequested();
    /// The user closed the window (it is hidden, not destroyed).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshContent();
    void showAbout();
    void chooseNewWorkspace();

    AppMenuBar *m_menus = nullptr;
    std::shared_ptr<AppModelCommandHost> m_host;
    std::weak_ptr<AppModel> m_model;
    /// What the content shows now, so it is rebuilt only when that changes.
    QString m_shownSpace;
    bool m_showsModel = false;
    QLabel *m_notice = nullptr;
    /// The open space's changes refresh the menus (its refusals, its name).
    const void *m_watchedCoordinator = nullptr;
    QMetaObject::Connection m_coordinatorWatch;
};

} // namespace zelvo
