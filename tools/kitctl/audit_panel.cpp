// `kitctl panel audit|move|history|inspector --db FILE --space ID [--script FILE] [--select CARD]
//  [--scene organize|review] [--appearance light|dark] [--size WxH] [--base-url URL --model NAME --key-env VAR ...]
//  -o out.png`
// Opens the space as `session play` does, plays the script file's operations through the same player (printing one
// JSON line per operation) with the player's model services (the options of its "understand", which an organize
// run of the script uses too), selects the card, then shows one view offscreen at the size: the audit dock (its
// session opened when the script left it closed and no organize run or proposal holds it), with the organize
// progress strip and proposal review, the selection move dialog (begun for the selection when none is under way; it
// keeps its own width and is at most the size's height), the history dock, or the inspector in its organize scene
// (the overview while nothing is selected) or its review scene (`--scene`, inspector only), keeping its own width
// and at most the size's height. Writes the picture, and beside it out.png.json: the view's widget tree with object
// names, classes, texts (a field's with its placeholder), enabled states, tooltips, opacities and the rows of its
// lists.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/script_space.h"
#include "tools/kitctl/session_understanding_commands.h"

#include "app/audit/audit_dock_view.h"
#include "app/audit/audit_widgets.h"
#include "app/audit/history_dock_view.h"
#include "app/audit/selection_move_view.h"
#include "app/details/details_panel.h"
#include "app/organize/organize_panel_views.h"
#include "app/rename/rename_panel_views.h"
#include "app/organize/organize_views.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kPanelUsage =
    "usage: kitctl panel audit|move|history|inspector --db FILE --space ID [--script FILE] [--select CARD] "
    "[--scene organize|review] [--appearance light|dark] [--size WxH] [--base-url URL --model NAME --key-env VAR ...] "
    "-o out.png";

enum class PanelKind { Audit, Move, History, Inspector };

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QSize panelSize(const std::optional<QString> &text, PanelKind kind)
{
    if (!text)
        return kind == PanelKind::Move        ? QSize(SelectionMoveView::dialogWidth, 720)
               : kind == PanelKind::Inspector ? QSize(int(InspectorPanelRules::panelWidth), 900)
                                              : QSize(300, 800);
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    const QRegularExpressionMatch match = pattern.match(*text);
    const int w = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int h = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (w < 100 || h < 100 || w > 4096 || h > 4096)
        throw UsageError(QStringLiteral("--size must be WxH with sides from 100 to 4096, not \"%1\"").arg(*text));
    return QSize(w, h);
}

/// The application's palette for the look, as the desktop gives it.
void applyAppearance(bool dark)
{
    QPalette palette = QApplication::palette();
    const auto set = [&](QPalette::ColorRole role, QRgb value) { palette.setColor(role, QColor::fromRgb(value)); };
    set(QPalette::Window, dark ? 0x1E1E1E : 0xF2F2F2);
    set(QPalette::WindowText, dark ? 0xEEEEEE : 0x111111);
    set(QPalette::Base, dark ? 0x2A2A2A : 0xFFFFFF);
    set(QPalette::Text, dark ? 0xEEEEEE : 0x111111);
    set(QPalette::Button, dark ? 0x333333 : 0xE8E8E8);
    set(QPalette::ButtonText, dark ? 0xEEEEEE : 0x111111);
    QApplication::setPalette(palette);
}

json readScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("unreadableFile"),
                           QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const std::string text = file.readAll().toStdString();
    if (!jsonNestingWithin(text))
        throw UsageError(QStringLiteral("the script %1: ").arg(path) + jsonNestingRefusal());
    json script = json::parse(text, nullptr, false);
    if (script.is_discarded() || !script.is_array())
        throw UsageError(QStringLiteral("the script %1 must be a JSON list of operations").arg(path));
    return script;
}

/// One widget and its shown descendants: what a reader of the picture needs to find a control and its state.
json widgetTree(const QWidget &widget)
{
    json node{{"class", widget.metaObject()->className()}, {"enabled", widget.isEnabled()}};
    if (!widget.objectName().isEmpty())
        node["name"] = utf8(widget.objectName());
    if (const auto *elided = qobject_cast<const ElidedLabel *>(&widget))
        node["text"] = utf8(elided->fullText());
    else if (const auto *label = qobject_cast<const QLabel *>(&widget); label && !label->text().isEmpty())
        node["text"] = utf8(label->text());
    else if (const auto *button = qobject_cast<const QAbstractButton *>(&widget); button && !button->text().isEmpty())
        node["text"] = utf8(button->text());
    else if (const auto *field = qobject_cast<const QLineEdit *>(&widget)) {
        node["text"] = utf8(field->text());
        if (!field->placeholderText().isEmpty())
            node["placeholder"] = utf8(field->placeholderText());
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget); button && button->isCheckable())
        node["checked"] = button->isChecked();
    if (!widget.toolTip().isEmpty())
        node["toolTip"] = utf8(widget.toolTip());
    if (const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget.graphicsEffect());
        effect && effect->isEnabled())
        node["opacity"] = effect->opacity();
    else if (const QVariant painted = widget.property("paintedOpacity"); painted.isValid())
        node["opacity"] = painted.toDouble();
    const QRect geometry = widget.geometry();
    node["frame"] = {geometry.x(), geometry.y(), geometry.width(), geometry.height()};
    if (const auto *view = qobject_cast<const QAbstractItemView *>(&widget); view && view->model()) {
        json rows = json::array();
        const QAbstractItemModel &model = *view->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            json item{{"text", utf8(model.data(index, Qt::DisplayRole).toString())},
                      {"enabled", bool(model.flags(index) & Qt::ItemIsEnabled)}};
            const QString tip = model.data(index, Qt::ToolTipRole).toString();
            if (!tip.isEmpty())
                item["toolTip"] = utf8(tip);
            const QString accessible = model.data(index, Qt::AccessibleTextRole).toString();
            if (!accessible.isEmpty())
                item["accessibleText"] = utf8(accessible);
            rows.push_back(std::move(item));
        }
        node["rows"] = std::move(rows);
    }
    json children = json::array();
    for (const QObject *child : widget.children()) {
        const auto *childWidget = qobject_cast<const QWidget *>(child);
        if (childWidget && !childWidget->isWindow() && childWidget->isVisibleTo(&widget))
            children.push_back(widgetTree(*childWidget));
    }
    if (!children.empty())
        node["children"] = std::move(children);
    return node;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot write %1").arg(path));
}

int panel(PanelKind kind, QStringList args)
{
    for (QString &arg : args) {
        if (arg == QLatin1String("-o"))
            arg = QStringLiteral("--output");
    }
    CommandSpec spec{QString::fromLatin1(kPanelUsage),
                     {QStringLiteral("space"), QStringLiteral("script"), QStringLiteral("select"),
                      QStringLiteral("appearance"), QStringLiteral("size"), QStringLiteral("output"),
                      QStringLiteral("scene")},
                     {},
                     0,
                     0,
                     DatabaseUse::Existing};
    spec.valueOptions += understandingPlayOptions();
    const Invocation invocation = parseAndOpen(args, spec);
    setUnderstandingPlayProviders(invocation.arguments);
    const ParsedArguments &parsed = invocation.arguments;
    const auto required = [&](const char *name) {
        const std::optional<QString> value = parsed.option(QString::fromLatin1(name));
        if (!value || value->isEmpty())
            throw UsageError(QStringLiteral("missing --%1\n").arg(QLatin1String(name))
                             + QString::fromLatin1(kPanelUsage));
        return *value;
    };
    const QString spaceId = required("space");
    const QString output = required("output");
    const QSize size = panelSize(parsed.option(QStringLiteral("size")), kind);
    const QString appearance = parsed.option(QStringLiteral("appearance")).value_or(QStringLiteral("light"));
    if (appearance != QLatin1String("light") && appearance != QLatin1String("dark"))
        throw UsageError(QStringLiteral("--appearance is light or dark"));
    const std::optional<QString> sceneName = parsed.option(QStringLiteral("scene"));
    if (sceneName && kind != PanelKind::Inspector)
        throw UsageError(QStringLiteral("--scene is for the inspector only"));
    if (sceneName && *sceneName != QLatin1String("organize") && *sceneName != QLatin1String("review"))
        throw UsageError(QStringLiteral("--scene is organize or review"));
    const InspectorScene scene =
        sceneName == QStringLiteral("review") ? InspectorScene::Review : InspectorScene::Organize;
    const std::optional<json> script =
        parsed.option(QStringLiteral("script")) ? std::optional(readScript(required("script"))) : std::nullopt;
    ScriptSpace::requireSpace(invocation.db, spaceId);

    const std::unique_ptr<ScriptSpace> space = ScriptSpace::open(invocation.db, spaceId);
    if (script) {
        for (const json &step : *script)
            printLine(QString::fromStdString(playScriptStep(*space, step).dump()));
    }
    // The card is selected once the view's flow is where the picture wants it (opening the audit keeps it).
    const auto selectCard = [&] {
        const std::optional<QString> card = parsed.option(QStringLiteral("select"));
        if (!card)
            return;
        const CanvasSnapshot &snapshot = space->publisher().snapshot();
        const bool known = std::any_of(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                       [&](const CardRecord &record) { return record.id == *card; });
        if (!known)
            throw CommandError(QStringLiteral("missingCard"), QStringLiteral("no card with id %1 in the space").arg(*card));
        space->selection().selectCards({*card});
        space->settle();
    };
    applyAppearance(appearance == QLatin1String("dark"));

    // The views never ask for folders here, and the first-run flags live in a throwaway store.
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("prefs.conf")));
    AuditViewServices services;
    services.chooseFolder = [](QWidget *, const FolderRequest &) { return std::optional<FolderChoice>(); };
    services.onboarding = std::make_shared<OnboardingState>(&preferences);
    installOrganizeViews(services);

    Audit &audit = space->audit();
    std::unique_ptr<QWidget> view;
    // The widget drawn: the view itself, or the inspector inside the island that holds it.
    QWidget *drawn = nullptr;
    switch (kind) {
    case PanelKind::Audit:
        if (!audit.isAuditDocked())
            audit.openAuditSession();
        space->settle();
        selectCard();
        view = std::make_unique<AuditDockView>(space->sharedCoordinator(), services);
        break;
    case PanelKind::Move:
        selectCard();
        // A move under way is shown as it is; otherwise one begins for the selection, if it can.
        if (!audit.selectionMove())
            audit.beginSelectionMove();
        if (!audit.selectionMove())
            throw CommandError(QStringLiteral("noSelectionMove"),
                               QStringLiteral("no move of the selection can begin: select files with --select or "
                                              "the script, and leave the audit dock closed"));
        space->settle();
        view = std::make_unique<SelectionMoveView>(space->sharedCoordinator(), services);
        static_cast<SelectionMoveView *>(view.get())->setAvailableHeight(size.height());
        break;
    case PanelKind::History:
        selectCard();
        view = std::make_unique<HistoryDockView>(space->sharedCoordinator());
        break;
    case PanelKind::Inspector: {
        selectCard();
        InspectorServices inspector;
        inspector.audit = services;
        installOrganizeInspectorViews(inspector);
        installRenameInspectorViews(inspector);
        // The panel fits the island it lies in, at most the island's height.
        view = std::make_unique<QWidget>();
        auto *panel = new InspectorPanel(space->sharedCoordinator(), inspector, view.get());
        panel->setScene(scene);
        drawn = panel;
        break;
    }
    }
    view->resize(size);
    view->show();
    space->settle();
    if (!drawn)
        drawn = view.get();
    // The inspector fits its island over a few turns: until its size holds still.
    QSize last;
    for (int stable = 0, turn = 0; turn < 3 || (stable < 3 && turn < 200); ++turn) {
        QCoreApplication::processEvents();
        stable = drawn->size() == last ? stable + 1 : 0;
        last = drawn->size();
    }

    const QImage picture = drawn->grab().toImage();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            throw CommandError(QStringLiteral("unwritableFile"), QStringLiteral("cannot encode the picture"));
    }
    writeFile(output, png);
    const json tree = widgetTree(*drawn);
    writeFile(output + QStringLiteral(".json"), QByteArray::fromStdString(tree.dump(2) + "\n"));
    view.reset();
    return kExitSuccess;
}

int dispatchPanel(const QStringList &args)
{
    return dispatchSubcommand("panel", kPanelUsage,
                              {{QStringLiteral("audit"), [](const QStringList &rest) { return panel(PanelKind::Audit, rest); }},
                               {QStringLiteral("move"), [](const QStringList &rest) { return panel(PanelKind::Move, rest); }},
                               {QStringLiteral("history"),
                                [](const QStringList &rest) { return panel(PanelKind::History, rest); }},
                               {QStringLiteral("inspector"),
                                [](const QStringList &rest) { return panel(PanelKind::Inspector, rest); }}},
                              args);
}

const Registrar panelCommand({"panel",
                              "shows the audit dock, the move dialog, the history dock or the inspector offscreen as an "
                              "image",
                              dispatchPanel, true});

} // namespace

} // namespace zelvo::kitctl
