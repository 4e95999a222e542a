#pragma once

#include "app/settings/settings_context.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <vector>

class QScrollArea;
class QTabWidget;

namespace zelvo {

class BuiltinAIConsentPresenter;

/// The settings window: a tab view of 480 × 560 px holding, in this order, "通用" ("general"), "工具坞" ("toolDock",
/// only with an application model), "AI" ("models") and "关于" ("about"). The selected tab is stored under
/// "settings.selectedTab" as soon as the user picks one, and a value stored there by anyone else switches the tab,
/// also while the window is open. A stored identifier that names no present tab shows "通用" and stays stored.
///
/// The application keeps one window for the whole run; closing it only hides it. A tab's content is built the first
/// time the tab is shown. The tab labels and the window title are looked up again when the interface language
/// changes.
///
/// The relay service's consent sheet is hosted by this window while it is shown: `hostId` names it, and
/// `presentationHostShown`/`presentationHostHidden` tell when to register and unregister it with the consent centre.
/// Sheets shown over the window are window-modal.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int tabViewWidth = 480;
    static constexpr int tabViewHeight = 560;

    explicit SettingsWindow(SettingsContext context, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    /// Builds the tabs again for another context (the model appeared after a failed start was retried); the stored
    /// tab is selected again.
    void setContext(SettingsContext context);
    const SettingsContext &context() const { return m_context; }

    /// Shows the window on the stored tab, in front and active.
    void present();

    /// The identifiers of the present tabs, in order.
    QStringList tabIds() const;
    /// The identifier of the tab shown.
    QString currentTabId() const;
    /// The content of a present tab, built now if it was not yet; null for a tab that is not present.
    QWidget *tabContent(const QString &id);
    QTabWidget *tabWidget() const { return m_tabs; }

    /// This window's name as a presentation host of the consent sheet; the same for the window's whole life.
    QUuid hostId() const { return m_hostId; }
    /// Shows the consent sheet over this window while the context's centre presents it here; null without a
    /// centre.
    BuiltinAIConsentPresenter *consentHost() const;

Q_SIGNALS:
    /// The window's content came on screen: register `hostId` with the consent centre.
    void presentationHostShown(const QUuid &hostId);
    /// The window's content went off screen: unregister `hostId`.
    void presentationHostHidden(const QUuid &hostId);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Tab
    {
        QString id;
        QScrollArea *page = nullptr;
        bool built = false;
    };

    void buildTabs();
    void ensureBuilt(int index);
    /// Shows the stored tab ("general" when nothing is stored, the first tab when no present tab carries it).
    void selectStoredTab();
    void currentTabChanged(int index);
    QString storedTabId() const;
    void installConsentHost();
    /// Fills the tab labels and the window title again from the settings texts.
    void retranslateTabs();

    SettingsContext m_context;
    QTabWidget *m_tabs = nullptr;
    std::vector<Tab> m_pages;
    QUuid m_hostId = QUuid::createUuid();
    /// The `BuiltinAIConsentPresenter`, a child of this window.
    QPointer<QObject> m_consentHost;
    /// Set while the window itself changes the selection, so that the change is not stored.
    bool m_selecting = false;
};

} // namespace zelvo
