// `kitctl settings render [--tab T] (--db FILE | --no-model) [--prefs FILE] --appearance light|dark -o out.png`
// Builds the settings window as the application does (with the database's application model, or without one as
// after a failed start), on the stored tab or on T, lets its pending work settle, and writes the window's picture
// and beside it out.png.json: the tab titles, the current tab and each control of the current tab (object name or
// label) with its text, checked state, enabled state and opacity. The preferences file is read through a copy, so
// the command never changes it; the autostart folder and the update checker are the command's own.
//
// The AI tab keeps its keys in a keychain of the command's own, in memory, never the desktop's: --text-key-env and
// --vision-key-env name environment variables whose values it starts with. --ai-test text|vision|both presses that
// tab's "测试连接" and waits for the results before the picture is taken; --scroll-to NAME scrolls the current tab so
// that the widget of that object name is in view.

#include "tools/kitctl/kitctl.h"

#include "app/settings/model_settings_view.h"
#include "app/settings/settings_context.h"
#include "app/settings/settings_style.h"
#include "app/settings/settings_window.h"
#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "app/shell/app_model.h"
#include "app/shell/settings_tab.h"
#include "app/shell/system_shelf_login_item_service.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/settings_localization.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSaveFile>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Renders a real settings window from start to finish in one process. It parses the options,
// copies the preferences, builds the services that SettingsContext points to, shows the window and
// pumps events until the background pools are idle. Then come the optional connection tests and
// scrolling, each followed by another settle, so that the picture and the JSON report describe the
// same state. The order of the local objects in settingsRender matters: the window uses raw
// pointers to those declared before it. Bad options and failed files end the command by exception,
// which also removes the scratch folder.
const char *const kSettingsRenderUsage =
    "usage: kitctl settings render [--tab T] (--db FILE | --no-model) [--prefs FILE] --appearance light|dark "
    "-o out.png [--text-key-env VAR] [--vision-key-env VAR] [--ai-test text|vision|both] [--scroll-to NAME]\n";

// Replaces six colour roles of the application palette; the other roles keep what the platform
// gave them. It runs before the window is built, so the widgets start out with these colours.
void settingsRenderAppearance(bool dark)
{
    QPalette palette = QApplication::palette();
    // QColor::fromRgb ignores the alpha byte, so a value such as 0x1E1E1E is opaque. This setColor
    // overload covers the active, inactive and disabled groups alike, so a disabled control has
    // the same base colours as an enabled one.
    const auto set = [&](QPalette::ColorRole role, QRgb value) { palette.setColor(role, QColor::fromRgb(value)); };
    set(QPalette::Window, dark ? 0x1E1E1E : 0xF2F2F2);
    set(QPalette::WindowText, dark ? 0xEEEEEE : 0x111111);
    set(QPalette::Base, dark ? 0x2A2A2A : 0xFFFFFF);
    set(QPalette::Text, dark ? 0xEEEEEE : 0x111111);
    set(QPalette::Button, dark ? 0x333333 : 0xE8E8E8);
    set(QPalette::ButtonText, dark ? 0xEEEEEE : 0x111111);
    QApplication::setPalette(palette);
}

// Writes the whole file or leaves the old one in place: QSaveFile collects the bytes in a
// temporary file and puts it at the path on commit. A failed open, a short write and a failed
// commit raise the same error.
void settingsRenderWrite(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot write %1").arg(path));
}

// Alternates between delivering events and draining the pools, because finished background work
// can post events and handling those can start more work. It gives up silently after 200 rounds,
// so a window that never comes to rest is drawn as it then is.
void settingsRenderSettle()
{
    for (int round = 0; round < 200; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Idleness is sampled before the drain and again after the second event pass. A round that
        // began with work pending therefore does not count, even if the drain finished it.
        const bool idle = NamedPools::isIdle();
        NamedPools::drain(50);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The round >= 2 condition makes at least three passes, even when the pools are idle from
        // the start.
        if (idle && NamedPools::isIdle() && round >= 2)
            return;
    }
}

// The opacity a widget is drawn at: the product of the dimming of it and its ancestors up to `top`.
double settingsRenderOpacity(const QWidget *widget, const QWidget *top)
{
    double opacity = 1.0;
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        // Multiplied in before the check for `top`, so the dimming of `top` itself counts. A
        // control at 0.5 in a group at 0.4 under an undimmed top gives 0.5 * 0.4 * 1.0 = 0.2.
        opacity *= SettingsStyle::opacity(at);
        if (at == top)
            break;
    }
    return opacity;
}

// Describes one widget for the report. The text comes from the first matching kind; a widget of
// another kind would get an empty text.
json settingsRenderControl(const QWidget &widget, const QWidget &top)
{
    json control;
    QString text;
    std::optional<bool> checked;
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        text = button->text();
        if (button->isCheckable())
            checked = button->isChecked();
    } else if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        text = label->text();
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(&widget)) {
        // A field that hides its input is reported as one bullet per character, so a key typed
        // into it does not reach the report, though its length does: `abcd` becomes four bullets.
        text = edit->echoMode() == QLineEdit::Normal ? edit->text() : QString(edit->text().size(), u'•');
        control["placeholder"] = edit->placeholderText().toStdString();
    } else if (const auto *combo = qobject_cast<const QComboBox *>(&widget)) {
        text = combo->currentText();
    }
    // The object name wins over the text. Unnamed controls with equal labels get equal names, so a
    // reader of the report cannot rely on names being unique.
    control["name"] = (widget.objectName().isEmpty() ? text : widget.objectName()).toStdString();
    control["class"] = widget.metaObject()->className();
    control["text"] = text.toStdString();
    // Left out for controls that cannot be checked, which keeps them apart from an unchecked box,
    // reported as false.
    if (checked)
        control["checked"] = *checked;
    control["enabled"] = widget.isEnabled();
    control["opacity"] = settingsRenderOpacity(&widget, &top);
    return control;
}

// Collects the buttons, labels, line edits and combo boxes of one tab as a flat array; containers
// are passed over, but their dimming still shows in each control's opacity.
json settingsRenderControls(QWidget &content)
{
    json controls = json::array();
    const auto visit = [&](QWidget &widget) {
        // Tests for hiding between the widget and the content, not for being on screen. A control
        // scrolled out of view is therefore still reported, while one inside a hidden group is
        // not.
        if (!widget.isVisibleTo(&content))
            return;
        if (qobject_cast<QAbstractButton *>(&widget) || qobject_cast<QLabel *>(&widget)
            || qobject_cast<QLineEdit *>(&widget) || qobject_cast<QComboBox *>(&widget))
            controls.push_back(settingsRenderControl(widget, content));
    };
    // findChildren returns descendants without the widget it is called on, so the content is
    // visited separately.
    visit(content);
    for (QWidget *child : content.findChildren<QWidget *>())
        visit(*child);
    return controls;
}

// AI tab: an in-memory keychain holding the keys of the named environment variables.
std::shared_ptr<SecretStore> settingsRenderModelSecrets(const ParsedArguments &parsed)
{
    auto secrets = std::make_shared<InMemorySecretStore>();
    const QList<std::pair<const char *, QString>> accounts{{"text-key-env", ModelSettings::kTextAccount},
                                                           {"vision-key-env", ModelSettings::kVisionAccount}};
    // Each option carries the name of a variable, not the key itself. An option left out puts
    // nothing into the store for its account.
    for (const auto &[option, account] : accounts) {
        const std::optional<QString> variable = parsed.option(QString::fromLatin1(option));
        if (!variable)
            continue;
        const QByteArray value = qgetenv(variable->toLocal8Bit().constData());
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the two
        // share one error.
        if (value.isEmpty())
            throw UsageError(QStringLiteral("the variable %1 is empty or unset\n").arg(*variable));
        secrets->put(account, value);
    }
    return secrets;
}

// AI tab: presses the chosen connection tests and waits (at most 70 s) until they have finished.
void settingsRenderModelTests(SettingsWindow &window, const QString &which)
{
    // A null result covers both a missing tab and content of another type.
    auto *tab = qobject_cast<ModelSettingsView *>(window.tabContent(QStringLiteral("models")));
    if (!tab)
        throw UsageError(QStringLiteral("--ai-test needs the AI tab\n"));
    const bool text = which == QLatin1String("text") || which == QLatin1String("both");
    const bool vision = which == QLatin1String("vision") || which == QLatin1String("both");
    // Any other word leaves both flags false and is refused here, before a test has started.
    if (!text && !vision)
        throw UsageError(QStringLiteral("--ai-test is text, vision or both\n"));
    // One deadline covers loading the keys and running the tests: if the keys take 20 s, 50 s
    // remain for the results.
    QDeadlineTimer deadline(70'000);
    // Checks the condition first, so a finished state costs no wait. Events must be processed
    // while waiting, since the tab's state changes on this thread's event loop. Running out of
    // time raises no error; the picture then shows whatever state the tab is in.
    const auto waitFor = [&](const std::function<bool()> &done) {
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    };
    waitFor([tab] { return tab->keysLoaded(); });
    if (text)
        tab->startTextTest();
    // Both tests are started before either is awaited, so with `both` they share the remaining
    // time instead of queueing for it.
    if (vision)
        tab->startVisionTest();
    waitFor([tab] { return !tab->textTesting() && !tab->visionTesting(); });
}

// Takes the list by value because it rewrites the short output option before parsing.
int settingsRender(QStringList args)
{
    for (QString &arg : args) {
        if (arg == QLatin1String("-o"))
            arg = QStringLiteral("--output");
    }
    // Looked up in the raw arguments because the spec needs the answer before parsing: it decides
    // whether a database is demanded at all.
    const bool noModel = args.contains(QStringLiteral("--no-model"));
    const CommandSpec spec{QString::fromLatin1(kSettingsRenderUsage),
                           {QStringLiteral("tab"), QStringLiteral("prefs"), QStringLiteral("appearance"),
                            QStringLiteral("output"), QStringLiteral("text-key-env"), QStringLiteral("vision-key-env"),
                            QStringLiteral("ai-test"), QStringLiteral("scroll-to")},
                           {QStringLiteral("no-model")},
                           0,
                           0,
                           noModel ? DatabaseUse::None : DatabaseUse::Existing};
    const Invocation invocation = parseAndOpen(args, spec);
    const ParsedArguments &parsed = invocation.arguments;
    const std::optional<QString> output = parsed.option(QStringLiteral("output"));
    if (!output || output->isEmpty())
        throw UsageError(QStringLiteral("missing -o\n") + QString::fromLatin1(kSettingsRenderUsage));
    const std::optional<QString> appearance = parsed.option(QStringLiteral("appearance"));
    if (!appearance || (*appearance != QLatin1String("light") && *appearance != QLatin1String("dark")))
        throw UsageError(QStringLiteral("--appearance is light or dark\n") + QString::fromLatin1(kSettingsRenderUsage));

    // A copy of the given preferences: choosing a tab stores it, and the command leaves the file as it was.
    QTemporaryDir scratch;
    // The folder is deleted when the function is left, by return or by exception. It is declared
    // before the preferences and the services that use paths inside it, so it goes after them.
    if (!scratch.isValid())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot make a scratch folder"));
    const QString prefsCopy = scratch.filePath(QStringLiteral("prefs.conf"));
    // Without --prefs nothing is copied, and the preferences begin at a path where no file exists
    // yet.
    if (const std::optional<QString> prefsFile = parsed.option(QStringLiteral("prefs"))) {
        if (!QFile::exists(*prefsFile))
            throw CommandError(QStringLiteral("missingFile"), QStringLiteral("no preferences file at %1").arg(*prefsFile));
        if (!QFile::copy(*prefsFile, prefsCopy))
            throw CommandError(QStringLiteral("unreadableFile"), QStringLiteral("cannot read %1").arg(*prefsFile));
        // QFile::copy carries the permissions over, so a read-only original would give a read-only
        // copy in which the chosen tab could not be stored.
        QFile::setPermissions(prefsCopy, QFile::ReadOwner | QFile::WriteOwner);
    }
    Preferences preferences(prefsCopy);
    // The tab is chosen through the stored setting, so this must happen before the window is
    // built. The id is not checked here; `currentTab` in the report tells which tab was really
    // shown.
    if (const std::optional<QString> tab = parsed.option(QStringLiteral("tab")))
        preferences.setValue(QString::fromLatin1(SettingsTab::storageKey), *tab);

    settingsRenderAppearance(*appearance == QLatin1String("dark"));
    std::shared_ptr<AppModel> model;
    // With --no-model the pointer stays null, and the window gets a null model through its
    // context.
    if (invocation.db)
        model = AppModel::create(invocation.db, preferences);
    ShelfLoginItemController loginItems(std::make_shared<SystemShelfLoginItemService>(
        QCoreApplication::applicationFilePath(), scratch.filePath(QStringLiteral("autostart"))));
    ShelfFeatureRuntime shelfRuntime(preferences, loginItems);
    AppUpdateController updates(preferences, AppUpdateBuildInfo::current(), Clock::system());

    // The context holds plain pointers to the locals above, which must outlive the window. Declare
    // anything new that it points to before the window as well.
    SettingsContext context;
    context.model = model.get();
    context.shelfRuntime = &shelfRuntime;
    context.updates = &updates;
    context.preferences = &preferences;
    context.folderChooser = SettingsFolderChooser::fileDialog();
    // Does nothing, so that revealing files opens no file manager during a render.
    context.reveal = [](const QStringList &) {};
    context.bundle = SettingsLocalization::runningBundle();
    context.modelSecrets = settingsRenderModelSecrets(parsed);

    auto window = std::make_unique<SettingsWindow>(context);
    window->present();
    settingsRenderSettle();
    // The tests run before the scrolling, because their result texts can change the layout and
    // move the target out of view again.
    if (const std::optional<QString> tests = parsed.option(QStringLiteral("ai-test"))) {
        settingsRenderModelTests(*window, *tests);
        settingsRenderSettle();
    }
    if (const std::optional<QString> name = parsed.option(QStringLiteral("scroll-to"))) {
        QWidget *content = window->tabContent(window->currentTabId());
        // The search goes through all descendants of the content but does not match the content
        // widget itself.
        QWidget *target = content ? content->findChild<QWidget *>(*name) : nullptr;
        if (!target)
            throw UsageError(QStringLiteral("no widget named %1 in the current tab\n").arg(*name));
        // Walks outwards from the target and stops at the innermost scroll area whose content
        // holds it. A target outside any scroll area is accepted and nothing moves.
        for (QWidget *at = target->parentWidget(); at; at = at->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(at); scroll && scroll->widget() && scroll->widget()->isAncestorOf(target)) {
                // Keeps a vertical margin of 16 pixels, so the target does not stick to the edge
                // of the view.
                scroll->ensureWidgetVisible(target, 0, 16);
                break;
            }
        }
        settingsRenderSettle();
    }

    const QImage picture = window->grab().toImage();
    QByteArray png;
    {
        // The PNG is encoded in memory first, so a failed encoding leaves no file behind. The
        // block closes the buffer before the bytes are written out.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot encode the picture"));
    }
    settingsRenderWrite(*output, png);

    json report;
    json titles = json::array();
    for (int i = 0; i < window->tabWidget()->count(); ++i)
        titles.push_back(window->tabWidget()->tabText(i).toStdString());
    report["tabs"] = titles;
    json ids = json::array();
    for (const QString &id : window->tabIds())
        ids.push_back(id.toStdString());
    report["tabIds"] = ids;
    report["currentTab"] = window->currentTabId().toStdString();
    report["currentTitle"] = window->tabWidget()->tabText(window->tabWidget()->currentIndex()).toStdString();
    // These are logical pixels. On a screen with a device pixel ratio of 2, an 800 by 600 window
    // gives a picture of 1600 by 1200.
    report["size"] = {window->width(), window->height()};
    QWidget *content = window->tabContent(window->currentTabId());
    report["controls"] = content ? settingsRenderControls(*content) : json::array();
    // The suffix is appended to the full name: out.png gives out.png.json. The picture is already
    // written by now, so a failure here leaves it without a fresh report.
    settingsRenderWrite(*output + QStringLiteral(".json"), QByteArray::fromStdString(report.dump(2) + "\n"));
    // Destroys the window while the model, runtime, updater and preferences it points to still
    // exist.
    window.reset();
    return kExitSuccess;
}

const SubcommandRegistrar settingsRenderCommand("settings", "render",
                                                [](const QStringList &args) { return settingsRender(args); });

} // namespace

} // namespace zelvo::kitctl
