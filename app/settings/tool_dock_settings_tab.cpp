/*
 * Builds a page with one row per dock client and keeps it in line with an AgentDockState. build
 * lays out the widgets once; refreshRows fills in icons, status texts, switch positions and
 * colours, and runs again when the state or the look changes and after a click on a switch.
 * Showing the page or pressing the recheck button only asks the state to refresh, and the rows
 * follow when it emits changed. The state is not owned here, so it is held by a QPointer and
 * checked before use. The materials button asks about the folder on a pool thread and goes on in a
 * coroutine.
 */
#include "app/settings/tool_dock_settings_tab.h"

#include "app/dock/app_dock_file_icon_provider.h"
#include "app/dock/chatgpt_classic_badge.h"
#include "app/settings/settings_context.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "app/settings/settings_toggle.h"
#include "app/shell/app_model.h"
#include "app/window/desktop_handoff.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

// These constants are only marked for extraction, under the context "Kit"; the lookup happens when
// a KitTextContext is asked for them. sourceTexts lists the same constants, so a new one has to be
// added there too.
constexpr const char *toolDockHeadingText = QT_TRANSLATE_NOOP("Kit", "AI 助手应用");
constexpr const char *toolDockIntroText = QT_TRANSLATE_NOOP("Kit", "在所有空间的工具坞显示，随时可以关闭。");
constexpr const char *toolDockClaudeInstalledText = QT_TRANSLATE_NOOP("Kit", "Cowork · 已安装");
constexpr const char *toolDockClaudeMissingText = QT_TRANSLATE_NOOP("Kit", "Cowork · 未安装");
constexpr const char *toolDockCodexInstalledText = QT_TRANSLATE_NOOP("Kit", "已安装");
constexpr const char *toolDockCodexMissingText = QT_TRANSLATE_NOOP("Kit", "未安装");
constexpr const char *toolDockChatInstalledText = QT_TRANSLATE_NOOP("Kit", "已安装 · 只能打开");
constexpr const char *toolDockChatMissingText = QT_TRANSLATE_NOOP("Kit", "未安装 · 仅打开应用");
constexpr const char *toolDockDetectText = QT_TRANSLATE_NOOP("Kit", "自动识别已安装的应用");
constexpr const char *toolDockRecheckText = QT_TRANSLATE_NOOP("Kit", "重新检查");
constexpr const char *toolDockLaunchNoteText
    = QT_TRANSLATE_NOOP("Kit", "客户端无需预先启动。点击图标或确认打开材料时，Zelvo Rozidedor 会启动它。");
constexpr const char *toolDockMaterialsText = QT_TRANSLATE_NOOP("Kit", "材料清单保存在「文稿 / Zelvo Materials」");
constexpr const char *toolDockManageText = QT_TRANSLATE_NOOP("Kit", "管理…");
// The %@ is the place of the client's name, filled in by texts.format in build.
constexpr const char *toolDockPinText = QT_TRANSLATE_NOOP("Kit", "固定 %@");

constexpr int toolDockIconSize = 30;

QThreadPool &toolDockFolderPool()
{
    // Made on the first call; later calls, from whichever tab, get the same pool.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("tool-dock-materials"), QThread::NormalPriority, 1);
    return pool;
}

/// The icon of a row: the application's own icon when installed, else a dashed outline of one.
QPixmap toolDockIcon(AgentDockClient client, const AppDockResolvedApplication *application, qreal scale,
                     Appearance appearance)
{
    // Sized in device pixels and then given the ratio, so that the painting below works in logical
    // units: at scale 2 the pixmap is 60 × 60 while the frame still runs from 0 to 30. The ratio
    // has to be set before the painter is opened on the pixmap.
    QPixmap pixmap(QSize(toolDockIconSize, toolDockIconSize) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, toolDockIconSize, toolDockIconSize);
    QIcon icon;
    if (application)
        icon = AppDockFileIconProvider::applicationIcon(application->iconName);
    // An installed application whose icon comes back null also gets the outline, while its status
    // text still says installed.
    if (!icon.isNull()) {
        icon.paint(&painter, frame.toRect());
    } else {
        QPen pen(DesignTokens::Colors::textSecondary().resolve(appearance), 1.5);
        // Dash lengths count in pen widths: with a pen of 1.5, the values 2.5 and 2.0 give 3.75
        // drawn and 3 left open, before the pen's caps are added.
        pen.setDashPattern({2.5, 2.0});
        painter.setPen(pen);
        painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 6, 6);
    }
    if (client == AgentDockClient::ChatGPT) {
        // The dock's own badge, in the icon's bottom-right corner.
        constexpr qreal side = ChatGPTClassicBadge::side;
        // Painted last, so that it lies on top of the icon and of the outline alike.
        ChatGPTClassicBadge::paint(painter, QRectF(frame.right() - side, frame.bottom() - side, side, side),
                                   appearance);
    }
    return pixmap;
}

// Makes a wrapping label that shows its text literally, whatever markup characters it holds. No
// colour is set here: a secondary label must also be added to Parts::secondaryLabels, which
// refreshRows tints.
QLabel *toolDockLabel(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setProperty("secondaryText", secondary);
    return label;
}

} // namespace

namespace {

// Without a reveal function in the context that hook stays empty, and openFolder is left empty in
// either case; the tab's constructor puts its own functions in place of empty ones.
ToolDockSettingsTab::FolderHooks toolDockFolderHooks(const SettingsContext &context)
{
    ToolDockSettingsTab::FolderHooks hooks;
    if (context.reveal)
        hooks.reveal = [reveal = context.reveal](const QString &path) { reveal({path}); };
    return hooks;
}

} // namespace

// Holds what build creates and refreshRows needs later. The widget pointers do not own anything:
// the widgets belong to their Qt parents inside the tab.
struct ToolDockSettingsTab::Parts
{
    // Turns null if the state is destroyed before the tab; at the next refresh the rows then read
    // as not installed.
    QPointer<AgentDockState> state;
    FolderHooks hooks;
    struct Row
    {
        AgentDockClient client;
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
        SettingsToggle *pin = nullptr;
    };
    QList<Row> rows;
    QList<QLabel *> secondaryLabels;
    QList<QAbstractButton *> accentButtons;
};

// Needs a context with a model, which is dereferenced at once. The settings window leaves this tab
// out when there is none.
ToolDockSettingsTab::ToolDockSettingsTab(const SettingsContext &context, QWidget *parent)
    : ToolDockSettingsTab(context.model->agentDockState(), toolDockFolderHooks(context), parent)
{
}

ToolDockSettingsTab::ToolDockSettingsTab(AgentDockState &state, FolderHooks hooks, QWidget *parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>())
{
    m_parts->state = &state;
    // What the file manager does not take is said over the settings window (the hooks are this tab's own).
    if (!hooks.openFolder)
        hooks.openFolder = [this](const QString &folder) { DesktopHandoff::open(QUrl::fromLocalFile(folder), this); };
    if (!hooks.reveal)
        hooks.reveal = [this](const QString &path) { DesktopHandoff::reveal({path}, this); };
    // Stored only after both hooks are filled, so manageMaterials can call either one without
    // testing it.
    m_parts->hooks = std::move(hooks);
    setObjectName(QStringLiteral("settings.toolDock"));
    // Has to come before refreshRows, which walks the rows, labels and buttons that build
    // registers in Parts.
    build();
    connect(&state, &AgentDockState::changed, this, [this] { refreshRows(); });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { refreshRows(); });
    refreshRows();
}

ToolDockSettingsTab::~ToolDockSettingsTab() = default;

// The result depends only on the arguments and the current text context. The installed flag picks
// one of the client's two texts; for ChatGPT both also say that the application can only be
// opened.
QString ToolDockSettingsTab::status(AgentDockClient client, bool installed)
{
    const KitTextContext texts = KitTextContext::current();
    switch (client) {
    case AgentDockClient::Claude: return texts.text(installed ? toolDockClaudeInstalledText : toolDockClaudeMissingText);
    case AgentDockClient::Codex: return texts.text(installed ? toolDockCodexInstalledText : toolDockCodexMissingText);
    case AgentDockClient::ChatGPT: return texts.text(installed ? toolDockChatInstalledText : toolDockChatMissingText);
    }
    // There is no default branch, so a new client needs a case of its own above.
    Q_UNREACHABLE();
    return {};
}

QString ToolDockSettingsTab::materialsFolder()
{
    return AgentContextMaterials::defaultDirectory();
}

QList<const char *> ToolDockSettingsTab::sourceTexts()
{
    return {toolDockHeadingText,         toolDockIntroText,         toolDockClaudeInstalledText,
            toolDockClaudeMissingText,   toolDockCodexInstalledText, toolDockCodexMissingText,
            toolDockChatInstalledText,   toolDockChatMissingText,   toolDockDetectText,
            toolDockRecheckText,         toolDockLaunchNoteText,    toolDockMaterialsText,
            toolDockManageText,          toolDockPinText};
}

void ToolDockSettingsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing looks for the applications again.
    if (m_parts->state)
        m_parts->state->refresh();
}

void ToolDockSettingsTab::build()
{
    Parts &parts = *m_parts;
    const KitTextContext texts = KitTextContext::current();
    namespace F = DesignTokens::Fonts;

    QVBoxLayout *column = SettingsStyle::scrollingColumn(this, QStringLiteral("toolDock"), 24);
    // The widget that the column lays out; it becomes the parent of the labels, the section and
    // the buttons below.
    QWidget *content = column->parentWidget();

    column->addWidget(toolDockLabel(texts.text(toolDockHeadingText), F::bodyEmphasis(), false, content));
    parts.secondaryLabels.append(toolDockLabel(texts.text(toolDockIntroText), F::caption(), true, content));
    column->addWidget(parts.secondaryLabels.last());

    auto *section = new SettingsSection(std::nullopt, content);
    for (const AgentDockClient client : allAgentDockClients()) {
        // A divider goes before each row but the first, so three clients would get two dividers.
        if (client != allAgentDockClients().first()) {
            section->addRow(SettingsStyle::divider(section));
        }
        auto *row = new QWidget(section);
        row->setObjectName(QStringLiteral("settings.toolDock.") + agentDockClientId(client));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // Filled step by step and copied into parts.rows at the end of the pass; a field set after
        // that append would be missing from the stored row.
        Parts::Row entry{client};
        entry.icon = new QLabel(row);
        entry.icon->setFixedSize(toolDockIconSize, toolDockIconSize);
        entry.icon->setObjectName(row->objectName() + QStringLiteral(".icon"));
        line->addWidget(entry.icon);
        auto *names = new QVBoxLayout();
        names->setSpacing(4);
        names->addWidget(toolDockLabel(agentDockClientName(client), F::bodyEmphasis(), false, row));
        entry.status = toolDockLabel(QString(), F::caption(), true, row);
        entry.status->setObjectName(row->objectName() + QStringLiteral(".status"));
        parts.secondaryLabels.append(entry.status);
        names->addWidget(entry.status);
        // The stretch gives the names the spare width. The switch beside them has an empty label,
        // so its hint is 44 px wide: 0 of text, 12 of gap and 32 of track.
        line->addLayout(names, 1);
        // The switch's label is the row's name beside it.
        entry.pin = new SettingsToggle(QString(), row);
        entry.pin->setObjectName(row->objectName() + QStringLiteral(".pin"));
        // The switch has no text of its own to announce, so assistive tools get a name that
        // includes the client's.
        entry.pin->setAccessibleName(texts.format(toolDockPinText, {agentDockClientName(client)}));
        // setChecked does not emit clicked, so the refreshRows call in this handler cannot lead
        // back into it. The client is captured by value because the loop variable ends with each
        // pass.
        connect(entry.pin, &SettingsToggle::clicked, this, [this, client](bool checked) {
            if (m_parts->state)
                m_parts->state->setPinned(checked, client);
            // The switch shows what the state holds, also when it refused.
            refreshRows();
        });
        line->addWidget(entry.pin);
        section->addRow(row);
        parts.rows.append(entry);
    }
    column->addWidget(section);

    // Makes a flat button and registers it for tinting; the accent colour itself arrives with
    // refreshRows. Capturing parts by reference is enough because the lambda is used only while
    // build runs.
    const auto accentButton = [&parts, content](const QString &text, const char *name) {
        auto *button = new QPushButton(text, content);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(DesignTokens::Fonts::body());
        parts.accentButtons.append(button);
        return button;
    };
    auto *detect = new QHBoxLayout();
    parts.secondaryLabels.append(toolDockLabel(texts.text(toolDockDetectText), F::caption(), true, content));
    detect->addWidget(parts.secondaryLabels.last(), 1);
    QPushButton *recheck = accentButton(texts.text(toolDockRecheckText), "settings.toolDock.recheck");
    connect(recheck, &QPushButton::clicked, this, [this] {
        if (m_parts->state)
            m_parts->state->refresh();
    });
    detect->addWidget(recheck);
    column->addLayout(detect);
    parts.secondaryLabels.append(toolDockLabel(texts.text(toolDockLaunchNoteText), F::caption(), true, content));
    column->addWidget(parts.secondaryLabels.last());
    column->addWidget(SettingsStyle::divider(content));
    auto *materials = new QHBoxLayout();
    parts.secondaryLabels.append(toolDockLabel(texts.text(toolDockMaterialsText), F::caption(), true, content));
    materials->addWidget(parts.secondaryLabels.last(), 1, Qt::AlignTop);
    QPushButton *manage = accentButton(texts.text(toolDockManageText), "settings.toolDock.manage");
    connect(manage, &QPushButton::clicked, this, [this] { manageMaterials(); });
    materials->addWidget(manage, 0, Qt::AlignTop);
    column->addLayout(materials);
    column->addStretch(1);
}

void ToolDockSettingsTab::refreshRows()
{
    Parts &parts = *m_parts;
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    for (const Parts::Row &row : std::as_const(parts.rows)) {
        const AppDockResolvedApplication *application = nullptr;
        if (parts.state) {
            // An entry in the state's map is what counts as installed. Without an entry, or
            // without a state, the pointer stays null and the row gets the outline, the missing
            // text and a disabled switch.
            const auto found = parts.state->applications().constFind(row.client);
            if (found != parts.state->applications().constEnd())
                application = &*found;
        }
        row.icon->setPixmap(toolDockIcon(row.client, application, devicePixelRatioF(), appearance));
        row.status->setText(status(row.client, application != nullptr));
        // Keeps setChecked from emitting toggled for a change that the user did not make. A pinned
        // client whose application is gone still shows as on, but faded.
        const QSignalBlocker quiet(row.pin);
        row.pin->setChecked(parts.state && parts.state->isPinned(row.client));
        // A client that is not installed cannot be pinned or unpinned from here.
        row.pin->setEnabled(application != nullptr);
    }
    // Starts from the tab's own palette at each refresh, so that the labels differ from it in this
    // one role only. The buttons below are treated the same way.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, C::textSecondary().resolve(appearance));
    for (QLabel *label : std::as_const(parts.secondaryLabels))
        label->setPalette(secondary);
    QPalette accent = palette();
    accent.setColor(QPalette::ButtonText, C::accent().resolve(appearance));
    for (QAbstractButton *button : std::as_const(parts.accentButtons))
        button->setPalette(accent);
}

void ToolDockSettingsTab::manageMaterials()
{
    const QString folder = materialsFolder();
    // Whether the folder exists is asked off the GUI thread; the answer comes back while this tab lives.
    QFuture<bool> asking = runPooled(toolDockFolderPool(), [folder] { return QFileInfo::exists(folder); });
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, possibly before the answer is in.
    QCoro::Task<void> answering = [](QPointer<ToolDockSettingsTab> tab, QFuture<bool> asking,
                                     QString folder) -> QCoro::Task<void> {
        QCoro::Task<bool> settled = settledOnLaterTurn(std::move(asking));
        const bool exists = co_await settled;
        // The tab can be deleted during the wait, for example when SettingsWindow::buildTabs
        // replaces the pages, and its hooks go with it.
        if (!tab)
            co_return;
        // A missing folder is not created here; the directory that would hold it is revealed
        // instead, so for /a/b that is /a.
        if (exists)
            tab->m_parts->hooks.openFolder(folder);
        else
            tab->m_parts->hooks.reveal(QFileInfo(folder).absolutePath());
    }(QPointer<ToolDockSettingsTab>(this), std::move(asking), folder);
    // The callback is empty because all the work is done inside the task.
    QCoro::connect(std::move(answering), this, [] {});
}

} // namespace zelvo
