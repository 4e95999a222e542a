/*
 * Keeps a tab view, a stored preference and a list of lazily built pages in step. A fixed table
 * says which tabs exist; buildTabs makes an empty scroll area for each one present, and
 * ensureBuilt fills it when it is first selected or asked for. A user's pick goes through
 * currentTabChanged into the preference, and a change of the preference comes back through the
 * notifier to selectStoredTab; m_selecting tells the two apart. m_pages must stay parallel to the
 * tab widget, since one index serves both.
 */
#include "app/settings/settings_window.h"

#include "app/settings/about_settings_tab.h"
#include "app/settings/general_settings_tab.h"
#include "app/settings/model_settings_view.h"
#include "app/settings/tool_dock_settings_tab.h"
#include "app/shell/builtin_ai_consent_installation.h"
#include "app/shell/settings_tab.h"
#include "app/window/builtin_ai_consent_presenter.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelvo {

namespace {

// One entry of the tab table. The label is a function and not a string, so that each call looks
// the text up in the language of that moment.
struct SettingsTabKind
{
    const char *id;
    QString (*label)();
    /// The name of its icon in the application's symbol set.
    const char *symbol;
    QWidget *(*build)(const SettingsContext &, QWidget *);
    // Set for a page that cannot be made without the context's model; buildTabs then leaves the
    // tab out.
    bool needsModel;
};

template<typename View>
QWidget *settingsBuildTab(const SettingsContext &context, QWidget *parent)
{
    return new View(context, parent);
}

// The order of the entries is the order of the tabs. The vector is static, so the pointers that
// settingsTabKind hands out stay valid between calls. The tool dock entry needs the model because
// its constructor dereferences context.model.
const std::vector<SettingsTabKind> &settingsTabKinds()
{
    using Key = SettingsLocalization::Key;
    static const std::vector<SettingsTabKind> kinds{
        {SettingsTab::general, [] { return SettingsLocalization::text(Key::generalTab); }, "gearshape",
         &settingsBuildTab<GeneralSettingsTab>, false},
        {SettingsTab::toolDock, [] { return SettingsLocalization::toolDockTab(); }, "dock.rectangle",
         &settingsBuildTab<ToolDockSettingsTab>, true},
        {SettingsTab::models, [] { return SettingsLocalization::text(Key::aiModelsTab); }, "brain",
         &settingsBuildTab<ModelSettingsView>, false},
        {SettingsTab::about, [] { return SettingsLocalization::text(Key::aboutSection); }, "info.circle",
         &settingsBuildTab<AboutSettingsTab>, false},
    };
    return kinds;
}

QIcon settingsTabIcon(const char *symbol, qreal devicePixelRatio)
{
    // The colour is baked into the pixmap, so an icon does not follow a later change of the look
    // by itself; changeEvent makes new ones.
    const QColor color = DesignTokens::Colors::textSecondary().resolve(currentAppearance());
    return QIcon(QPixmap::fromImage(SymbolIcons::render(QString::fromLatin1(symbol), 16, color, devicePixelRatio)));
}

const SettingsTabKind *settingsTabKind(const QString &id)
{
    for (const SettingsTabKind &kind : settingsTabKinds()) {
        if (id == QLatin1String(kind.id))
            return &kind;
    }
    return nullptr;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsContext context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(std::move(context))
{
    Q_ASSERT(m_context.preferences);
    setObjectName(QStringLiteral("settingsWindow"));
    // Closing hides the window; the application keeps it for the next time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The window takes its layout's size hint, which the fixed size of the tab widget settles, so
    // the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setFixedSize(tabViewWidth, tabViewHeight);
    m_tabs->setDocumentMode(true);
    column->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::currentTabChanged);
    connect(m_context.preferences->notifier(), &PreferencesNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String(SettingsTab::storageKey))
            selectStoredTab();
    });
    buildTabs();
    installConsentHost();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContext(SettingsContext context)
{
    Q_ASSERT(context.preferences);
    if (context.preferences != m_context.preferences) {
        // Done while m_context still holds the old preferences. After the move below, the old
        // notifier could not be reached from here and would go on switching the tabs.
        disconnect(m_context.preferences->notifier(), nullptr, this, nullptr);
        connect(context.preferences->notifier(), &PreferencesNotifier::changed, this, [this](const QString &key) {
            if (key == QLatin1String(SettingsTab::storageKey))
                selectStoredTab();
        });
    }
    // Compared before the move, which overwrites the old centre.
    const bool otherCentre = context.consentCenter != m_context.consentCenter;
    m_context = std::move(context);
    buildTabs();
    if (otherCentre)
        installConsentHost();
}

BuiltinAIConsentPresenter *SettingsWindow::consentHost() const
{
    return static_cast<BuiltinAIConsentPresenter *>(m_consentHost.data());
}

void SettingsWindow::installConsentHost()
{
    // The QPointer turns null with the delete, so consentHost returns null when there is no new
    // centre. The old host's signal connections end with it.
    delete m_consentHost.data();
    if (!m_context.consentCenter)
        return;
    // "用自己的密钥" switches this window to the AI tab in place (the window follows the stored tab) and brings it
    // forward.
    Preferences *preferences = m_context.preferences;
    BuiltinAIConsentPresenter *host = installBuiltinAIConsentHost(
        *this, m_hostId, *m_context.consentCenter,
        [preferences] {
            preferences->setValue(QString::fromLatin1(SettingsTab::storageKey), QString::fromLatin1(SettingsTab::models));
        },
        [this] { present(); });
    m_consentHost = host;
    connect(this, &SettingsWindow::presentationHostShown, host, &BuiltinAIConsentPresenter::hostShown);
    connect(this, &SettingsWindow::presentationHostHidden, host, &BuiltinAIConsentPresenter::hostHidden);
}

void SettingsWindow::buildTabs()
{
    m_selecting = true;
    // The old pages are forgotten first, so that the selection moving while they go builds none of them.
    m_pages.clear();
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        // removeTab only detaches the page and does not delete it, hence the delete that follows.
        m_tabs->removeTab(0);
        delete page;
    }
    for (const SettingsTabKind &kind : settingsTabKinds()) {
        if (kind.needsModel && !m_context.model)
            continue;
        auto *page = new QScrollArea(m_tabs);
        page->setObjectName(QString::fromLatin1(kind.id) + QStringLiteral("Page"));
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Adding the first tab makes it current and emits currentChanged, but its entry joins
        // m_pages only afterwards. currentTabChanged therefore finds no page for index 0 and
        // builds nothing; selectStoredTab builds the one page to show.
        m_tabs->addTab(page, settingsTabIcon(kind.symbol, devicePixelRatioF()), kind.label());
        m_pages.push_back(Tab{QString::fromLatin1(kind.id), page, false});
    }
    m_selecting = false;
    selectStoredTab();
}

void SettingsWindow::ensureBuilt(int index)
{
    if (index < 0 || std::size_t(index) >= m_pages.size() || m_pages[std::size_t(index)].built)
        return;
    Tab &tab = m_pages[std::size_t(index)];
    const SettingsTabKind *kind = settingsTabKind(tab.id);
    // The identifiers in m_pages come from the same table that is searched here, so the lookup
    // finds its entry.
    Q_ASSERT(kind);
    // Marked before the page is made, so that a nested call for the same index returns at the
    // check above.
    tab.built = true;
    tab.page->setWidget(kind->build(m_context, tab.page));
}

QString SettingsWindow::storedTabId() const
{
    return m_context.preferences->stringValue(QString::fromLatin1(SettingsTab::storageKey),
                                              QString::fromLatin1(SettingsTab::general));
}

void SettingsWindow::selectStoredTab()
{
    const QString stored = storedTabId();
    int index = 0;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].id == stored)
            index = int(i);
    }
    m_selecting = true;
    m_tabs->setCurrentIndex(index);
    m_selecting = false;
    // setCurrentIndex emits nothing when the index is already current, for example after buildTabs
    // when the stored tab is the first one. The page and the title are therefore seen to here as
    // well as in currentTabChanged.
    ensureBuilt(index);
    setWindowTitle(m_tabs->tabText(index));
}

void SettingsWindow::currentTabChanged(int index)
{
    if (index < 0 || std::size_t(index) >= m_pages.size())
        return;
    ensureBuilt(index);
    setWindowTitle(m_tabs->tabText(index));
    if (m_selecting)
        return;
    // When the notifier reports this write back, selectStoredTab finds the index already current
    // and the round ends there.
    m_context.preferences->setValue(QString::fromLatin1(SettingsTab::storageKey), m_pages[std::size_t(index)].id);
}

void SettingsWindow::present()
{
    selectStoredTab();
    // show() alone does not bring a minimised window back. Only this flag is cleared; the other
    // window states are kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

QStringList SettingsWindow::tabIds() const
{
    QStringList ids;
    for (const Tab &tab : m_pages)
        ids.append(tab.id);
    return ids;
}

QString SettingsWindow::currentTabId() const
{
    const int index = m_tabs->currentIndex();
    return index < 0 ? QString() : m_pages[std::size_t(index)].id;
}

QWidget *SettingsWindow::tabContent(const QString &id)
{
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].id == id) {
            // Builds the page without selecting it, so the visible tab and the preference stay as
            // they are.
            ensureBuilt(int(i));
            return m_pages[i].page->widget();
        }
    }
    return nullptr;
}

void SettingsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        // The icons are tinted for the look: drawn again when it changes.
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            if (const SettingsTabKind *kind = settingsTabKind(m_pages[i].id))
                m_tabs->setTabIcon(int(i), settingsTabIcon(kind->symbol, devicePixelRatioF()));
        }
        break;
    case QEvent::LanguageChange:
    case QEvent::LocaleChange:
        retranslateTabs();
        break;
    default:
        break;
    }
}

void SettingsWindow::retranslateTabs()
{
    // The labels are looked up again, so that they follow the interface language as it is now.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // Only the labels are renewed here; the content of pages already built is not touched.
        if (const SettingsTabKind *kind = settingsTabKind(m_pages[i].id))
            m_tabs->setTabText(int(i), kind->label());
    }
    const int index = m_tabs->currentIndex();
    if (index >= 0)
        setWindowTitle(m_tabs->tabText(index));
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system's own changes, such as minimising, can also arrive as show and hide
    // events, so the host is told of those too.
    Q_EMIT presentationHostShown(m_hostId);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT presentationHostHidden(m_hostId);
}

} // namespace zelvo
