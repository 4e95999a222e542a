#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Sorts a copy, because the ids often come from a set whose order is not fixed: c, a, b and b, c,
// a both give "a,b,c".
QString joined(const QStringList &ids)
{
    QStringList sorted = ids;
    sorted.sort();
    return sorted.join(',');
}

/// A delegate that writes down every request a menu item makes, one line each, and answers the menu context it is
/// given.
class MenuRecorder final : public CanvasViewDelegate
{
public:
    // The fixture's replacements for folder picking, opening and revealing append here as well, so
    // one list holds the order of everything a menu item sets off.
    QStringList log;
    CanvasMenuContext context;

    CanvasMenuContext menuContext(CanvasView &) override { return context; }
    // Follows the archived flag of the context, so a test that archives the space changes both
    // answers with one assignment.
    bool allowsOrderChanges(CanvasView &) override { return !context.isArchived; }
    void didChangeSelection(CanvasView &, const QSet<QString> &ids) override
    {
        log.append("selection:" + joined(QStringList(ids.cbegin(), ids.cend())));
    }
    // The form that also carries groups leaves a trace even when there are none: selecting c gives
    // "selection:c groups:". Tests that look for a selection have to allow for both forms.
    void didChangeSelection(CanvasView &, const QSet<QString> &ids, const QSet<QString> &groups) override
    {
        log.append("selection:" + joined(QStringList(ids.cbegin(), ids.cend())) + " groups:"
                   + joined(QStringList(groups.cbegin(), groups.cend())));
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}

    // This request arrives as a delegate call of its own and not through runCommand(), but it is
    // logged in the same style so that tests can treat both alike.
    void didRequestGroupWithSmartNameFor(CanvasView &, const QStringList &ids) override { log.append("groupSmart:" + joined(ids)); }
    /// A registered command the menu runs, written as the request it stands for; empty for the others.
    static QString requestEntry(const QString &id, const nlohmann::json &arguments)
    {
        // These helpers read their keys only when called. Looking up a missing key in a constant
        // JSON object is undefined, so each branch may call just those helpers whose keys its
        // command carries, and optional keys are tested with contains() first.
        const auto text = [&](const char *key) { return QString::fromStdString(arguments[key].get<std::string>()); };
        const auto cards = [&] {
            QStringList ids;
            for (const nlohmann::json &card : arguments["cards"])
                ids.append(QString::fromStdString(card.get<std::string>()));
            return joined(ids);
        };
        // The enum is logged as its number, so expected lines end in digits: a calendar frame made
        // from a, b and c reads "block:a,b,c:2". A name that is not recognised is logged as the
        // plain kind instead of throwing.
        const auto kind = [&] { return int(groupKindFromRawValue(text("kind")).value_or(GroupRecord::Kind::Plain)); };
        // Expected lines are built with the same number formatting, so (900, 200) reads "@900,200"
        // on both sides.
        const auto at = [&] {
            return QStringLiteral("@%1,%2").arg(arguments["at"][0].get<double>()).arg(arguments["at"][1].get<double>());
        };
        if (id == u"groupCards")
            return "group:" + cards();
        if (id == u"toggleCardPreview")
            return "preview:" + cards();
        // Cards and a whole group share this command and are told apart by the "cards" key:
        // "move:a->s3" for a card, "move:group g->s2" for a group.
        if (id == u"transferToSpace")
            return QStringLiteral("%1:%2->%3")
                .arg(text("mode"), arguments.contains("cards") ? cards() : "group " + text("group"), text("destination"));
        const auto dimension = [&] { return int(partitionDimensionFromName(text("dimension")).value_or(PartitionDimension::Type)); };
        // Without a "cards" key the command covers the whole canvas and gets its own word, as in
        // "partitionAll:0", with no list of ids.
        if (id == u"runPartition")
            return arguments.contains("cards") ? QStringLiteral("partition:%1:%2").arg(cards()).arg(dimension())
                                               : QStringLiteral("partitionAll:%1").arg(dimension());
        if (id == u"requestGroupRename")
            return "renameGroup:" + text("group");
        if (id == u"requestGroupSmartRename")
            return "renameGroupSmart:" + text("group");
        if (id == u"runSubdivideGroupTool")
            return "subdivide:" + text("group");
        if (id == u"runSubdividePartition")
            return QStringLiteral("subdivide:%1:%2").arg(text("group")).arg(dimension());
        if (id == u"runRelocateOnCards")
            return "relocate:" + cards();
        if (id == u"runSmartOrganizeTool")
            return QStringLiteral("organize");
        if (id == u"runRelocateTool")
            return QStringLiteral("relocateLoose");
        if (id == u"runSmartPartitionOnCards")
            return "partitionSmart:" + cards();
        if (id == u"requestSmartRename")
            return "renameSmart:" + cards();
        if (id == u"requestTemplateRename")
            return "template:" + cards();
        if (id == u"requestManualRename")
            return "renameCard:" + text("card");
        // Has to come before the plain createBlock branch below. That one reads the "at" position,
        // which belongs to the form that places an empty block.
        if (id == u"createBlock" && arguments.contains("cards"))
            return QStringLiteral("block:%1:%2").arg(cards()).arg(kind());
        // The rule is optional and is joined to the action with a dot: arranging g by name gives
        // "layout:g:arrange.name", an action without a rule ends after its own name.
        if (id == u"performGroupLayout")
            return "layout:" + text("group") + ":" + text("action")
                   + (arguments.contains("rule") ? "." + text("rule") : QString());
        if (id == u"setGroupDisplayStyle")
            return QStringLiteral("style:%1:%2")
                .arg(text("group"))
                .arg(int(displayStyleFromRawValue(text("style")).value_or(GroupRecord::DisplayStyle::Cards)));
        if (id == u"convertGroup")
            return QStringLiteral("convert:%1:%2").arg(text("group")).arg(kind());
        if (id == u"convertBlockToPlainGroup")
            return "plain:" + text("block");
        if (id == u"createBlock")
            return QStringLiteral("createBlock:%1").arg(kind()) + at();
        // Any kind other than "markdown" counts as plain text. The tests see 1 for Markdown and 0
        // for plain text.
        if (id == u"createNewFile")
            return QStringLiteral("createFile:%1").arg(int(text("kind") == u"markdown" ? NewFileKind::Markdown
                                                                                     : NewFileKind::PlainText))
                   + at();
        if (id == u"removeCards")
            return "removeCards:" + cards();
        if (id == u"requestTrashCards")
            return "trashCards:" + cards();
        // Mind the words: the log's "moveCards" stands for moving files into a folder, while the
        // command that is itself called moveCards changes the group and is logged as "toGroup".
        if (id == u"requestMoveToDirectory")
            return "moveCards:" + cards() + "->" + text("directory");
        if (id == u"moveCards")
            return "toGroup:" + cards() + "->" + text("group");
        if (id == u"materializeGroupStow")
            return text("direction") == u"stowAll" ? QStringLiteral("stow") : QStringLiteral("restore");
        if (id == u"requestGroupDissolve")
            return "dissolve:" + text("group");
        if (id == u"requestGroupRemove")
            return "removeGroup:" + text("group");
        if (id == u"setGroupDestination")
            return "destination:" + text("group") + "->" + text("directory");
        if (id == u"toggleGroupKeepingFilesInPlace")
            return "keep:" + text("group");
        if (id == u"requestMoveGroupMembers")
            return "moveMembers:" + text("group") + "->" + text("directory");
        // The empty string tells runCommand() that the command is not known here. It then logs the
        // bare id, so the call is still recorded.
        return QString();
    }
    // The registered commands the menu runs, written as the requests they stand for.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        const auto text = [](const nlohmann::json &value) { return QString::fromStdString(value.get<std::string>()); };
        if (id == u"compare") {
            QStringList ids;
            for (const nlohmann::json &card : arguments["cards"])
                ids.append(text(card));
            log.append("compare:" + joined(ids));
        } else if (id == u"alignCards") {
            // Moves come first and group changes after them, each in the order they were sent.
            // Moving a into g reads "align:alignBottom:a@x,y a->g".
            QStringList parts;
            for (const nlohmann::json &move : arguments["moves"])
                parts.append(QStringLiteral("%1@%2,%3").arg(text(move["cardId"])).arg(move["x"].get<double>())
                                 .arg(move["y"].get<double>()));
            for (const nlohmann::json &change : arguments["groupChanges"])
                parts.append(text(change["cardId"]) + "->"
                             + (change["group"].is_null() ? QStringLiteral("none") : text(change["group"])));
            log.append(QStringLiteral("align:%1:%2").arg(text(arguments["action"]), parts.join(' ')));
        } else if (const QString entry = requestEntry(id, arguments); !entry.isEmpty()) {
            log.append(entry);
        } else {
            // A command without an entry above still leaves a line, so a test that compares the
            // whole log notices a request it did not expect.
            log.append("command:" + id);
        }
        // Converts to a JSON null. Nothing is carried out, so the canvas stays as it was and one
        // menu can be used for several requests in a row.
        return nullptr;
    }
};

// The widest menu to start from: tests switch off single fields to see what one missing ability
// changes. For isArchived it is false that permits.
CanvasMenuContext everythingAllowed()
{
    CanvasMenuContext context;
    context.canMoveToDirectory = true;
    context.hasLeafGroups = true;
    context.isArchived = false;
    context.canRename = true;
    context.canRenameGroup = true;
    context.isSmartRenameAvailable = true;
    context.canSubdivide = true;
    context.canRelocate = true;
    context.hasRelocationCandidates = true;
    context.canPartition = true;
    context.canOrganize = true;
    context.canTransferToSpace = true;
    // Two destinations share the name "Other". The third value sets them apart in the menu, where
    // the second reads "Other · Archive".
    context.transferDestinations = {{"s2", "Other", std::nullopt}, {"s3", "Other", QStringLiteral("Archive")}};
    return context;
}

/// A line per item: titles with their state, nested by submenu; "---" for a separator.
QStringList describe(const QMenu &menu, const QString &indent = QString())
{
    QStringList lines;
    for (const QAction *action : menu.actions()) {
        // Separators are dealt with first, since they have no title or state to describe.
        if (action->isSeparator()) {
            lines.append(indent + "---");
            continue;
        }
        // Marks are added in a fixed order: off, on, red, then the shortcut. An enabled
        // destructive item with a key reads "移到回收站 [red] <Ctrl+Del>".
        QString line = indent + action->text();
        if (!action->isEnabled())
            line += " [off]";
        if (action->isChecked())
            line += " [on]";
        // An item on which the property was not set yields an invalid value, which reads as false.
        if (action->property("zelvoDanger").toBool())
            line += " [red]";
        if (!action->shortcut().isEmpty())
            line += " <" + action->shortcut().toString(QKeySequence::NativeText) + ">";
        lines.append(line);
        // The items of a submenu follow their parent with two more spaces of indent, so the
        // nesting can be read from the flat list.
        if (action->menu())
            lines.append(describe(*action->menu(), indent + "  "));
    }
    return lines;
}

/// The item at a path of titles through submenus.
QAction *find(const QMenu &menu, const QStringList &path)
{
    const QMenu *current = &menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction *found = nullptr;
        // The first item with the title wins. Where a submenu repeats a title, as the spaces
        // submenu does for moving and copying, the later one has to be reached by its position.
        for (QAction *action : current->actions()) {
            if (action->text() == path[i]) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        // The last title may name an item with a submenu or one without. Titles before it must
        // lead into a submenu, or the search ends with null.
        if (i + 1 == path.size())
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    // Reached only for an empty path.
    return nullptr;
}

/// A shown canvas: loose cards a, b, c in a row; a group g holding card d below them; an empty group e to the right.
class CanvasContextMenuTest : public ::testing::Test
{
protected:
    // The canvas is filled and applied before the controller and the menus are made on top of it.
    // Ids double as names, so the lines in the log stay short.
    CanvasContextMenuTest()
    {
        // Titles are looked up as Simplified Chinese text throughout, so the language is set
        // before any menu is built. The earlier setting is kept for the destructor, since it would
        // otherwise carry over into other tests.
        previousLanguages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
        recorder->context = everythingAllowed();
        view.resize(1200, 900);
        view.delegate = recorder;
        addCard("a", 20, 20);
        addCard("b", 320, 20);
        addCard("c", 620, 20);
        addGroup("g", 20, 400, 400, 300);
        addGroup("e", 700, 400, 300, 300);
        addCard("d", 60, 460, QString("g"));
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        menus = std::make_unique<CanvasContextMenu>(view, *controller);
        // Reads the member when it is called, so a test can still change or clear the folder after
        // the fixture has been built.
        menus->pickFolder = [this]() -> std::optional<QString> {
            log("pick");
            return pickedFolder;
        };
        menus->openFile = [this](const QString &path) {
            log("open:" + path);
            return true;
        };
        menus->revealFiles = [this](const QStringList &paths) { log("reveal:" + paths.join(',')); };
    }
    ~CanvasContextMenuTest() override { KitLocalization::replaceUiLanguagesForTesting(previousLanguages); }

    void log(const QString &line) { recorder->log.append(line); }
    // Changes the fixture's snapshot only. Once the view has been given a snapshot, a test has to
    // apply it again before the card shows up. The reference is "r-" plus the id and its path
    // "/tmp/" plus the id, so card a opens "/tmp/a.txt".
    void addCard(const QString &id, double x, double y, std::optional<QString> group = std::nullopt)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = group;
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + id + ".txt"));
    }
    void addGroup(const QString &id, double x, double y, double w, double h)
    {
        GroupRecord group;
        group.id = id;
        group.name = id;
        group.x = x;
        group.y = y;
        group.w = w;
        group.h = h;
        snapshot.groups.append(group);
    }
    // Gives a point in view coordinates, which is what the menu takes. The card needs a layer in
    // the view, since its frame is read from there.
    QPointF centre(const QString &card) const { return view.viewPoint(view.cardLayer(card)->modelFrame().center()); }
    // Takes a canvas point and converts it, unlike the function of the same name on the menus,
    // which expects a view point.
    std::unique_ptr<QMenu> menuAt(QPointF canvasPoint) { return menus->menuAt(view.viewPoint(canvasPoint)); }
    // Checks that the item exists and is enabled before running it, so a row that is off cannot
    // pass as one that sent nothing. A failed check leaves this helper, not the test that called
    // it.
    void trigger(const QMenu &menu, const QStringList &path)
    {
        QAction *action = find(menu, path);
        ASSERT_TRUE(action) << path.join(" › ").toStdString() << "\n" << describe(menu).join('\n').toStdString();
        ASSERT_TRUE(action->isEnabled()) << path.join(" › ").toStdString();
        menus->trigger(*action);
    }

    std::optional<QStringList> previousLanguages;
    // The view is given this driver's address, so the driver is declared first and outlives the
    // view.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<MenuRecorder> recorder = std::make_shared<MenuRecorder>();
    CanvasSnapshot snapshot;
    // Declared after the view, and the menus after the controller, because each refers to what
    // stands above it. Members are destroyed in reverse, so no reference outlives its target.
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<CanvasContextMenu> menus;
    std::optional<QString> pickedFolder = QStringLiteral("/data/target");
};

TEST_F(CanvasContextMenuTest, SingleCardMenuBySegments)
{
    const auto menu = menus->menuAt(centre("a"));
    ASSERT_TRUE(menu);
    // Nothing was selected before; the right click itself has selected the card under it.
    EXPECT_EQ(controller->selection().selection(), QSet<QString>{"a"});
    // Compares the whole list, so an added, missing or reordered row shows up, as does a changed
    // shortcut or state.
    EXPECT_EQ(describe(*menu),
              QStringList({"打开 <Ctrl+O>", "在文件管理器中显示", "展开预览", "---", "放进已有组", "---", "重命名…",
                           "AI 重命名", "关联到…", "---", "其他空间", "  移到 [off]", "  Other", "  Other · Archive", "  ---",
                           "  复制到 [off]", "  Other", "  Other · Archive", "移到文件夹…", "---", "移出空间",
                           "移到回收站 [red] <Ctrl+Del>"}))
        << describe(*menu).join('\n').toStdString();
    // The section headers are not actions.
    EXPECT_FALSE(find(*menu, {"其他空间", "移到"})->isEnabled());
}

TEST_F(CanvasContextMenuTest, EverySingleCardRowReachesItsRequest)
{
    const QList<std::pair<QStringList, QString>> rows = {
        {{"打开"}, "open:/tmp/a.txt"},
        {{"在文件管理器中显示"}, "reveal:/tmp/a.txt"},
        {{"展开预览"}, "preview:a"},
        {{"放进已有组"}, "relocate:a"},
        {{"AI 重命名"}, "renameSmart:a"},
        {{"移出空间"}, "removeCards:a"},
        {{"移到回收站"}, "trashCards:a"},
        {{"其他空间", "Other · Archive"}, "move:a->s3"},
    };
    for (const auto &[path, expected] : rows) {
        const auto menu = menus->menuAt(centre("a"));
        // Cleared after the menu is opened, because opening it can change the selection and that
        // is logged too.
        recorder->log.clear();
        trigger(*menu, path);
        // An empty log yields an empty string here, so an item that sends nothing fails the
        // comparison without an access out of range.
        EXPECT_EQ(recorder->log.value(0), expected) << path.join(" › ").toStdString();
    }
    const auto menu = menus->menuAt(centre("a"));
    recorder->log.clear();
    trigger(*menu, {"移到文件夹…"});
    // The folder is asked for first and the request follows with the answer.
    EXPECT_EQ(recorder->log, QStringList({"pick", "moveCards:a->/data/target"}));
    // This row sends no finished request. It puts the controller into picking the other end, with
    // a as the source.
    trigger(*menu, {"关联到…"});
    EXPECT_EQ(controller->associatePickSourceCardId(), QString("a"));
    // The copy section's items, after the move section's.
    const QList<QAction *> spaces = find(*menu, {"其他空间"})->menu()->actions();
    recorder->log.clear();
    // The move section repeats the same titles and find() would stop there, so the copy item is
    // taken as the last one of the submenu.
    menus->trigger(*spaces.constLast());
    EXPECT_EQ(recorder->log, QStringList{"copy:a->s3"});
}

TEST_F(CanvasContextMenuTest, RenamingByHandAsksForTheNameFieldOfTheCard)
{
    // The inspector's name field takes the new name: the row is on and asks for the card's field.
    const auto menu = menus->menuAt(centre("a"));
    QAction *rename = find(*menu, {"重命名…"});
    ASSERT_TRUE(rename);
    EXPECT_TRUE(rename->isEnabled());
    recorder->log.clear();
    menus->trigger(*rename);
    // The entire log is compared: the row sends this one request and nothing beside it.
    EXPECT_EQ(recorder->log, QStringList({"renameCard:a"}));
}

TEST_F(CanvasContextMenuTest, ACancelledFolderChoiceSendsNothing)
{
    // No folder stands for a dialog that was closed without a choice.
    pickedFolder.reset();
    controller->selection().setSelection({"a", "b"}, false);
    // Covers cards and a group. The canvas point (300, 650) lies inside g, which spans x 20 to 420
    // and y 400 to 700, and opens the group's menu rather than that of card d.
    for (const auto &[point, path] :
         {std::pair{centre("a"), QStringList{"移到文件夹…"}}, std::pair{view.viewPoint(QPointF(300, 650)), QStringList{"文件移到文件夹…"}}}) {
        const auto menu = menus->menuAt(point);
        recorder->log.clear();
        trigger(*menu, path);
        EXPECT_EQ(recorder->log, QStringList{"pick"}) << path.join("").toStdString();
    }
}

TEST_F(CanvasContextMenuTest, MultiCardRowsAndSubmenus)
{
    controller->selection().setSelection({"a", "b", "c"}, false);
    const auto menu = menus->menuAt(centre("b"));
    ASSERT_TRUE(menu);
    // b is part of the selection, so right-clicking it keeps the three cards selected and the menu
    // speaks for all of them.
    EXPECT_EQ(controller->selection().selection(), QSet<QString>({"a", "b", "c"}));
    const QList<std::pair<QStringList, QString>> rows = {
        {{"并排对比 3 项"}, "compare:a,b,c"},
        {{"展开 3 个预览"}, "preview:a,b,c"},
        {{"成组", "成组"}, "group:a,b,c"},
        {{"成组", "成组并起名"}, "groupSmart:a,b,c"},
        {{"成组", "日历框架"}, "block:a,b,c:2"},
        {{"移到组", "g"}, "toGroup:a,b,c->g"},
        {{"把 3 张散卡放进组"}, "relocate:a,b,c"},
        {{"分组", "AI 分组"}, "partitionSmart:a,b,c"},
        {{"分组", "按扩展名"}, "partition:a,b,c:1"},
        {{"重命名", "批量重命名…"}, "template:a,b,c"},
        {{"重命名", "AI 重命名"}, "renameSmart:a,b,c"},
        {{"移出空间"}, "removeCards:a,b,c"},
        {{"移到回收站"}, "trashCards:a,b,c"},
        {{"其他空间", "Other"}, "move:a,b,c->s2"},
    };
    // One menu serves each row: the recorder only writes requests down, so nothing on the canvas
    // changes between them.
    for (const auto &[path, expected] : rows) {
        recorder->log.clear();
        trigger(*menu, path);
        EXPECT_EQ(recorder->log.value(0), expected) << path.join(" › ").toStdString();
    }
    recorder->log.clear();
    trigger(*menu, {"移到文件夹…"});
    EXPECT_EQ(recorder->log, QStringList({"pick", "moveCards:a,b,c->/data/target"}));

    // Family runs are separated inside their submenu; the alignment submenu has one separator.
    EXPECT_EQ(describe(*find(*menu, {"成组"})->menu()), QStringList({"成组 <Ctrl+Alt+G>", "成组并起名", "---", "流程框架", "日历框架"}));
    EXPECT_EQ(describe(*find(*menu, {"对齐与分布"})->menu()),
              QStringList({"左对齐", "水平居中", "右对齐", "顶部对齐", "垂直居中", "底部对齐", "---", "水平等间距", "垂直等间距"}));
}

// A new user's space has no text model: every entry the model would carry out is off and says why, in a menu that
// shows its tool tips.
TEST_F(CanvasContextMenuTest, EntriesOfTheModelSayWhyTheyAreOff)
{
    // Set before the menus are opened, since an item gets its state and tool tip when its menu is
    // built.
    recorder->context.isSmartRenameAvailable = false;
    const QString noModel = QStringLiteral("还没有可用的文本模型：到「设置 › AI」里配一个");
    // A case with a selection is opened at the centre of its first card. Without one, the canvas
    // point is used, which is how the group's menu is reached.
    const struct
    {
        const char *situation;
        QStringList selection;
        QPointF at;
        QStringList path;
    } cases[] = {
        {"one card", {"a"}, QPointF(), {"AI 重命名"}},
        {"several cards", {"a", "b"}, QPointF(), {"成组", "成组并起名"}},
        {"several cards", {"a", "b"}, QPointF(), {"重命名", "AI 重命名"}},
        {"a group", {}, QPointF(300, 650), {"重命名", "AI 重命名"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation + (" › " + c.path.join(" › ")).toStdString());
        controller->selection().setSelection(QSet<QString>(c.selection.cbegin(), c.selection.cend()), false);
        const auto menu = menus->menuAt(c.selection.isEmpty() ? view.viewPoint(c.at) : centre(c.selection.first()));
        ASSERT_TRUE(menu);
        const QAction *item = find(*menu, c.path);
        ASSERT_TRUE(item) << describe(*menu).join('\n').toStdString();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), noModel);
        // Tool tips are a setting of the menu that directly holds the item: the top menu for a
        // path of one title, the submenu for a path of two.
        const QMenu *holder = c.path.size() == 1 ? menu.get() : find(*menu, c.path.mid(0, 1))->menu();
        ASSERT_TRUE(holder);
        // QMenu does not show the tool tips of its actions unless this is turned on, so the reason
        // set on the item would otherwise stay out of sight.
        EXPECT_TRUE(holder->toolTipsVisible());
    }
}

TEST_F(CanvasContextMenuTest, TwoCardsCannotBeDistributed)
{
    controller->selection().setSelection({"a", "b"}, false);
    const auto menu = menus->menuAt(centre("a"));
    const QAction *distribute = find(*menu, {"对齐与分布", "水平等间距"});
    ASSERT_TRUE(distribute);
    EXPECT_FALSE(distribute->isEnabled());
    // Two cards have a single gap between them, so there is nothing to even out. Aligning them
    // still makes sense and stays enabled.
    EXPECT_EQ(distribute->toolTip(), QStringLiteral("至少选中 3 张卡片"));
    EXPECT_TRUE(find(*menu, {"对齐与分布", "顶部对齐"})->isEnabled());
}

TEST_F(CanvasContextMenuTest, DisabledItemsCarryNoSubmenuButMoveToGroupAlwaysDoes)
{
    recorder->context.isArchived = true;
    controller->selection().setSelection({"a", "b"}, false);
    const auto menu = menus->menuAt(centre("a"));
    const QAction *align = find(*menu, {"对齐与分布"});
    ASSERT_TRUE(align);
    EXPECT_FALSE(align->isEnabled());
    // A row that is off is left without a submenu, so it cannot be opened to reach items that make
    // no sense there. The row for moving to a group is the exception checked below.
    EXPECT_FALSE(align->menu());
    const QAction *toGroup = find(*menu, {"移到组"});
    ASSERT_TRUE(toGroup);
    EXPECT_FALSE(toGroup->isEnabled());
    EXPECT_TRUE(toGroup->menu());
    // Danger red only while enabled.
    EXPECT_FALSE(find(*menu, {"移到回收站"})->property("zelvoDanger").toBool());
}

TEST_F(CanvasContextMenuTest, RightClickOutsideTheSelectionSelectsThatCard)
{
    controller->selection().setSelection({"a", "b"}, false);
    const auto menu = menus->menuAt(centre("c"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(controller->selection().selection(), QSet<QString>{"c"});
    // The delegate has two selection callbacks, one of which also lists groups. Either line shows
    // that the change was announced.
    EXPECT_TRUE(recorder->log.contains("selection:c") || recorder->log.contains("selection:c groups:"))
        << recorder->log.join('\n').toStdString();
    EXPECT_TRUE(find(*menu, {"打开"}));
}

TEST_F(CanvasContextMenuTest, GroupMenuWithExtras)
{
    // A point inside g but off its card d, so the menu is the group's.
    const auto menu = menus->menuAt(view.viewPoint(QPointF(300, 650)));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(controller->selection().selectedGroupIds().isEmpty()) << "nothing selected stays so";
    const QStringList lines = describe(*menu);
    EXPECT_EQ(lines.value(0), "显示方式") << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("  卡片 [on]"));
    EXPECT_TRUE(lines.contains("组内排列"));
    EXPECT_EQ(describe(*find(*menu, {"组内排列"})->menu()),
              QStringList({"自动排列", "---", "紧凑", "按名称", "按类型", "按修改日期", "---", "恢复自动大小"}));
    // The group is named by its id in most requests. Trashing its files is sent as a card request
    // for the member d instead.
    const QList<std::pair<QStringList, QString>> rows = {
        {{"组内排列", "按名称"}, "layout:g:arrange.name"},
        {{"显示方式", "缩略图"}, "style:g:1"},
        {{"重命名", "重命名"}, "renameGroup:g"},
        {{"重命名", "AI 重命名"}, "renameGroupSmart:g"},
        {{"拆分", "AI 拆分此组"}, "subdivide:g"},
        {{"拆分", "按修改日期"}, "subdivide:g:2"},
        {{"转换为", "流程框架"}, "convert:g:1"},
        {{"解散组"}, "dissolve:g"},
        {{"整组移出空间"}, "removeGroup:g"},
        {{"文件移到回收站"}, "trashCards:d"},
        {{"其他空间", "Other"}, "move:group g->s2"},
    };
    for (const auto &[path, expected] : rows) {
        recorder->log.clear();
        trigger(*menu, path);
        EXPECT_EQ(recorder->log.value(0), expected) << path.join(" › ").toStdString();
    }
    recorder->log.clear();
    trigger(*menu, {"文件移到文件夹…"});
    EXPECT_EQ(recorder->log, QStringList({"pick", "moveMembers:g->/data/target"}));
}

TEST_F(CanvasContextMenuTest, AStackedGroupOffersToBrowseItsContents)
{
    // The menu lives only until the end of this statement and its actions go with it, so the
    // result is tested on the spot and not kept.
    EXPECT_FALSE(find(*menus->menuAt(view.viewPoint(QPointF(300, 650))), {"浏览内容"})) << "an open group is no stack";
    for (GroupRecord &group : snapshot.groups) {
        if (group.id == "g")
            group.collapsed = true;
    }
    // The view still shows the open group until it is given the changed snapshot.
    view.apply(snapshot, {}, {}, false);
    // The frame is read after the change, because a stacked group need not cover the area its open
    // frame did. Its centre is then certain to hit it.
    const QRectF face = view.groupLayer("g")->modelFrame();
    const auto menu = menus->menuAt(view.viewPoint(face.center()));
    ASSERT_TRUE(menu);
    const QStringList lines = describe(*menu);
    EXPECT_EQ(lines.value(0), "浏览内容") << lines.join('\n').toStdString();
    trigger(*menu, {"浏览内容"});
    ASSERT_TRUE(view.stackBrowse().isOpen());
    // Browsing starts from the group whose menu was used, and the presentation checked below names
    // the same group.
    EXPECT_EQ(view.stackBrowse().session()->rootGroupId, QStringLiteral("g"));
    EXPECT_FALSE(view.stackBrowse().panel()->items().isEmpty());
    ASSERT_TRUE(view.stackBrowse().lastPresentation());
    EXPECT_EQ(view.stackBrowse().lastPresentation()->groupId, QStringLiteral("g"));
}

TEST_F(CanvasContextMenuTest, TrashingAGroupsFilesTakesItsOwnCardsOnly)
{
    // Builds a group nested in g with a card of its own. Trashing g's files is to name d and leave
    // out s, which belongs to the inner group.
    addGroup("sub", 40, 420, 200, 200);
    snapshot.groups.last().parentId = QStringLiteral("g");
    addCard("s", 60, 440, QString("sub"));
    view.apply(snapshot, {}, {}, false);
    menus->dispatchGroupAction(CanvasActionKind::TrashMembers, "g");
    menus->dispatchGroupAction(CanvasActionKind::TrashMembers, "e");
    // Two calls leave one line: the second was for e, which has no cards.
    EXPECT_EQ(recorder->log, QStringList({"trashCards:d"})) << "an empty group sends nothing";
}

TEST_F(CanvasContextMenuTest, GroupDestinationRowsFromTheDispatch)
{
    // These calls pass no extra argument. Changing the destination asks for a folder itself, while
    // the last three need a kind, a dimension or a space that nobody supplies.
    menus->dispatchGroupAction(CanvasActionKind::ChangeGroupDestination, "g");
    menus->dispatchGroupAction(CanvasActionKind::ToggleGroupKeep, "g");
    menus->dispatchGroupAction(CanvasActionKind::ConvertToPlainGroup, "g");
    menus->dispatchGroupAction(CanvasActionKind::ConvertToBlock, "g");
    menus->dispatchGroupAction(CanvasActionKind::SubdividePartition, "g");
    menus->dispatchGroupAction(CanvasActionKind::MoveToSpace, "g");
    EXPECT_EQ(recorder->log, QStringList({"pick", "destination:g->/data/target", "keep:g", "plain:g"}))
        << "a missing block kind, dimension or destination sends nothing";
}

TEST_F(CanvasContextMenuTest, CanvasMenuPlacesNewFilesAtTheMenuAndBlocksAtTheCentre)
{
    // Free canvas: right of the row of cards' starting points and above group e, which begins at y
    // 400.
    const QPointF where(900, 200);
    const auto menu = menuAt(where);
    ASSERT_TRUE(menu);
    const QPointF centre = view.visibleCanvasRect().center();
    // The number of loose cards is part of the title: a, b and c count, while d does not because
    // it sits in g. Blocks are expected at the visible centre and files at the point of the click.
    const QList<std::pair<QStringList, QString>> rows = {
        {{"整理"}, "organize"},
        {{"按规则整理", "按类型"}, "partitionAll:0"},
        {{"把 3 张散卡放进组"}, "relocateLoose"},
        {{"新建框架", "日历框架"}, QStringLiteral("createBlock:2@%1,%2").arg(centre.x()).arg(centre.y())},
        {{"新建文件", "Markdown"}, QStringLiteral("createFile:1@%1,%2").arg(where.x()).arg(where.y())},
        {{"收起全部组"}, "stow"},
    };
    for (const auto &[path, expected] : rows) {
        recorder->log.clear();
        trigger(*menu, path);
        EXPECT_EQ(recorder->log.value(0), expected) << path.join(" › ").toStdString();
    }
    // The point is remembered in canvas coordinates, so it survives the way through the view point
    // and back unchanged.
    EXPECT_EQ(menus->lastContextMenuCanvasPoint(), where);
    // From elsewhere (the island, the menu bar) a new file lands at the visible centre, wherever a menu was opened.
    recorder->log.clear();
    // The menus still hold the point of the earlier click, yet a call without a position must not
    // pick it up.
    menus->dispatchCanvasAction(CanvasActionKind::CreateFile, std::nullopt, std::nullopt, NewFileKind::PlainText);
    EXPECT_EQ(recorder->log, QStringList{QStringLiteral("createFile:0@%1,%2").arg(centre.x()).arg(centre.y())});
}

TEST_F(CanvasContextMenuTest, BareCanvasWithoutSnapshotOffersTheEmptyCanvasMenu)
{
    CanvasView bare{std::make_shared<ThumbnailCache>(), &manual.driver};
    bare.resize(400, 300);
    bare.delegate = recorder;
    // A second controller and menu on a view that was given no snapshot. The folder, open and
    // reveal callbacks are not replaced here, so the test only looks at the items and triggers
    // none.
    CanvasController bareController(bare);
    CanvasContextMenu bareMenus(bare, bareController);
    const auto menu = bareMenus.menuAt(QPointF(50, 50));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(find(*menu, {"收起全部组"})->isEnabled());
    // The row stays in place while it is off and tells why, rather than vanishing from the menu.
    EXPECT_EQ(find(*menu, {"收起全部组"})->toolTip(), QStringLiteral("没有可收起的组"));
}

TEST_F(CanvasContextMenuTest, OpeningRunsNothingThatWouldExecute)
{
    test::TempDir dir;
    const QString script = dir.path() + "/run.sh";
    const QString desktop = dir.path() + "/app.desktop";
    const QString text = dir.path() + "/notes.txt";
    for (const QString &path : {script, desktop, text}) {
        // The file is closed at the end of each pass, so its content is on disk before a menu
        // action looks at it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Sets the text file's permissions without the execute bit, so it is a plain document and can
    // be opened directly.
    QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner);
    const QString binary = dir.path() + "/tool";
    {
        QFile file(binary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The literal is split in two because a hex escape takes in as many hex digits as follow.
        // Written in one piece, the E would become part of the escape and not of the text.
        file.write("\x7f" "ELF");
    }
    // This file has no extension to go by. What marks it as a program is its leading bytes and the
    // execute permission given here.
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::ExeOwner);
    // Script and desktop entry are shown in the file manager although nothing here gives them the
    // execute permission; the text file is the one that is opened.
    const QList<std::pair<QString, QString>> rows = {
        {text, "open:" + text},
        {script, "reveal:" + script},
        {desktop, "reveal:" + desktop},
        {binary, "reveal:" + binary},
    };
    for (const auto &[path, expected] : rows) {
        // The same card is pointed at one file after another. The view has to be given the
        // snapshot again each time, since the action works from what was applied.
        snapshot.refsById["r-a"].currentPath = path;
        view.apply(snapshot, {}, {}, false);
        recorder->log.clear();
        menus->dispatchSingleCardAction(CanvasActionKind::Open, "a");
        EXPECT_EQ(recorder->log, QStringList{expected});
    }
}

TEST_F(CanvasContextMenuTest, AlignMovesCardsAndReportsGroupChanges)
{
    // Both cards start at y 20, so aligning their tops moves neither and no empty request is sent.
    menus->performAlign(AlignmentAction::AlignTop, {"a", "b"});
    EXPECT_TRUE(recorder->log.isEmpty()) << "already aligned: no request";

    // a aligned down lands in g's area and joins it; d aligned up leaves g for bare canvas.
    menus->performAlign(AlignmentAction::AlignBottom, {"a", "d"});
    ASSERT_EQ(recorder->log.size(), 1);
    // The recorder carries nothing out, so both frames are still the starting ones and serve for
    // the expected lines of both requests.
    const QRectF d = view.cardLayer("d")->modelFrame();
    const QRectF a = view.cardLayer("a")->modelFrame();
    // d reaches lower, so it stays and only a is listed: it keeps its x, and its top becomes d's
    // bottom edge less a's height.
    EXPECT_EQ(recorder->log.value(0), QStringLiteral("align:alignBottom:a@%1,%2 a->g").arg(a.x()).arg(d.bottom() - a.height()));

    recorder->log.clear();
    menus->performAlign(AlignmentAction::AlignTop, {"a", "d"});
    // This starts from the original layout again. a is the higher card and stays, while d takes
    // over its top and is reported as having no group.
    EXPECT_EQ(recorder->log.value(0), QStringLiteral("align:alignTop:d@%1,%2 d->none").arg(d.x()).arg(a.y()));
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

/// Whether some pixel of the rectangle is clearly red: the danger colour of an enabled destructive item.
bool hasRedText(const QImage &image, const QRect &rect)
{
    // The bounds are inclusive, as the bottom and right of a QRect are its last row and column. An
    // empty rectangle has its bottom above its top, so the loop does not run and the answer is
    // false.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Red has to be strong and well ahead of both other channels. A pixel of (200, 50, 50)
            // passes, as 200 exceeds 150 and 110; white fails, as 255 does not exceed 315, and so
            // does any grey.
            if (pixel.red() > 150 && pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60)
                return true;
        }
    }
    return false;
}

TEST_F(CanvasContextMenuTest, DestructiveItemsAreRedOnlyWhileEnabled)
{
    // Light and dark, the pictures kept under ZELVO_SCREENSHOT_DIR or in "screenshots/" beside the test.
    const QByteArray chosen = qgetenv("ZELVO_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                            : QString::fromLocal8Bit(chosen);
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(folder);
    // The palette belongs to the whole application and is put back at the end. The colour checks
    // do not end the test when they fail, so the restoring line is still reached after them.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        // Each pass starts from the original palette and sets the main colours explicitly, so the
        // pictures depend less on the desktop theme the test runs under.
        QPalette palette = original;
        palette.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF2, 0xF2, 0xF2));
        palette.setColor(QPalette::WindowText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
        palette.setColor(QPalette::Base, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xFF, 0xFF, 0xFF));
        palette.setColor(QPalette::Text, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
        palette.setColor(QPalette::Button, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::ButtonText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
        QApplication::setPalette(palette);
        for (const bool archived : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (archived ? ", archived" : ""));
            // The flag is set before the menu is built, because the state and colour of the trash
            // item are decided from it.
            recorder->context.isArchived = archived;
            const auto menu = menus->menuAt(centre("a"));
            // The menu is not shown on screen, so it is given its full size by hand before being
            // drawn into an image.
            menu->adjustSize();
            const QImage image = menu->grab().toImage();
            image.save(folder + QStringLiteral("/context_menu_%1%2.png")
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                         archived ? QStringLiteral("_archived") : QString()));
            // Cut down to the image, so that no pixel outside it is asked for while looking for
            // red.
            const QRect trash = menu->actionGeometry(find(*menu, {"移到回收站"})).intersected(image.rect());
            const QRect remove = menu->actionGeometry(find(*menu, {"移出空间"})).intersected(image.rect());
            // In an archived space the trash item is off and must lose its red. Outside one the
            // red must really be drawn, not just set as a property.
            EXPECT_EQ(hasRedText(image, trash), !archived);
            // Taking a card out of the space is not marked as dangerous, so this row must show no
            // red in any of the four combinations.
            EXPECT_FALSE(hasRedText(image, remove));
        }
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace zelvo
