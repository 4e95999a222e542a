// `kitctl app play` run as a process on a small space of real files: the main window driven by clicks, keys, menus
// and commands, read back through its widgets and pictures, the previews' operations, and the refusals.

#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QImage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace zelvo {
namespace {

using nlohmann::json;

/// The first node of a widget tree (depth first) that `match` accepts; null when none does.
const json *findNode(const json &node, const std::function<bool(const json &)> &match)
{
    // The node itself is tested before its children, so an outer match wins over one nested inside
    // it.
    if (match(node))
        return &node;
    // A leaf may come without a children member; that ends this branch and not the whole search.
    const auto children = node.find("children");
    if (children == node.end())
        return nullptr;
    for (const json &child : *children) {
        // Returns a pointer into the caller's tree and copies nothing, so the tree has to outlive
        // the result. The tests keep their printed lines in a local vector for this reason.
        if (const json *found = findNode(child, match))
            return found;
    }
    return nullptr;
}

const json *namedNode(const json &tree, const std::string &name)
{
    // A node without a name counts as having an empty one, so searching for an empty name would
    // find the first unnamed node.
    return findNode(tree, [&](const json &node) { return node.value("name", std::string()) == name; });
}

// Searches one level of a menu, not its submenus, and returns the first entry with the title. The
// pointer leads into entries and is null when the title is not there.
const json *menuEntry(const json &entries, const std::string &title)
{
    for (const json &entry : entries) {
        if (entry.value("title", std::string()) == title)
            return &entry;
    }
    return nullptr;
}

// Space "A": two loose cards "a" and "b" side by side on text files of their own. No folder is watched, so nothing
// new arrives to cover the canvas with a notice.
class AppPlay : public ::testing::Test
{
protected:
    // Builds a fresh database for each test, since gtest creates a new fixture every time. The
    // schema has to be in place before the rows are written, and everything is inserted in a
    // single write.
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("A"), .name = QStringLiteral("Play")});
            // Makes a text file, a ref that points at it and a card that shows the ref, in that
            // order because each names the one before. The size of 10 is the length of "some text"
            // with its newline.
            const auto card = [&](const char *id, const char *ref, const char *name, double x) {
                const QString path = dir.writeFile(QStringLiteral("files/%1").arg(QLatin1String(name)), "some text\n");
                test::insertRef(
                    db, {.id = QString::fromLatin1(ref), .space = QStringLiteral("A"), .path = path, .sizeBytes = 10});
                test::insertCard(db, {.id = QString::fromLatin1(id),
                                      .space = QStringLiteral("A"),
                                      .ref = QString::fromLatin1(ref),
                                      .x = x,
                                      .y = 200});
                return path;
            };
            // The positions matter to other tests: the alignment test expects x values of 200 and
            // 500, and the empty canvas clicks rely on both cards lying at y 200.
            pathA = card("a", "RA", "alpha.txt", 200);
            pathB = card("b", "RB", "beta.txt", 500);
        });
    }

    // Extra arguments replace the default and are not added to it, so a caller that passes its own
    // must name the space again if it wants one.
    test::PlayedScript play(const json &script, QStringList extra = {QStringLiteral("--space"), QStringLiteral("A")})
    {
        QStringList args{QStringLiteral("app"), QStringLiteral("play"), QStringLiteral("--db"), dbPath};
        args += extra;
        return test::playScript(args, script);
    }

    // Expects a clean exit and one printed line per operation, so that lines[i] answers script[i].
    // These checks do not stop the test, which is why callers assert the size again before
    // indexing. An operation that is refused still prints its line and leaves the exit code at 0.
    std::vector<json> playLines(const json &script)
    {
        const test::PlayedScript played = play(script);
        EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
        EXPECT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
        return played.lines;
    }

    test::TempDir dir;
    QString dbPath;
    QString pathA;
    QString pathB;
};

TEST_F(AppPlay, AClickedCardShowsItsDetailsAndMenusKeysAndPicturesReachTheWindow)
{
    const QString picture = dir.filePath("window.png");
    // Operations run in order on one window, so each line depends on those before it. The View
    // menu is read at index 2, before the dock opens, and again at index 6, after Ctrl+Y has
    // closed it.
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}},
        {{"op", "widgets"}, {"under", "sessionWindow.inspector"}},
        {{"op", "menu"}, {"path", {"显示"}}},
        {{"op", "command"}, {"id", "toggleHistory"}},
        {{"op", "widgets"}, {"under", "historyDock"}},
        {{"op", "key"}, {"key", "Ctrl+Y"}},
        {{"op", "menu"}, {"path", {"显示"}}},
        {{"op", "click"}, {"card", "b"}, {"button", "right"}},
        {{"op", "state"}},
        {{"op", "grab"}, {"out", picture.toStdString()}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());

    // The details panel reads back the clicked card's file.
    const json &panel = lines[1]["widgets"];
    // Widgets are found by object name at whatever depth, so the panel's layout may change without
    // breaking this.
    const json *name = namedNode(panel, "inspector.fileName");
    ASSERT_NE(name, nullptr) << panel.dump();
    EXPECT_EQ((*name)["text"], "alpha.txt");
    EXPECT_TRUE((*name)["visible"]);
    const json *path = namedNode(panel, "inspector.filePath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ((*path)["text"], pathA.toStdString());

    // The menu command opens the history dock, and its key closes it again: the item's title follows.
    const json *show = menuEntry(lines[2]["entries"], "显示历史");
    ASSERT_NE(show, nullptr) << lines[2].dump();
    EXPECT_EQ((*show)["id"], "toggleHistory");
    EXPECT_EQ((*show)["keys"], "Ctrl+Y");
    // The command reports the title the item carries while the dock is closed, although the dock
    // is open afterwards.
    EXPECT_EQ(lines[3]["title"], "显示历史");
    EXPECT_TRUE(lines[4]["widgets"]["visible"]) << lines[4].dump();
    // Finding the "show" title again proves that the key closed the dock.
    EXPECT_NE(menuEntry(lines[6]["entries"], "显示历史"), nullptr) << lines[6].dump();

    // A right click on the other card selects it and opens its context menu (read, then closed).
    const json &menu = lines[7]["menu"];
    ASSERT_TRUE(menu.is_array()) << lines[7].dump();
    ASSERT_NE(menuEntry(menu, "打开"), nullptr) << menu.dump();
    EXPECT_EQ((*menuEntry(menu, "打开"))["keys"], "Ctrl+O");
    // The earlier selection of "a" is replaced by the right click, not extended.
    EXPECT_EQ(lines[8]["state"]["selectedCardIds"], json::array({"b"}));

    EXPECT_EQ(lines[9]["width"], 1200);
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // The saved picture must have the window's full size, with the width agreeing with the one
    // printed.
    EXPECT_EQ(image.size(), QSize(1200, 800));
}

TEST_F(AppPlay, ContextMenuChoicesTheAboutItemAndHoverRunAsAPersonWould)
{
    // The choices are paths from the outermost menu inwards. The second names an entry the card's
    // menu does not have, which must give an error line without stopping the script.
    const json script = json::array({
        {{"op", "menu"}, {"card", "a"}, {"choose", {"打开"}}},
        {{"op", "menu"}, {"card", "a"}, {"choose", {"没有这一项"}}},
        {{"op", "menu"}, {"choose", {"Zelvo Rozidedor", "关于 Zelvo Rozidedor"}}},
        {{"op", "click"}, {"card", "a"}},
        {{"op", "hover"}, {"widget", "inspector.filePath"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    // "打开" hands the file to the desktop, which only records it.
    EXPECT_EQ(lines[0]["opened"], json::array({pathA.toStdString()})) << lines[0].dump();
    EXPECT_EQ(lines[1]["error"]["case"], "noItem");
    // About asks for the settings window on its About tab, which the player reports.
    EXPECT_EQ(lines[2]["settingsRequested"], json::array({"about"})) << lines[2].dump();
    // About leads to a request that is reported, so there is no dialog the player would have had
    // to close.
    EXPECT_FALSE(lines[2].contains("closedWindows")) << lines[2].dump();
    EXPECT_EQ(lines[4]["widget"], "inspector.filePath");
}

TEST_F(AppPlay, KeysAndTypingNameANewGroupInItsDialog)
{
    // The shift click extends the selection to both cards, and G then groups them and opens the
    // name dialog. The text and Return go to that dialog, so the snapshot comes last, after the
    // name has been accepted.
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}},
        {{"op", "click"}, {"card", "b"}, {"modifiers", {"shift"}}},
        {{"op", "key"}, {"key", "G"}},
        {{"op", "widgets"}, {"under", "sessionWindow.renameGroup"}},
        {{"op", "type"}, {"text", "Trip"}},
        {{"op", "key"}, {"key", "Return"}},
        {{"op", "snapshot"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    // The dialog waits without a loop of its own, so it stays open for the script.
    EXPECT_FALSE(lines[2].contains("closedWindows")) << lines[2].dump();
    EXPECT_TRUE(lines[3]["widgets"]["visible"]) << lines[3].dump();
    const json &groups = lines[6]["snapshot"]["groups"];
    ASSERT_EQ(groups.size(), 1u) << lines[6].dump();
    EXPECT_EQ(groups[0]["name"], "Trip");
    // The group's id is created during the run, so the cards are compared with the printed id and
    // not with a fixed one.
    for (const json &card : lines[6]["snapshot"]["cards"])
        EXPECT_EQ(card["groupId"], groups[0]["id"]);
}

// With --settings the played window reads and writes only that store, whichever view writes a preference; a click
// on a button that closes and deletes its own panel is reported by the button's name; typed text reaches the field
// whatever its script.
TEST_F(AppPlay, TheNamedSettingsAloneAreWrittenAndAnyTextIsTyped)
{
    // A separate home directory for the child, which lets the last check see whether a default
    // settings file was created there. It has to exist before the run.
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString settings = dir.filePath("named.conf");
    // Two different views each write a preference: skipping the welcome, and clicking the header
    // of the metadata section at a point near its corner. The rest names a group with Chinese,
    // Latin and emoji text in one string.
    const json script = json::array({
        {{"op", "click"}, {"widget", "sessionWindow.welcome.skip"}},
        {{"op", "click"}, {"card", "a"}},
        {{"op", "click"}, {"widget", "inspector.detail.section.metadata"}, {"at", {{"x", 12}, {"y", 8}}}},
        {{"op", "click"}, {"card", "b"}, {"modifiers", {"shift"}}},
        {{"op", "key"}, {"key", "G"}},
        {{"op", "type"}, {"text", "旅行 Trip 📷"}},
        {{"op", "key"}, {"key", "Return"}},
        {{"op", "snapshot"}},
    });
    // The script is played directly and not through play(), because it needs the home directory as
    // a further argument.
    const test::PlayedScript played = test::playScript(
        {QStringLiteral("app"), QStringLiteral("play"), QStringLiteral("--db"), dbPath, QStringLiteral("--space"),
         QStringLiteral("A"), QStringLiteral("--settings"), settings},
        script, home);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    EXPECT_EQ(played.lines[0]["widget"], "sessionWindow.welcome.skip") << played.lines[0].dump();
    EXPECT_FALSE(played.lines[2].contains("error")) << played.lines[2].dump();
    const json &groups = played.lines[7]["snapshot"]["groups"];
    ASSERT_EQ(groups.size(), 1u) << played.lines[7].dump();
    EXPECT_EQ(groups[0]["name"], "旅行 Trip 📷");

    // Opened after the run has ended, so the file holds what the window stored.
    QSettings named(settings, QSettings::IniFormat);
    EXPECT_TRUE(named.value(QStringLiteral("onboarding.welcomeSeen")).toBool()) << named.allKeys().join(' ').toStdString();
    EXPECT_TRUE(named.contains(QStringLiteral("inspector.detail.section.metadata.expanded")))
        << named.allKeys().join(' ').toStdString();
    // The default store under the given home must not appear at all.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/ai.zelvo.app.conf")));
}

TEST_F(AppPlay, PreviewsOpenStepAndCloseThroughTheWindow)
{
    // The panel is opened in two ways, first for one file by a double click and then for two files
    // by an operation. The click on "b" near the end sets the selection that the island uses.
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}, {"clicks", 2}},
        {{"op", "quickPreview"}},
        {{"op", "quickPreview"}, {"key", "Escape"}},
        {{"op", "openQuickLook"}, {"cards", {"a", "b"}}},
        {{"op", "quickPreview"}, {"key", "Right"}},
        {{"op", "quickPreview"}, {"key", "Right"}},
        {{"op", "quickPreview"}, {"key", "Space"}},
        {{"op", "quickPreview"}, {"key", "Left"}},
        {{"op", "click"}, {"card", "b"}},
        {{"op", "togglePreviewIsland"}},
        {{"op", "togglePreviewIsland"}},
        {{"op", "mediaPlayback"}},
        {{"op", "toggleMediaPlayback"}, {"card", "a"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());

    // A double click on a card opens the quick preview panel; Escape closes it and the space forgets the file.
    EXPECT_EQ(lines[1]["quickPreview"]["panel"]["title"], "alpha.txt") << lines[1].dump();
    EXPECT_EQ(lines[1]["quickPreview"]["panel"]["position"], "1 / 1");
    // The panel member is printed as null when closed.
    EXPECT_EQ(lines[2]["quickPreview"]["panel"], nullptr) << lines[2].dump();
    EXPECT_EQ(lines[2]["quickPreview"]["previewURL"], nullptr);

    const json &opened = lines[3]["quickPreview"];
    EXPECT_EQ(opened["previewURL"], pathA.toStdString());
    EXPECT_EQ(opened["panel"]["title"], "alpha.txt");
    EXPECT_EQ(opened["panel"]["position"], "1 / 2");
    // The first button steps back and the second forward, so at file 1 of 2 the first is disabled
    // and the second enabled.
    EXPECT_EQ(opened["panel"]["buttons"][0]["enabled"], false);
    EXPECT_EQ(opened["panel"]["buttons"][1]["enabled"], true);
    // Right steps to the last file and no further; the space follows the panel.
    for (const int line : {4, 5}) {
        const json &stepped = lines[line]["quickPreview"];
        EXPECT_EQ(stepped["panel"]["title"], "beta.txt") << line;
        EXPECT_EQ(stepped["panel"]["position"], "2 / 2") << line;
        EXPECT_EQ(stepped["panel"]["buttons"][1]["enabled"], false) << line;
        EXPECT_EQ(stepped["previewURL"], pathB.toStdString()) << line;
    }
    // Space closes the panel; with it closed a key has nowhere to go.
    EXPECT_EQ(lines[6]["quickPreview"]["panel"], nullptr);
    // The Left key is sent after the panel has closed and is refused instead of reopening it.
    EXPECT_EQ(lines[7]["error"]["case"], "noPanel");

    // The island shows the selected card's file, and goes again.
    EXPECT_TRUE(lines[9]["previewIslandVisible"]) << lines[9].dump();
    // The island names the ref, not the card: "b" was inserted with the ref RB.
    EXPECT_EQ(lines[9]["previewIslandRef"], "RB");
    EXPECT_EQ(lines[9]["island"]["title"], "beta.txt");
    EXPECT_FALSE(lines[10]["previewIslandVisible"]);
    EXPECT_EQ(lines[10]["island"], nullptr);

    // A text file has nothing to play in place.
    EXPECT_EQ(lines[11]["mediaPlayback"]["card"], nullptr);
    // Toggling playback on the text card is accepted but leaves no card playing.
    EXPECT_EQ(lines[12]["mediaPlayback"]["card"], nullptr);
    EXPECT_FALSE(lines[12]["mediaPlayback"]["playing"]);
}

/// A rectangle printed as [x, y, width, height].
QRect playedRect(const json &value)
{
    // The checked at() throws on a list with fewer than four numbers, so a malformed rectangle
    // fails the test and is not read as a wrong one.
    return QRect(value.at(0).get<int>(), value.at(1).get<int>(), value.at(2).get<int>(), value.at(3).get<int>());
}

/// The picture lies in its content area, as large as fits with the photo's aspect, centred.
void expectPictureFills(const json &shown, QSize photo)
{
    // A failed ASSERT leaves just this helper, and the calling test carries on with its next line.
    ASSERT_TRUE(shown.contains("drawn") && shown["drawn"].is_array()) << shown.dump();
    const QRect content = playedRect(shown["content"]);
    const QRect drawn = playedRect(shown["drawn"]);
    // Computes the expected size independently of the window. In an area of 600 by 600, a photo of
    // 320 by 240 would have to be drawn at 600 by 450 and one of 3000 by 2000 at 600 by 400, so
    // small photos are enlarged and large ones reduced.
    const QSize fitted = photo.scaled(content.size(), Qt::KeepAspectRatio);
    // Two pixels of tolerance absorb the rounding of sizes and of QRect's integer centre.
    EXPECT_NEAR(drawn.width(), fitted.width(), 2) << shown.dump();
    EXPECT_NEAR(drawn.height(), fitted.height(), 2) << shown.dump();
    EXPECT_NEAR(drawn.center().x(), content.center().x(), 2) << shown.dump();
    EXPECT_NEAR(drawn.center().y(), content.center().y(), 2) << shown.dump();
}

TEST_F(AppPlay, ComparedPhotosAndTheIslandsPreviewFillTheirRoom)
{
    // Two photos beside the text files: a small one and a large one.
    {
        // The inner scope lets go of this process's queue before the player opens the same
        // database.
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            // Saves a plain red picture and adds its ref and card. The size is read back from the
            // file, because the length of a PNG is not known beforehand. The ASSERT inside ends
            // the lambda, not the test.
            const auto photo = [&](const char *id, const char *ref, const char *name, QSize size, double x) {
                QImage image(size, QImage::Format_RGB32);
                image.fill(QColor(200, 40, 40));
                const QString path = dir.filePath(QStringLiteral("files/%1").arg(QLatin1String(name)));
                ASSERT_TRUE(image.save(path));
                test::insertRef(db, {.id = QString::fromLatin1(ref), .space = QStringLiteral("A"), .path = path,
                                     .sizeBytes = QFileInfo(path).size()});
                test::insertCard(db, {.id = QString::fromLatin1(id), .space = QStringLiteral("A"),
                                      .ref = QString::fromLatin1(ref), .x = x, .y = 500});
            };
            // The shapes differ too, 4:3 against 3:2, so a picture stretched to fill its area
            // would be noticed. The large one exceeds the 1200 by 800 window in both directions
            // and has to be reduced.
            photo("p", "RP", "small.png", QSize(320, 240), 200);
            photo("q", "RQ", "large.png", QSize(3000, 2000), 500);
        });
    }
    // The third operation names no cards and serves to read the overlay's state after Escape.
    const json script = json::array({
        {{"op", "compare"}, {"cards", {"p", "q"}}},
        {{"op", "key"}, {"key", "Escape"}},
        {{"op", "compare"}},
        {{"op", "click"}, {"card", "q"}},
        {{"op", "togglePreviewIsland"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    const json &tiles = lines[0]["compare"]["tiles"];
    ASSERT_EQ(tiles.size(), 2u) << lines[0].dump();
    EXPECT_EQ(tiles[0]["name"], "small.png");
    // The tiles keep the order in which the cards were named.
    expectPictureFills(tiles[0], QSize(320, 240));
    expectPictureFills(tiles[1], QSize(3000, 2000));
    // Escape closes the overlay.
    EXPECT_EQ(lines[2]["compare"], nullptr) << lines[2].dump();

    EXPECT_TRUE(lines[4]["previewIslandVisible"]) << lines[4].dump();
    // The island shows the photo of the selected card "q" and has to follow the same fitting rule
    // as a compare tile.
    expectPictureFills(lines[4]["island"], QSize(3000, 2000));
}

// Space on the selected card and the View menu's entry open the same quick preview panel as a double click.
TEST_F(AppPlay, SpaceAndTheViewMenuOpenTheQuickPreviewOfTheSelectedCard)
{
    // Space is addressed to the canvas by widget name. Escape closes the first panel in between,
    // so the second title proves that the menu entry opened the panel anew for "b".
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}},
        {{"op", "key"}, {"key", "Space"}, {"widget", "sessionWindow.canvas"}},
        {{"op", "quickPreview"}},
        {{"op", "quickPreview"}, {"key", "Escape"}},
        {{"op", "click"}, {"card", "b"}},
        {{"op", "menu"}, {"choose", {"显示", "快速预览"}}},
        {{"op", "quickPreview"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[2]["quickPreview"]["panel"]["title"], "alpha.txt") << lines[2].dump();
    // The space's own preview path has to follow the panel, just as it does after a double click.
    EXPECT_EQ(lines[2]["quickPreview"]["previewURL"], pathA.toStdString());
    EXPECT_EQ(lines[3]["quickPreview"]["panel"], nullptr) << lines[3].dump();
    EXPECT_FALSE(lines[5].contains("error")) << lines[5].dump();
    EXPECT_EQ(lines[6]["quickPreview"]["panel"]["title"], "beta.txt") << lines[6].dump();
}

// The menu bar's items and the context menu's items of one verb agree: aligning two cards, organizing by the model
// over the whole canvas, and renaming one card by hand.
TEST_F(AppPlay, TheMenuBarAndTheContextMenuGiveOneAvailability)
{
    // The point (900, 650) lies away from both cards, which sit at y 200. Clicking there clears
    // the selection, so the next two menus speak for the whole canvas. Each state is read once
    // from the menu bar and once from a context menu.
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}},
        {{"op", "click"}, {"card", "b"}, {"modifiers", {"ctrl"}}},
        {{"op", "menu"}, {"path", {"整理"}}},
        {{"op", "click"}, {"card", "a"}, {"button", "right"}},
        {{"op", "click"}, {"widget", "sessionWindow.canvas"}, {"at", {{"x", 900}, {"y", 650}}}},
        {{"op", "menu"}, {"path", {"整理"}}},
        {{"op", "click"}, {"widget", "sessionWindow.canvas"}, {"at", {{"x", 900}, {"y", 650}}}, {"button", "right"}},
        {{"op", "click"}, {"card", "a"}},
        {{"op", "menu"}, {"path", {"文件", "重命名"}}},
        {{"op", "click"}, {"card", "a"}, {"button", "right"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    // An absent entry is recorded as a failure and then counts as disabled. Without that record,
    // two absent entries would agree with each other and pass.
    const auto enabled = [](const json &entries, const std::string &title) {
        const json *entry = menuEntry(entries, title);
        EXPECT_NE(entry, nullptr) << title << " in " << entries.dump();
        return entry && entry->value("enabled", false);
    };
    EXPECT_EQ(enabled(lines[2]["entries"], "对齐与分布"), enabled(lines[3]["menu"], "对齐与分布"));
    // Agreement alone would also hold if both were disabled, so the expected value is checked once
    // as well.
    EXPECT_TRUE(enabled(lines[2]["entries"], "对齐与分布"));
    // The same verb has two titles here: the menu bar says "AI 整理", the canvas menu just "整理".
    EXPECT_EQ(enabled(lines[5]["entries"], "AI 整理"), enabled(lines[6]["menu"], "整理"));
    EXPECT_EQ(enabled(lines[8]["entries"], "重命名…"), enabled(lines[9]["menu"], "重命名…"));
}

/// The x of each card in a printed snapshot, by id.
std::map<std::string, double> cardXs(const json &line)
{
    // Keyed by id, so the order in which the snapshot lists the cards plays no part in the
    // comparison.
    std::map<std::string, double> xs;
    for (const json &card : line["snapshot"]["cards"])
        xs[card["id"].get<std::string>()] = card["x"].get<double>();
    return xs;
}

TEST_F(AppPlay, TheMenuBarAndTheContextMenuAlignTheSelectedCardsAndUndoTakesItBack)
{
    // Starts from x 200 for "a" and 500 for "b". Aligning left moves "b" to 200, undo returns it
    // to 500, and aligning right then moves "a" to 500. The second alignment goes through the menu
    // of a card, so both routes are covered.
    const json script = json::array({
        {{"op", "click"}, {"card", "a"}},
        {{"op", "click"}, {"card", "b"}, {"modifiers", {"shift"}}},
        {{"op", "menu"}, {"path", {"整理", "对齐与分布"}}},
        {{"op", "menu"}, {"choose", {"整理", "对齐与分布", "左对齐"}}},
        {{"op", "snapshot"}},
        {{"op", "history"}},
        {{"op", "undo"}},
        {{"op", "snapshot"}},
        {{"op", "menu"}, {"card", "a"}, {"choose", {"对齐与分布", "右对齐"}}},
        {{"op", "snapshot"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    // With two cards selected the six alignments are offered; spreading needs a third card.
    const json &entries = lines[2]["entries"];
    ASSERT_NE(menuEntry(entries, "左对齐"), nullptr) << lines[2].dump();
    EXPECT_TRUE((*menuEntry(entries, "左对齐"))["enabled"]) << lines[2].dump();
    EXPECT_FALSE((*menuEntry(entries, "水平等间距"))["enabled"]) << lines[2].dump();

    EXPECT_FALSE(lines[3].contains("error")) << lines[3].dump();
    // Exact comparison of doubles works here because the positions are whole numbers taken over
    // from another card, not sums.
    EXPECT_EQ(cardXs(lines[4]), (std::map<std::string, double>{{"a", 200}, {"b", 200}})) << lines[4].dump();
    // The label counts the cards that moved. With two selected, "a" is already at the left edge,
    // so it says 1.
    EXPECT_EQ(lines[5]["entries"].back()["label"], "左对齐 1 张卡片") << lines[5].dump();
    EXPECT_FALSE(lines[6].contains("error")) << lines[6].dump();
    EXPECT_EQ(cardXs(lines[7]), (std::map<std::string, double>{{"a", 200}, {"b", 500}})) << lines[7].dump();
    EXPECT_FALSE(lines[8].contains("error")) << lines[8].dump();
    // Also shows that undo left both cards selected, because an alignment from the menu of "a"
    // still reaches "b".
    EXPECT_EQ(cardXs(lines[9]), (std::map<std::string, double>{{"a", 500}, {"b", 500}})) << lines[9].dump();
}

TEST_F(AppPlay, RulePartitionsFromTheMenuBarAndTheOtherSpacesInTheContextMenu)
{
    // A second space, listed as a destination of the cards.
    DatabaseQueue::open(dbPath)->write([](Database &db) {
        // The date is fixed so that the row does not depend on when the test runs.
        test::insertSpace(db, {.id = QStringLiteral("B"),
                               .name = QStringLiteral("Elsewhere"),
                               .createdAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC)});
    });
    // Nothing is selected beforehand, so the rule has to take in the loose cards of the whole
    // space.
    const json script = json::array({
        {{"op", "menu"}, {"choose", {"整理", "按规则整理", "按扩展名"}}},
        {{"op", "snapshot"}},
        {{"op", "menuContext"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_FALSE(lines[0].contains("error")) << lines[0].dump();
    const json &groups = lines[1]["snapshot"]["groups"];
    // Both files end in .txt, which makes a single group, named after the extension in capitals.
    ASSERT_EQ(groups.size(), 1u) << lines[1].dump();
    EXPECT_EQ(groups[0]["name"], "TXT");
    for (const json &card : lines[1]["snapshot"]["cards"])
        EXPECT_EQ(card["groupId"], groups[0]["id"]);
    const json &destinations = lines[2]["transferDestinations"];
    // The open space "A" is not offered as a destination for its own cards.
    ASSERT_EQ(destinations.size(), 1u) << lines[2].dump();
    EXPECT_EQ(destinations[0]["id"], "B");
}

TEST_F(AppPlay, TheSpaceSettingsPanelAndItsRemovalText)
{
    // The last operation asks for the text of the removal question without removing anything, so
    // the space remains for the second run below.
    const json script = json::array({
        {{"op", "presentWorkspaceEditor"}, {"space", "A"}},
        {{"op", "widgets"}, {"under", "sessionWindow.spaceEditor"}},
        {{"op", "removalMessage"}, {"space", "A"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["editing"], "A") << lines[0].dump();
    EXPECT_TRUE(lines[0]["panelShown"]);
    EXPECT_NE(namedNode(lines[1]["widgets"], "workspaceEditPanel"), nullptr) << lines[1].dump();
    // Escape closes the panel, opened without a click into it.
    const test::PlayedScript reopened = play(json::array({{{"op", "presentWorkspaceEditor"}, {"space", "A"}},
                                                          {{"op", "key"}, {"key", "Escape"}},
                                                          {{"op", "widgets"}, {"under", "sessionWindow.spaceEditor"}}}));
    // This run goes through play(), which makes no checks of its own, so the count is asserted
    // before the third line is read.
    ASSERT_EQ(reopened.lines.size(), 3u) << reopened.standardError.toStdString();
    EXPECT_FALSE(reopened.lines[2]["widgets"]["visible"]) << reopened.lines[2].dump();
    // The removal names the space's two cards.
    const std::string message = lines[2]["removalMessage"];
    // Neither the id nor the name of the space contains a digit, so the 2 has to come from the
    // number of cards.
    EXPECT_NE(message.find('2'), std::string::npos) << message;
}

TEST_F(AppPlay, PlacementSuggestionsShowInTheDetailsPanelFooter)
{
    // A group holding "a"; "b" is loose and suggested for it.
    auto queue = DatabaseQueue::open(dbPath);
    // The card "a" already exists from SetUp and is moved into the group with a plain SQL update.
    // It lies at (200, 200), inside the group's frame, which runs from 100 to 500 both ways.
    queue->write([&](Database &db) {
        test::insertGroup(db, {.id = QStringLiteral("G"),
                               .space = QStringLiteral("A"),
                               .name = QStringLiteral("Docs"),
                               .frame = QRectF(100, 100, 400, 400)});
        db.execute("UPDATE cards SET group_id = 'G' WHERE id = 'a'");
    });
    // Released by hand because the queue was opened in the body of the test and would otherwise
    // stay open while the player uses the database.
    queue.reset();
    // A suggestion is handed in, then the loose card is selected so that the details panel has
    // something to place. The footer is read before its button is clicked, while the suggestion is
    // still pending.
    const json script = json::array({
        {{"op", "ingestSuggestions"}, {"suggestions", json::array({{{"card", "b"}, {"group", "G"}}})}},
        {{"op", "click"}, {"card", "b"}},
        {{"op", "click"}, {"widget", "inspector.placement"}},
        {{"op", "widgets"}, {"under", "inspector.footer.placement"}},
        {{"op", "click"}, {"widget", "inspector.footer.placeAll"}},
        {{"op", "suggestions"}},
        {{"op", "snapshot"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["pending"].size(), 1u) << lines[0].dump();
    const json *placeAll = namedNode(lines[3]["widgets"], "inspector.footer.placeAll");
    ASSERT_NE(placeAll, nullptr) << lines[3].dump();
    EXPECT_EQ((*placeAll)["text"], "全部放进组");
    EXPECT_TRUE((*placeAll)["enabled"]);
    // Placing a card uses up its suggestion, so none may remain pending.
    EXPECT_TRUE(lines[5]["pending"].empty()) << lines[5].dump();
    EXPECT_NE(lines[6].dump().find("\"groupId\":\"G\""), std::string::npos);
}

TEST_F(AppPlay, RefusalsNameTheirCaseAndTheScriptGoesOn)
{
    // The first eight operations are refused, each for a reason of its own, and the last two must
    // still work. The compare command runs while nothing is selected and is therefore disabled,
    // unlike an id that is in no menu at all. A click count of 3 and an unreadable key share one
    // case.
    const json script = json::array({
        {{"op", "click"}, {"widget", "no.such.widget"}},
        {{"op", "key"}, {"key", "Ctrl+Nothing+Else"}},
        {{"op", "command"}, {"id", "compare"}},
        {{"op", "command"}, {"id", "noSuchCommand"}},
        {{"op", "click"}, {"card", "ghost"}},
        {{"op", "click"}, {"card", "a"}, {"clicks", 3}},
        {{"op", "grab"}, {"out", dir.filePath("missing/folder/x.png").toStdString()}},
        {{"op", "noSuchOperation"}},
        {{"op", "select"}, {"cards", {"b"}}},
        {{"op", "state"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    const char *const cases[] = {"noWidget", "invalidArgument", "disabled",         "notInMenus", "noCard",
                                 "invalidArgument", "unwritable", "unknownOperation"};
    // Runs over the eight expected cases and not over the ten lines, because the final two carry
    // no error.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i]["error"]["case"], cases[i]) << lines[i].dump();
    // Session play's operations run on the window's space.
    EXPECT_EQ(lines[9]["state"]["selectedCardIds"], json::array({"b"}));
}

TEST_F(AppPlay, CommandLineAndSpaceRefusals)
{
    // Without a space in the database nothing opens, and the space's operations are refused.
    const QString emptyPath = dir.filePath("empty.sqlite");
    // The database gets its schema but no space. This separates an empty store from one that
    // cannot be read.
    DatabaseManager::migrator().migrate(*DatabaseQueue::open(emptyPath));
    // Called directly because play() would use the fixture's database and name the space "A".
    const test::PlayedScript none = test::playScript(
        {QStringLiteral("app"), QStringLiteral("play"), QStringLiteral("--db"), emptyPath, QStringLiteral("--now"),
         QStringLiteral("2024-05-02T08:00:00Z")},
        json::array({{{"op", "state"}}, {{"op", "widgets"}, {"under", "sessionWindow.emptyState"}}}));
    ASSERT_EQ(none.exitCode, 0) << none.standardError.toStdString();
    ASSERT_EQ(none.lines.size(), 2u);
    EXPECT_EQ(none.lines[0]["error"]["case"], "noOpenSpace");
    // The defaults make a line without widgets read as not visible, so the check fails with the
    // printed line instead of throwing.
    EXPECT_EQ(none.lines[1].value("widgets", json::object()).value("visible", false), true) << none.lines[1].dump();

    struct Case
    {
        QStringList extra;
        int exitCode;
    };
    // Exit code 1 is for a well-formed command line naming a space that the database does not
    // have. Code 2 is for the command line itself: a time that does not parse, or an unknown
    // option. The rows name the space because their arguments replace the default.
    const Case cases[] = {
        {{QStringLiteral("--space"), QStringLiteral("nope")}, 1},
        {{QStringLiteral("--space"), QStringLiteral("A"), QStringLiteral("--now"), QStringLiteral("yesterday")}, 2},
        {{QStringLiteral("--space"), QStringLiteral("A"), QStringLiteral("--colour"), QStringLiteral("red")}, 2},
    };
    for (const Case &c : cases) {
        // The script is empty, so the exit code and the lack of output come from the arguments
        // alone.
        const test::PlayedScript played = play(json::array(), c.extra);
        EXPECT_EQ(played.exitCode, c.exitCode) << c.extra.join(u' ').toStdString() << played.standardError.toStdString();
        EXPECT_TRUE(played.lines.empty());
    }
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// Space "B" holds "alphabet.txt"; searching "alpha" from "A" lists it, and going to it opens "B" with the search.
TEST_F(AppPlay, TheSearchListsAnotherSpacesHitAndGoesToIt)
{
    {
        // Scoped so that the queue is gone before the player starts.
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("B"),
                                   .name = QStringLiteral("Other"),
                                   .createdAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC)});
            const QString path = dir.writeFile(QStringLiteral("other/alphabet.txt"), "x\n");
            test::insertRef(db, {.id = QStringLiteral("RC"), .space = QStringLiteral("B"), .path = path, .sizeBytes = 2});
            // The card needs no position, since this test looks at the search and not at the
            // layout.
            test::insertCard(db, {.id = QStringLiteral("c"), .space = QStringLiteral("B"), .ref = QStringLiteral("RC")});
        });
    }
    // The focus is moved twice with the same step, once while the other results are folded and
    // once after they are expanded, so the two answers differ only by the folding. The last move
    // leaves out its step to provoke a refusal.
    const json script = json::array({
        {{"op", "searchOpen"}},
        {{"op", "searchRefresh"}, {"query", "alpha"}},
        {{"op", "searchMoveFocus"}, {"step", 1}},
        {{"op", "searchOpen"}, {"expand", true}},
        {{"op", "searchMoveFocus"}, {"step", 1}},
        {{"op", "goToFocusedSearchResult"}},
        {{"op", "idle"}},
        {{"op", "searchMoveFocus"}},
    });
    const std::vector<json> lines = playLines(script);
    ASSERT_EQ(lines.size(), script.size());
    // Read with at(), which throws on an absent member, so a changed output shape fails the test
    // at once.
    const json &found = lines[1].at("search");
    // "alpha.txt" in the open space matches the query too, but the open space is excluded, which
    // leaves the one hit in "B".
    EXPECT_EQ(found.at("count"), 1);
    EXPECT_EQ(found.at("excluding"), "A");
    // Hits are identified by their ref, RC, and not by the card "c" that shows it.
    EXPECT_EQ(found.at("sections").at(0).at("hits").at(0).at("id"), "RC");
    // Folded, the focus cannot move; unfolded it takes the hit.
    EXPECT_TRUE(lines[2].at("search").at("focused").is_null());
    EXPECT_EQ(lines[4].at("search").at("focused"), "RC");
    EXPECT_EQ(lines[5].at("open"), "B");
    EXPECT_EQ(lines[5].at("searchQuery"), "alpha");
    // After the move "B" is the open space, so it takes the place of "A" as the excluded one,
    // while the query and the unfolded state carry over.
    EXPECT_EQ(lines[5].at("search").at("excluding"), "B");
    EXPECT_TRUE(lines[5].at("search").at("otherResultsExpanded"));
    EXPECT_TRUE(lines[6].at("idle").at("started"));
    EXPECT_GE(lines[6].at("idle").at("leaseHolders"), 1);
    // The step has no default: leaving it out is an error and not a move by zero.
    EXPECT_EQ(lines[7].at("error").at("case"), "invalidArgument");
}

} // namespace
} // namespace zelvo
