/*
 * Builds the page of general settings, with sections for launch, import, shelf, updates and
 * privacy, and keeps its controls and the stored values in step. A change by the user is written
 * at once to a preferences store or the updater; a change in a store, the updater or the login
 * item comes back as a signal and leads to one of the sync methods. Those set the controls with
 * their signals blocked, so showing a value does not write it back. General and shelf settings use
 * generalStore(), the two privacy consents use consentStore(), and both may be the same object.
 * The shelf runtime and the updater may be absent. The constructor builds first, then reads the
 * stores, then subscribes.
 */
#include "app/settings/general_settings_tab.h"

#include "app/settings/external_import_settings_view.h"
#include "app/settings/settings_info_row.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "app/settings/settings_toggle.h"
#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "app/shelf/shelf_preferences.h"
#include "app/shell/app_external_links.h"
#include "app/window/desktop_handoff.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelvo {

namespace {

using GeneralTextKey = SettingsLocalization::Key;

constexpr const char *kGeneralRestoreKey = "general.restoreLastWorkspace";
// What a switch shows while its key has no stored value. Showing it writes nothing; the key
// appears in the store when the user toggles the switch.
constexpr bool kGeneralRestoreDefault = true;
constexpr bool kGeneralShelfEnabledDefault = false;
constexpr bool kGeneralLaunchAtLoginDefault = true;
constexpr bool kGeneralAutoRevealDefault = true;
// These two are stored values, not texts for the user: they are the data of the combo box items
// and what syncShelf compares with. With another spelling, a stored choice of copy would be shown
// as a move.
constexpr const char *kGeneralDragMove = "move";
constexpr const char *kGeneralDragCopy = "copy";
/// The usage-analytics service named in the privacy footnote.
constexpr const char *kGeneralAnalyticsServiceName = "Zelvo Analytics";

QString generalText(GeneralTextKey key)
{
    return SettingsLocalization::text(key);
}

/// A text of the update and privacy sections, which are looked up by their source text alone.
QString generalSourceText(const char *sourceText)
{
    // The source text is itself the lookup key. QT_TRANSLATE_NOOP at the callers only marks the
    // literal for extraction and returns it unchanged, so editing a literal there also means a new
    // entry in the translations.
    return KitTextContext::current().text(sourceText);
}

/// The privacy link: "隐私政策" and an arrow up and to the right, in the caption font and the accent colour, without
/// a bezel; the whole row takes the click.
class GeneralPrivacyLink final : public QPushButton
{
public:
    explicit GeneralPrivacyLink(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, while a click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
        setText(SettingsLocalization::text(GeneralTextKey::privacyPolicy));
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Must have room for what paintEvent draws. With text 48 wide and a line height of 16 this
        // gives 68 by 20; the arrow is then 14 in size and starts at x = 52, so it ends at 66.
        const QFontMetrics metrics(DesignTokens::Fonts::caption());
        const int glyph = metrics.height();
        return {metrics.horizontalAdvance(text()) + 4 + glyph, glyph + 4};
    }
    // Equal to the preferred size, so a layout cannot squeeze the text or the arrow.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont &font = DesignTokens::Fonts::caption();
        const QFontMetrics metrics(font);
        // Resolved at each paint, so a repaint after a change of appearance picks up the new
        // colour.
        const QColor color = DesignTokens::Colors::accent().resolve(currentAppearance());
        painter.setFont(font);
        painter.setPen(color);
        const int textWidth = metrics.horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        const int glyph = metrics.height() - 2;
        // Rendered for the screen's pixel ratio, so the arrow stays sharp on a scaled display.
        const QImage arrow = SymbolIcons::render(QStringLiteral("arrow.up.right"), glyph, color, devicePixelRatioF());
        // Dividing by 2.0 keeps half pixels: a height of 21 and a glyph of 14 give 3.5 instead of
        // 3.
        painter.drawImage(QPointF(textWidth + 4, (height() - glyph) / 2.0), arrow);
    }
};

} // namespace

// Pointers to widgets owned by their Qt parents. The build methods fill them, and the sync methods
// use them without a null check, so no sync may run before the sections are built.
struct GeneralSettingsTab::Controls
{
    SettingsToggle *restoreLastWorkspace = nullptr;
    QWidget *externalImport = nullptr;
    SettingsToggle *shelfEnabled = nullptr;
    SettingsToggle *shelfLaunchAtLogin = nullptr;
    QLabel *shelfLaunchAtLoginHint = nullptr;
    SettingsInfoRow *loginStatus = nullptr;
    QLabel *loginError = nullptr;
    QWidget *dragRow = nullptr;
    QComboBox *dragBehavior = nullptr;
    SettingsToggle *shelfAutoReveal = nullptr;
    QLabel *shelfAutoRevealHint = nullptr;
    SettingsToggle *automaticChecks = nullptr;
    QWidget *installColumn = nullptr;
    SettingsToggle *automaticDownloads = nullptr;
    SettingsToggle *shareCrash = nullptr;
    SettingsToggle *shareUsage = nullptr;
    QPushButton *privacyLink = nullptr;
};

GeneralSettingsTab::GeneralSettingsTab(const SettingsContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_shelfRuntime(context.shelfRuntime)
    , m_updates(context.updates)
    , m_openUrl(&DesktopHandoff::openWithDesktop)
    , m_controls(std::make_unique<Controls>())
{
    // The one input that is required: consentStore() always dereferences it, and generalStore()
    // does when there is no shelf runtime. The check exists in debug builds only.
    Q_ASSERT(context.preferences);
    setObjectName(QStringLiteral("generalSettingsTab"));

    QVBoxLayout *column = SettingsStyle::scrollingColumn(this, QStringLiteral("general"), 16);
    QWidget *content = column->parentWidget();
    // Scroll indicators always visible, over the canvas colour.
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("settings.general.scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this the widget would not paint its own background, and the Window colour set below
    // would have no effect.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, DesignTokens::Colors::canvasBackground().resolve(currentAppearance()));
    content->setPalette(palette);
    column->addWidget(buildLaunchSection(content));
    m_controls->externalImport = new ExternalImportSettingsView(m_context, content);
    m_controls->externalImport->setObjectName(QString::fromLatin1(externalImportName));
    column->addWidget(m_controls->externalImport);
    column->addWidget(buildShelfSection(content));
    column->addWidget(buildUpdatesSection(content));
    column->addWidget(buildPrivacySection(content));
    // Takes up the spare height, so the sections stay together at the top.
    column->addStretch(1);
    // Hands the content over to the scroll area. QScrollArea wants the widget's layout to be in
    // place before this call, or the widget does not become visible.
    scroll->setWidget(content);

    // Reads the stores before subscribing to them. The controls are already connected to their
    // handlers, which is why the sync methods block signals.
    syncFromStores();
    connectStores();
}

// Defined here because Controls is complete only in this file, and the unique_ptr needs that to
// destroy it.
GeneralSettingsTab::~GeneralSettingsTab() = default;

void GeneralSettingsTab::setUrlOpener(UrlOpener openUrl)
{
    // Replaces the desktop's opener chosen in the constructor. With an empty function the privacy
    // link does nothing.
    m_openUrl = std::move(openUrl);
}

QString GeneralSettingsTab::automaticChecksFootnote()
{
    // The placeholder gets the host alone, without the scheme or path of the website's base
    // address.
    return KitTextContext::current().format(QT_TRANSLATE_NOOP("Kit", "每天最多向 %@ 查询一次版本信息，不发送任何标识。"),
                                            {QUrl(AppExternalLinks::websiteBase()).host()});
}

QString GeneralSettingsTab::noUpdateSourceFootnote()
{
    return generalSourceText(QT_TRANSLATE_NOOP("Kit", "此版本没有配置更新来源，不会检查更新。"));
}

bool GeneralSettingsTab::hasUpdateSource() const
{
    // An updater without a feed counts as no source, just like no updater. The answer picks the
    // footnote while the section is built and decides in syncUpdates whether the switch can be
    // used.
    return m_updates && !m_updates->feedUrlString().isEmpty();
}

QString GeneralSettingsTab::usageStatisticsFootnote()
{
    return KitTextContext::current().format(
        QT_TRANSLATE_NOOP("Kit", "只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 %@（欧盟）匿名处理；不含文件名、路径或任何输入内容。"),
        {QString::fromLatin1(kGeneralAnalyticsServiceName)});
}

Preferences &GeneralSettingsTab::generalStore() const
{
    // With a shelf runtime, the general and shelf settings live in the runtime's store, otherwise
    // in the one from the context. Reads, writes and the subscription all go through this method,
    // so they agree on the store.
    return m_shelfRuntime ? m_shelfRuntime->defaults() : *m_context.preferences;
}

Preferences &GeneralSettingsTab::consentStore() const
{
    // Always the store from the context, also when a shelf runtime brings its own. The consents
    // must not move with generalStore().
    return *m_context.preferences;
}

// Building ---------------------------------------------------------------------------------------------------------

QWidget *GeneralSettingsTab::buildLaunchSection(QWidget *parent)
{
    auto *section = new SettingsSection(generalText(GeneralTextKey::launchSection), parent);
    section->setObjectName(QStringLiteral("settings.general.launchSection"));
    Controls &c = *m_controls;
    c.restoreLastWorkspace = SettingsStyle::toggle(generalText(GeneralTextKey::restoreLastWorkspace),
                                                   QString::fromLatin1(restoreLastWorkspaceName), section);
    section->addRow(c.restoreLastWorkspace);
    // toggled is also emitted when code changes the state, not only on a click. That is why stored
    // values are shown through showGeneralChecked, which keeps this handler from running.
    connect(c.restoreLastWorkspace, &QAbstractButton::toggled, this,
            [this](bool on) { generalStore().setValue(QString::fromLatin1(kGeneralRestoreKey), on); });
    return section;
}

QWidget *GeneralSettingsTab::buildShelfSection(QWidget *parent)
{
    auto *section = new SettingsSection(generalText(GeneralTextKey::shelfSection), parent);
    section->setObjectName(QStringLiteral("settings.shelf.section"));
    Controls &c = *m_controls;

    c.shelfEnabled = SettingsStyle::toggle(generalText(GeneralTextKey::shelfEnabled),
                                           QString::fromLatin1(shelfEnabledName), section);
    section->addRow(c.shelfEnabled);
    QLabel *enabledHint = SettingsStyle::hint(generalText(GeneralTextKey::shelfEnabledDescription), section);
    enabledHint->setObjectName(QString::fromLatin1(shelfEnabledHintName));
    section->addRow(enabledHint);
    section->addRow(SettingsStyle::divider(section));

    c.shelfLaunchAtLogin = SettingsStyle::toggle(generalText(GeneralTextKey::shelfLaunchAtLogin),
                                                 QString::fromLatin1(shelfLaunchAtLoginName), section);
    section->addRow(c.shelfLaunchAtLogin);
    // Kept in Controls, unlike the hint of the shelf switch above, because syncShelf dims it while
    // the shelf is off.
    c.shelfLaunchAtLoginHint =
        SettingsStyle::hint(generalText(GeneralTextKey::shelfLaunchAtLoginDescription), section);
    c.shelfLaunchAtLoginHint->setObjectName(QString::fromLatin1(shelfLaunchAtLoginHintName));
    section->addRow(c.shelfLaunchAtLoginHint);
    // Starts without a value; syncLoginItem fills it in before the constructor ends.
    c.loginStatus = new SettingsInfoRow(generalText(GeneralTextKey::shelfLoginItemStatus), QString(), section);
    c.loginStatus->setObjectName(QString::fromLatin1(shelfLoginStatusName));
    section->addRow(c.loginStatus);
    // The system's own description of a refused change: plain, selectable text.
    c.loginError = SettingsStyle::hint(QString(), section);
    // Empty and without a text until syncLoginItem finds an error; it is hidden while there is
    // none.
    c.loginError->setObjectName(QString::fromLatin1(shelfLoginErrorName));
    c.loginError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    section->addRow(c.loginError);
    section->addRow(SettingsStyle::divider(section));

    c.dragRow = new QWidget(section);
    c.dragRow->setObjectName(QString::fromLatin1(shelfDragRowName));
    auto *dragLayout = new QHBoxLayout(c.dragRow);
    dragLayout->setContentsMargins(0, 0, 0, 0);
    dragLayout->setSpacing(12);
    // Disabled with the row while the shelf is off, and greyed like the switches' labels.
    dragLayout->addWidget(SettingsStyle::bodyLabel(generalText(GeneralTextKey::shelfDragBehavior), c.dragRow));
    dragLayout->addStretch(1);
    c.dragBehavior = new QComboBox(c.dragRow);
    c.dragBehavior->setObjectName(QString::fromLatin1(shelfDragBehaviorName));
    // The label beside the box is not linked to it, so a screen reader needs the name on the box
    // itself.
    c.dragBehavior->setAccessibleName(generalText(GeneralTextKey::shelfDragBehavior));
    // The order matters: syncShelf selects move as index 0 and copy as index 1. The second
    // argument is the value that gets stored, which does not depend on the language of the visible
    // text.
    c.dragBehavior->addItem(generalText(GeneralTextKey::shelfDragMove), QString::fromLatin1(kGeneralDragMove));
    c.dragBehavior->addItem(generalText(GeneralTextKey::shelfDragCopy), QString::fromLatin1(kGeneralDragCopy));
    c.dragBehavior->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dragLayout->addWidget(c.dragBehavior);
    section->addRow(c.dragRow);

    c.shelfAutoReveal = SettingsStyle::toggle(generalText(GeneralTextKey::shelfAutoReveal),
                                              QString::fromLatin1(shelfAutoRevealName), section);
    section->addRow(c.shelfAutoReveal);
    c.shelfAutoRevealHint = SettingsStyle::hint(generalText(GeneralTextKey::shelfAutoRevealDescription), section);
    c.shelfAutoRevealHint->setObjectName(QString::fromLatin1(shelfAutoRevealHintName));
    section->addRow(c.shelfAutoRevealHint);

    connect(c.shelfEnabled, &QAbstractButton::toggled, this, &GeneralSettingsTab::userToggledShelfEnabled);
    connect(c.shelfLaunchAtLogin, &QAbstractButton::toggled, this, &GeneralSettingsTab::userToggledLaunchAtLogin);
    // activated comes from the user's choice and not from setCurrentIndex, so showing the stored
    // value in syncShelf does not arrive here.
    connect(c.dragBehavior, &QComboBox::activated, this, &GeneralSettingsTab::userChoseDragBehavior);
    connect(c.shelfAutoReveal, &QAbstractButton::toggled, this, [this](bool on) {
        generalStore().setValue(QString::fromLatin1(ShelfPreferenceKeys::autoReveal), on);
    });
    return section;
}

QWidget *GeneralSettingsTab::buildUpdatesSection(QWidget *parent)
{
    auto *section = new SettingsSection(generalSourceText(QT_TRANSLATE_NOOP("Kit", "更新")), parent);
    section->setObjectName(QStringLiteral("settings.updates.section"));
    Controls &c = *m_controls;
    c.automaticChecks = SettingsStyle::toggle(generalSourceText(QT_TRANSLATE_NOOP("Kit", "自动检查更新")),
                                              QString::fromLatin1(updatesAutomaticName), section);
    section->addRow(c.automaticChecks);
    // A build without an update feed never asks anyone: the footnote says so instead of naming a domain.
    QLabel *footnote =
        SettingsStyle::hint(hasUpdateSource() ? automaticChecksFootnote() : noUpdateSourceFootnote(), section);
    // The text of this hint is chosen once, while the section is built; syncUpdates later touches
    // only the switches.
    footnote->setObjectName(QString::fromLatin1(updatesAutomaticHintName));
    section->addRow(footnote);

    // This build never downloads or installs anything: the download setting is kept as the user left it, and its
    // switch is not shown.
    c.installColumn = new QWidget(section);
    c.installColumn->setObjectName(QString::fromLatin1(updatesInstallColumnName));
    auto *install = new QVBoxLayout(c.installColumn);
    install->setContentsMargins(0, 0, 0, 0);
    install->setSpacing(8);
    // Built and kept in step although it is hidden, so syncUpdates can treat both update switches
    // alike without asking whether this one exists.
    c.automaticDownloads = SettingsStyle::toggle(generalSourceText(QT_TRANSLATE_NOOP("Kit", "自动下载并安装")),
                                                 QString::fromLatin1(updatesInstallName), c.installColumn);
    install->addWidget(c.automaticDownloads);
    install->addWidget(SettingsStyle::hint(
        generalSourceText(QT_TRANSLATE_NOOP(
            "Kit", "新版本在后台下载，退出 Zelvo Rozidedor 时安装，下次打开即为新版。关闭后，发现新版本时会先询问你。")),
        c.installColumn));
    section->addRow(c.installColumn);
    // An explicit hide outlasts the showing of the parent, so the column stays hidden when the
    // page appears. syncUpdates changes only whether it is enabled and dimmed, not whether it is
    // visible.
    c.installColumn->setVisible(false);

    // The updater keeps this setting, so it goes through its setter and not into a preferences
    // store. Without an updater the toggle has nothing to change.
    connect(c.automaticChecks, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_updates)
            m_updates->setAutomaticChecksEnabled(on);
    });
    connect(c.automaticDownloads, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_updates)
            m_updates->setAutomaticDownloadsEnabled(on);
    });
    return section;
}

QWidget *GeneralSettingsTab::buildPrivacySection(QWidget *parent)
{
    auto *section = new SettingsSection(generalSourceText(QT_TRANSLATE_NOOP("Kit", "隐私")), parent);
    section->setObjectName(QStringLiteral("settings.privacy.section"));
    Controls &c = *m_controls;
    c.shareCrash = SettingsStyle::toggle(generalSourceText(QT_TRANSLATE_NOOP("Kit", "发送崩溃报告")),
                                         QString::fromLatin1(privacyCrashName), section);
    section->addRow(c.shareCrash);
    section->addRow(SettingsStyle::hint(
        generalSourceText(QT_TRANSLATE_NOOP(
            "Kit", "崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。")),
        section));
    c.shareUsage = SettingsStyle::toggle(generalSourceText(QT_TRANSLATE_NOOP("Kit", "发送匿名使用数据")),
                                         QString::fromLatin1(privacyUsageName), section);
    section->addRow(c.shareUsage);
    // Names the service through a placeholder, so the translated sentence does not have to contain
    // it.
    section->addRow(SettingsStyle::hint(usageStatisticsFootnote(), section));
    c.privacyLink = new GeneralPrivacyLink(section);
    c.privacyLink->setObjectName(QString::fromLatin1(privacyPolicyName));
    section->addRow(c.privacyLink);

    // Only the keys are written: the prompt's own flag stays as it is.
    connect(c.shareCrash, &QAbstractButton::toggled, this, [this](bool on) {
        consentStore().setValue(QString::fromLatin1(TelemetryPreferences::shareCrashDiagnosticsKey), on);
    });
    connect(c.shareUsage, &QAbstractButton::toggled, this, [this](bool on) {
        consentStore().setValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), on);
    });
    // clicked instead of toggled, since the link has no state; the keyboard triggers it as well.
    connect(c.privacyLink, &QAbstractButton::clicked, this, &GeneralSettingsTab::openPrivacyPolicy);
    return section;
}

void GeneralSettingsTab::connectStores()
{
    // Follows changes made elsewhere while the page exists. With this object as receiver, the
    // connections end when it is destroyed.
    connect(generalStore().notifier(), &PreferencesNotifier::changed, this, &GeneralSettingsTab::generalKeyChanged);
    // Compared by address: the two may be one and the same store. In that case generalKeyChanged
    // already passes each key on to consentKeyChanged, and a second connection would handle every
    // change twice.
    if (&consentStore() != &generalStore())
        connect(consentStore().notifier(), &PreferencesNotifier::changed, this,
                &GeneralSettingsTab::consentKeyChanged);
    if (m_shelfRuntime) {
        ShelfLoginItemController &loginItems = m_shelfRuntime->loginItems();
        // Status and error share one handler because syncLoginItem reads both afresh, so it does
        // not matter which signal comes first.
        connect(&loginItems, &ShelfLoginItemController::statusChanged, this, &GeneralSettingsTab::syncLoginItem);
        connect(&loginItems, &ShelfLoginItemController::lastErrorDescriptionChanged, this,
                &GeneralSettingsTab::syncLoginItem);
    }
    if (m_updates)
        connect(m_updates, &AppUpdateController::changed, this, &GeneralSettingsTab::syncUpdates);
}

// Showing what is stored -------------------------------------------------------------------------------------------

namespace {

/// Shows a stored value without it counting as the user's change.
void showGeneralChecked(QAbstractButton *button, bool checked)
{
    // setChecked emits toggled, and the handlers connected to it would store the value just read,
    // or call the updater or the shelf runtime. The blocker lasts until the function returns and
    // then restores the previous state.
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

} // namespace

// Brings the whole page in line with the stores, the login item and the updater. Used once, at
// construction; later changes call the single sync methods.
void GeneralSettingsTab::syncFromStores()
{
    const Preferences &store = generalStore();
    showGeneralChecked(m_controls->restoreLastWorkspace,
                       store.boolValue(QString::fromLatin1(kGeneralRestoreKey), kGeneralRestoreDefault));
    syncShelf();
    syncLoginItem();
    syncUpdates();
    syncConsents();
}

void GeneralSettingsTab::syncShelf()
{
    const Preferences &store = generalStore();
    Controls &c = *m_controls;
    // Read first because it decides below whether the other shelf controls can be used.
    const bool enabled =
        store.boolValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), kGeneralShelfEnabledDefault);
    showGeneralChecked(c.shelfEnabled, enabled);
    // The stored value is shown even while the shelf is off. A launch switch that is on stays on,
    // only disabled, so the user's choice is still there when the shelf is switched on again.
    showGeneralChecked(c.shelfLaunchAtLogin, store.boolValue(QString::fromLatin1(ShelfPreferenceKeys::launchAtLogin),
                                                             kGeneralLaunchAtLoginDefault));
    showGeneralChecked(c.shelfAutoReveal, store.boolValue(QString::fromLatin1(ShelfPreferenceKeys::autoReveal),
                                                          kGeneralAutoRevealDefault));
    // Any stored value but "copy" is a move, as the shelf reads it.
    const bool copy =
        store.stringValue(QString::fromLatin1(ShelfPreferenceKeys::dragBehavior)) == QLatin1String(kGeneralDragCopy);
    {
        const QSignalBlocker blocker(c.dragBehavior);
        // The indexes follow the order in which buildShelfSection adds the items: a stored "copy"
        // gives 1, anything else 0.
        c.dragBehavior->setCurrentIndex(copy ? 1 : 0);
    }
    // Disabled while the shelf is off; the two hints are dimmed instead, the drag row only disabled.
    c.shelfLaunchAtLogin->setEnabled(enabled);
    c.dragRow->setEnabled(enabled);
    c.shelfAutoReveal->setEnabled(enabled);
    // Dimmed exactly when the controls they explain are disabled; turning the shelf on clears
    // both.
    SettingsStyle::setDimmed(c.shelfLaunchAtLoginHint, !enabled);
    SettingsStyle::setDimmed(c.shelfAutoRevealHint, !enabled);
}

void GeneralSettingsTab::syncLoginItem()
{
    Controls &c = *m_controls;
    // Without a shelf runtime there is no login item to ask, so the row says not registered and
    // the error line is hidden.
    if (!m_shelfRuntime) {
        c.loginStatus->setValue(generalText(GeneralTextKey::shelfLoginNotRegistered));
        c.loginError->setVisible(false);
        return;
    }
    const ShelfLoginItemController &loginItems = m_shelfRuntime->loginItems();
    // Already set to a valid text, so a status that matches no case still shows something. The
    // switch has no default branch, which lets a compiler warn when an enumerator is added and not
    // handled.
    GeneralTextKey statusText = GeneralTextKey::shelfLoginNotRegistered;
    switch (loginItems.status()) {
    case ShelfLoginItemStatus::NotRegistered: statusText = GeneralTextKey::shelfLoginNotRegistered; break;
    case ShelfLoginItemStatus::Enabled: statusText = GeneralTextKey::shelfLoginEnabled; break;
    case ShelfLoginItemStatus::RequiresApproval: statusText = GeneralTextKey::shelfLoginRequiresApproval; break;
    case ShelfLoginItemStatus::NotFound: statusText = GeneralTextKey::shelfLoginNotFound; break;
    }
    c.loginStatus->setValue(generalText(statusText));
    const std::optional<QString> &error = loginItems.lastErrorDescription();
    // The error is shown in addition to the status, not instead of it. When it goes away, the line
    // is hidden and its text emptied, so no old message reappears.
    c.loginError->setVisible(error.has_value());
    c.loginError->setText(error ? SettingsLocalization::format(GeneralTextKey::shelfLoginItemFailure, {*error})
                                : QString());
}

void GeneralSettingsTab::syncUpdates()
{
    Controls &c = *m_controls;
    // Without a feed the switch keeps showing the updater's setting, but there is nothing it could switch on.
    c.automaticChecks->setEnabled(hasUpdateSource());
    // Returns only after the switch has been set: hasUpdateSource() is false without an updater,
    // so the switch is disabled in that case too.
    if (!m_updates)
        return;
    const bool checks = m_updates->automaticChecksEnabled();
    showGeneralChecked(c.automaticChecks, checks);
    // The download switch keeps showing the updater's value while checks are off, disabled and dimmed.
    showGeneralChecked(c.automaticDownloads, m_updates->automaticDownloadsEnabled());
    // The download setting has a use only while checks run, so its column follows the checks
    // value. Its own value is left as it is: with checks off and downloads on, the switch stays on
    // but cannot be used.
    c.installColumn->setEnabled(checks);
    SettingsStyle::setDimmed(c.installColumn, !checks);
}

void GeneralSettingsTab::syncConsents()
{
    // Both consents fall back to false, so a user who has not been asked, or has not answered, is
    // shown as not having agreed.
    const Preferences &store = consentStore();
    showGeneralChecked(m_controls->shareCrash,
                       store.boolValue(QString::fromLatin1(TelemetryPreferences::shareCrashDiagnosticsKey), false));
    showGeneralChecked(m_controls->shareUsage,
                       store.boolValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), false));
}

void GeneralSettingsTab::generalKeyChanged(const QString &key)
{
    // The key decides how much is read again: the restore switch alone, or the shelf section as a
    // whole, since its controls depend on each other. Other keys change nothing in this part.
    if (key == QLatin1String(kGeneralRestoreKey)) {
        showGeneralChecked(m_controls->restoreLastWorkspace,
                           generalStore().boolValue(key, kGeneralRestoreDefault));
    } else if (key.startsWith(QLatin1String("general.shelf"))) {
        // Matched by prefix, so a change of one shelf key refreshes the whole group without a list
        // of the keys here.
        syncShelf();
    }
    // One store may hold both.
    consentKeyChanged(key);
}

void GeneralSettingsTab::consentKeyChanged(const QString &key)
{
    // The key only tells that something changed; syncConsents reads the values from the consent
    // store. So a call passed on for a key in the other store still shows what the consent store
    // holds.
    if (key == QLatin1String(TelemetryPreferences::shareCrashDiagnosticsKey)
        || key == QLatin1String(TelemetryPreferences::shareUsageStatisticsKey))
        syncConsents();
}

// The user's changes -----------------------------------------------------------------------------------------------

void GeneralSettingsTab::userToggledShelfEnabled(bool on)
{
    // Order matters: the value is stored first because syncShelf reads it from the store to enable
    // or disable the rows below, and the runtime is told to apply the preferences only after that.
    // Without a runtime the choice is just stored.
    generalStore().setValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), on);
    syncShelf();
    if (m_shelfRuntime)
        m_shelfRuntime->applyPreferences();
}

void GeneralSettingsTab::userToggledLaunchAtLogin(bool on)
{
    // No syncShelf here, because no other control depends on this value. What became of the
    // request shows up later through the login item's signals, which update the status and error
    // lines.
    generalStore().setValue(QString::fromLatin1(ShelfPreferenceKeys::launchAtLogin), on);
    if (m_shelfRuntime)
        m_shelfRuntime->applyPreferences();
}

void GeneralSettingsTab::userChoseDragBehavior(int index)
{
    // Takes the stored word from the item's data, not its visible text, so the store holds the
    // same value in every language. The assertion catches an item that was added without data.
    const QString value = m_controls->dragBehavior->itemData(index).toString();
    Q_ASSERT(!value.isEmpty());
    generalStore().setValue(QString::fromLatin1(ShelfPreferenceKeys::dragBehavior), value);
}

void GeneralSettingsTab::openPrivacyPolicy()
{
    // The address is looked up at the click, from the languages preferred at that moment.
    const QUrl url = AppExternalLinks::privacyURL(KitLocalization::preferredLocalizations());
    if (m_openUrl)
        DesktopHandoff::open(url, this, m_openUrl);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and are left out here. A show caused by the application, such as opening this page,
// asks the login item for its status again; a change then arrives through statusChanged and
// syncLoginItem.
void GeneralSettingsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An approval or a removal made outside since the last look shows now.
    if (m_shelfRuntime && !event->spontaneous())
        m_shelfRuntime->loginItems().refreshPresentedStatus();
}

} // namespace zelvo
