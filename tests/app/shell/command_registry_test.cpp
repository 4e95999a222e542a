// The menu command registry: ordering, the reason rule, availability by state and by the operations that exist,
// and what each command asks of the application when it runs.

#include "app/shell/app_command_registry.h"
#include "app/shell/app_area_commands.h"
#include "app/shell/app_external_links.h"
#include "tests/app/shell/fake_command_host.h"
#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_registry.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = CanvasActionKind;
using test::FakeCommandHost;

// The tests feed these texts into the fake state as refusals and look for them again as the reason
// of an item. A check therefore fails when a text gets lost or replaced on its way through the
// registry, and does not depend on how the application words its own refusals.
const QString kPlacing = QStringLiteral("正在放到画布…");
const QString kArchived = QStringLiteral("已归档空间是只读的，不能改动");

// Fixture of the menu tests. A test shapes the host's state, builds a menu from it, and then reads
// what performing an item left behind. Two records matter: requests holds application commands by
// their id, ranCommands and ranArguments hold the space commands that were run. One click can show
// up in both, as trash does with requestTrashCards, or only in the second, as a zoom step does, so
// the tests often check that one of them stayed empty.
class CommandRegistryTest : public ::testing::Test
{
protected:
    // Shared with each registry that menu() builds. The tests keep this pointer to change the
    // state under an item that already exists and to read the recorded calls afterwards.
    std::shared_ptr<FakeCommandHost> host = std::make_shared<FakeCommandHost>();
    // Held as a member so that it covers the whole test, since titles and reasons are compared
    // with Chinese literals, even in the test that sets English as the preferred localization.
    test::ScopedChineseTexts chinese;
    // The answers of the folder panels. An empty optional stands for a panel the user cancelled; a
    // test resets or replaces the value to choose the next answer.
    std::optional<QUrl> exportRoot = QUrl::fromLocalFile(QStringLiteral("/tmp/out"));
    std::optional<QUrl> workspaceSource = QUrl::fromLocalFile(QStringLiteral("/tmp/source"));
    std::optional<QUrl> moveDirectory = QUrl::fromLocalFile(QStringLiteral("/tmp/moved"));
    // Counts how often the folder question was put. The recorded commands alone cannot tell a
    // cancelled panel from one that was never opened, because both leave nothing run.
    int moveDirectoryQuestions = 0;
    QList<QUrl> chosenFiles{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    // Runs while the file panel is open, before it answers. It lets a test change the
    // application's state between the click and the choice of files, which is the moment when an
    // item's earlier checks may have gone stale.
    std::function<void()> duringFilePanel;

    // Each test starts with an open space whose id is S1; the expected arguments and the window
    // menu ids rely on that id. The whole state is replaced, so a test that needs another
    // situation assigns or edits current itself.
    void SetUp() override { host->current = FakeCommandHost::openSpace(); }

    // Returns a reference into the host's state and not a copy: what a test writes here is seen by
    // the next menu it builds and by items built earlier when they run.
    AppCommandSpaceState &space() { return *host->current.space; }

    /// The locations a command was given as JSON text.
    static QList<QUrl> urlsOf(const nlohmann::json &texts)
    {
        QList<QUrl> urls;
        // Strict parsing makes a badly escaped location an invalid URL, where the tolerant mode
        // would repair it and hide the mistake. A location that is not a string makes get throw
        // and the test fail. An absent list arrives as JSON null, which iterates zero times and
        // gives an empty result that does not equal the expected files.
        for (const nlohmann::json &text : texts)
            urls.append(QUrl(QString::fromStdString(text.get<std::string>()), QUrl::StrictMode));
        return urls;
    }

    // Builds a new registry on each call, so the returned descriptors show the state of this
    // moment. The panel answers are captured through this and read only when a panel is asked, so
    // an item kept by a test still gets answers that were set after it was built. The folder move
    // test depends on that: it changes moveDirectory under one descriptor.
    QList<AppCommandDescriptor> menu(AppCommandMenu which)
    {
        AppCommandPanelClient panels;
        panels.chooseExportRoot = [this] { return exportRoot; };
        panels.chooseWorkspaceSource = [this] { return workspaceSource; };
        panels.chooseMoveDirectory = [this] {
            // Counted before answering, so a cancelled panel counts as one question too.
            ++moveDirectoryQuestions;
            return moveDirectory;
        };
        panels.chooseFiles = [this] {
            // The hook comes before the answer. An item that checks the state again after the
            // panel closes then sees what the hook changed, while the files still arrive as
            // chosen.
            if (duringFilePanel)
                duringFilePanel();
            return chosenFiles;
        };
        // The registry is a temporary and is gone when this returns. The descriptors must work
        // without it, because the tests perform them later, some after several changes of the
        // state.
        return AppCommandRegistry(host, panels).commands(which);
    }

    /// The command of the id, searched in the menu and its submenus.
    std::optional<AppCommandDescriptor> find(AppCommandMenu which, const AppCommandID &id)
    {
        return findIn(menu(which), id);
    }

    // Searches depth first: an item is compared before its children, and the first match wins. It
    // returns a copy, so the result outlives the list it came from, which matters because find()
    // passes a temporary menu.
    static std::optional<AppCommandDescriptor> findIn(const QList<AppCommandDescriptor> &list, const AppCommandID &id)
    {
        for (const AppCommandDescriptor &descriptor : list) {
            if (descriptor.id == id)
                return descriptor;
            if (auto child = findIn(descriptor.children, id))
                return child;
        }
        return std::nullopt;
    }

    // Builds the menu anew and returns the item by value, so two calls around a change of state
    // give two independent snapshots. A missing item is reported with EXPECT and not ASSERT, since
    // ASSERT can only be used where the function returns void. The test then goes on with a
    // descriptor that has just the id, and the failure is already recorded whatever the later
    // checks find.
    AppCommandDescriptor get(AppCommandMenu which, const AppCommandID &id)
    {
        const std::optional<AppCommandDescriptor> found = find(which, id);
        EXPECT_TRUE(found.has_value()) << id.name().toStdString();
        return found.value_or(AppCommandDescriptor{.id = id});
    }

    // Names of the top level only. Children are left out, so a submenu counts as one entry under
    // its own name.
    static QStringList ids(const QList<AppCommandDescriptor> &list)
    {
        QStringList names;
        for (const AppCommandDescriptor &descriptor : list)
            names.append(descriptor.id.name());
        return names;
    }
};

// Identities and ordering ---------------------------------------------------------------------------------------

TEST(AppCommandIDTest, CommandIdsVariantsAndSubmenusIdentifyItems)
{
    EXPECT_EQ(test::registeredItem("switchWorkspace", "A"), test::registeredItem("switchWorkspace", "A"));
    EXPECT_NE(test::registeredItem("switchWorkspace", "A"), test::registeredItem("switchWorkspace", "B"));
    // The name joins command and variant with a colon. Another test cuts the name at the first
    // colon to get back to the registered command, so the separator is part of the contract.
    EXPECT_EQ(test::registeredItem("switchWorkspace", "A").name(), u"switchWorkspace:A");
    // The same variant under two commands makes two items: an id compares both parts, never the
    // variant alone.
    EXPECT_NE(test::registeredItem("organizeByRule", "ext"), test::registeredItem("subdivideByRule", "ext"));
    // The rule reaches the id only through the action's name. Two rules with the same action name
    // would give two menu entries one identity, which the check below rules out.
    const auto arrange = [](GroupRecord::ArrangementRule rule) {
        return test::registeredItem("performGroupLayout", GroupLayoutAction::arrange(rule).name());
    };
    EXPECT_NE(arrange(GroupRecord::ArrangementRule::Name), arrange(GroupRecord::ArrangementRule::Type));
    // Ids that compare equal must hash equal, or a lookup in a Qt hash container could miss an id
    // that is in it.
    EXPECT_EQ(qHash(test::registeredItem("alignSelection", "alignTop")),
              qHash(test::registeredItem("alignSelection", "alignTop")));
    // An item that runs a registered command is named by the command's id alone; a submenu by its own name, and it
    // is never the item of a command of that name.
    EXPECT_EQ(test::registeredItem("canvasView.zoomIn").name(), u"canvasView.zoomIn");
    EXPECT_NE(test::registeredItem("canvasView.zoomIn"), test::registeredItem("canvasView.zoomOut"));
    EXPECT_EQ(test::submenuItem("find").name(), u"find");
    // The names are equal here, yet the ids differ: whether an id is a submenu is part of its
    // identity and not visible in the name.
    EXPECT_NE(test::submenuItem("find"), test::registeredItem("find"));
    EXPECT_TRUE(test::submenuItem("find").isSubmenu());
    EXPECT_FALSE(test::registeredItem("trash").isSubmenu());
}

TEST(AppCommandRegistryOrdering, SortsBySectionThenOrderAndKeepsDeclarationOrderForTies)
{
    const auto make = [](AppCommandID id, int section, int order) {
        AppCommandDescriptor descriptor{.id = std::move(id)};
        descriptor.section = section;
        descriptor.order = order;
        return descriptor;
    };
    AppCommandDescriptor parent = make(test::submenuItem("find"), 0, 0);
    // The children carry orders 9 and 1 on purpose: if the sort went into submenus, nextMatch
    // would move to the front. The last check expects previousMatch to stay first.
    parent.children = {make(test::registeredItem("previousMatch"), 0, 9),
                       make(test::registeredItem("nextMatch"), 0, 1)};
    const QList<AppCommandDescriptor> sorted = AppCommandRegistry::ordered(
        {make(test::registeredItem("canvasView.zoomIn"), 2, 0), make(test::registeredItem("open"), 1, 1),
         make(test::registeredItem("trash"), 1, 0),
         make(test::registeredItem("compare"), 1, 1), parent, make(test::registeredItem("canvasView.zoomOut"), 0, 0)});
    QStringList names;
    for (const AppCommandDescriptor &descriptor : sorted)
        names.append(descriptor.id.name());
    EXPECT_EQ(names, QStringList({"find", "canvasView.zoomOut", "trash", "open", "compare", "canvasView.zoomIn"}));
    // Children keep their parent's order.
    EXPECT_EQ(sorted[0].children[0].id, test::registeredItem("previousMatch"));
}

// Fixes the full top level of each menu, so adding, dropping or moving an item has to be matched
// here. The second part does the same for the entries of three submenus.
TEST_F(CommandRegistryTest, MenusListTheirCommandsInTableOrder)
{
    // A second space gives the window menu two entries, so their order can be checked as well.
    host->current.workspaces.append({QStringLiteral("S2"), QStringLiteral("Two")});
    const struct
    {
        AppCommandMenu menu;
        QStringList ids;
    } cases[] = {
        {AppCommandMenu::App, {"checkForUpdates"}},
        {AppCommandMenu::File,
         {"newWorkspace", "addFiles", "addToShelf", "showShelf", "open", "revealInFinder", "rename", "export",
          "moveToDirectory", "removeFromSpace", "trash", "editWorkspace", "archiveWorkspace", "archivedSpaces"}},
        {AppCommandMenu::Edit, {"undo", "redo", "selectAll", "find"}},
        {AppCommandMenu::View,
         {"toggleInspector", "toggleOutline", "toggleHistory", "toggleShowAllAssociations", "openReviewInbox",
          "toggleCardPreview", "compare", "quickLook", "canvasView.zoomIn", "canvasView.zoomOut",
          "canvasView.zoomReset"}},
        {AppCommandMenu::Organize,
         {"runSmartOrganizeTool", "ruleOrganize", "runRelocateOnCards", "runRelocateTool", "runSmartPartitionOnCards",
          "rulePartitionSelection", "groupCards", "groupCardsWithSmartName", "moveToGroup", "runSubdivideGroupTool", "ruleSubdivide",
          "requestGroupDissolve", "alignAndDistribute", "arrangeGroup", "materializeGroupStow:stowAll",
          "changeGroupDestination", "toggleGroupKeepingFilesInPlace", "openAuditSession", "reviewPendingMoves"}},
        {AppCommandMenu::Window, {"switchWorkspace:S1", "switchWorkspace:S2"}},
        {AppCommandMenu::Help, {"openHelp", "shortcutCheatsheet", "sendFeedback", "replayOnboarding"}},
    };
    // With a space open, the change of destination is listed only when the canvas offers it;
    // another test checks that it disappears otherwise. Both destination actions are offered here
    // so that the organize menu is complete. No restore action is given, which is why the expected
    // list has the stowAll variant.
    space().destinationActions = {{Kind::ChangeGroupDestination, true, {}}, {Kind::ToggleGroupKeep, true, {}}};
    for (const auto &c : cases) {
        const QList<AppCommandDescriptor> list = menu(c.menu);
        EXPECT_EQ(ids(list), c.ids) << int(c.menu);
        for (const AppCommandDescriptor &descriptor : list)
            EXPECT_EQ(descriptor.menu, c.menu) << descriptor.id.name().toStdString();
    }
    const std::pair<AppCommandID, std::vector<AppCommandID>> submenus[] = {
        {test::submenuItem("rename"),
         {test::registeredItem("requestManualRename"), test::registeredItem("requestTemplateRename"),
          test::registeredItem("requestSmartRename")}},
        {test::submenuItem("export"), {test::registeredItem("exportCards", "all"), test::registeredItem("exportCards", "selection"), test::registeredItem("exportCards", "group")}},
        {test::submenuItem("find"),
         {test::registeredItem("focusSearch"), test::registeredItem("focusSearchAllSpaces"),
          test::registeredItem("nextMatch"), test::registeredItem("previousMatch")}},
    };
    for (const auto &[parent, children] : submenus) {
        // Of the three submenus only find sits in the edit menu; rename and export belong to the
        // file menu.
        const AppCommandMenu where = parent == test::submenuItem("find") ? AppCommandMenu::Edit : AppCommandMenu::File;
        const AppCommandDescriptor found = get(where, parent);
        // The sizes are asserted first because the loop indexes found.children by the expected
        // list. With fewer children it would read past the end.
        ASSERT_EQ(found.children.size(), qsizetype(children.size()));
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(found.children[i].id, children[i]);
    }
}

// Runs the refusal through one parent and one child per row. An enabled command ends up without a
// reason, even if it held a stale one. A disabled command keeps a reason of its own. Only a
// disabled CreateOrder command without a reason takes the refusal; one that preserves the existing
// order stays silent.
TEST(AppCommandDescriptorTest, SupplyingTheRefusalFillsOnlyDisabledOrderChangingCommandsWithoutAReason)
{
    const QString refusal = QStringLiteral("refused");
    const struct
    {
        bool enabled;
        OrderAccess access;
        std::optional<QString> own;
        std::optional<QString> expected;
    } cases[] = {
        {true, OrderAccess::CreateOrder, QStringLiteral("stale"), std::nullopt},
        {false, OrderAccess::PreserveExistingOrder, std::nullopt, std::nullopt},
        {false, OrderAccess::PreserveExistingOrder, QStringLiteral("own"), QStringLiteral("own")},
        {false, OrderAccess::CreateOrder, QStringLiteral("own"), QStringLiteral("own")},
        {false, OrderAccess::CreateOrder, std::nullopt, refusal},
    };
    for (const auto &c : cases) {
        AppCommandDescriptor child{.id = test::registeredItem("exportCards", "all")};
        child.enabled = c.enabled;
        child.orderAccess = c.access;
        child.unavailableReason = c.own;
        AppCommandDescriptor parent{.id = test::submenuItem("export")};
        // The parent has no reason of its own and is CreateOrder, so it takes the refusal in each
        // row. That also shows that one call on the parent reaches the children, and that the
        // child's result depends on its own fields and not on the parent's.
        parent.orderAccess = OrderAccess::CreateOrder;
        parent.children = {child};
        const AppCommandDescriptor supplied = parent.supplyingUnavailableReason(refusal);
        EXPECT_EQ(supplied.unavailableReason, refusal);
        EXPECT_EQ(supplied.children[0].unavailableReason, c.expected);
        // Without a refusal to hand out, the call still clears the reason of an enabled command
        // and leaves the reason of a disabled one as it was.
        EXPECT_EQ(child.supplyingUnavailableReason(std::nullopt).unavailableReason,
                  c.enabled ? std::nullopt : c.own);
    }
}

// Ties the menus to the two command registries. The application's and the space's registry must
// not share an id, and a command named by an item must be found in one of them and not in the
// other; otherwise the id alone would not tell where the command runs.
TEST_F(CommandRegistryTest, EveryItemThatNamesACommandFindsItInExactlyOneRegistry)
{
    for (const CommandSpec &command : appCommandRegistry().commands()) {
        EXPECT_EQ(command.area, CommandArea::App) << command.id.toStdString();
        EXPECT_EQ(spaceCommandRegistry().find(command.id), nullptr) << command.id.toStdString();
    }
    // This state brings out entries that exist only under a condition: the two destination items,
    // a target group in the move submenu, and a second space in the window menu. Entries that are
    // not listed would go unchecked.
    space().destinationActions = {{Kind::ChangeGroupDestination, true, {}}, {Kind::ToggleGroupKeep, true, {}}};
    space().moveTargets = {{QStringLiteral("g1"), QStringLiteral("G")}};
    space().target = FakeCommandHost::cards({"c1", "c2"});
    host->current.workspaces.append({QStringLiteral("S2"), QStringLiteral("Space two")});
    const auto registered = [](const QString &id) {
        return appCommandRegistry().find(id) != nullptr || spaceCommandRegistry().find(id) != nullptr;
    };
    // Every item but a submenu is named by a registered command (and its variant); no name is used twice.
    QSet<QString> names;
    // A lambda cannot name itself, so it gets itself as an argument to go down into submenus. The
    // set of names is shared by all the menus, which means a name used in two different menus is
    // caught too.
    const auto visit = [&](const QList<AppCommandDescriptor> &list, auto &&self) -> void {
        for (const AppCommandDescriptor &descriptor : list) {
            const std::string name = descriptor.id.name().toStdString();
            EXPECT_FALSE(names.contains(descriptor.id.name())) << name << " names two items";
            names.insert(descriptor.id.name());
            if (!descriptor.id.isSubmenu()) {
                // Takes the part before the first colon: exportCards:all gives exportCards, and a
                // name without a colon stays whole.
                EXPECT_TRUE(registered(descriptor.id.name().section(u':', 0, 0))) << name;
                EXPECT_FALSE(descriptor.commandId.isEmpty()) << name;
            }
            if (!descriptor.commandId.isEmpty()) {
                const bool inApp = appCommandRegistry().find(descriptor.commandId) != nullptr;
                const bool inSpace = spaceCommandRegistry().find(descriptor.commandId) != nullptr;
                // The two values are booleans, so being unequal means that exactly one registry
                // knows the command. Found in both and found in neither fail alike. A submenu may
                // lack a command id and is then skipped.
                EXPECT_NE(inApp, inSpace) << name;
            }
            self(descriptor.children, self);
        }
    };
    for (AppCommandMenu which : {AppCommandMenu::App, AppCommandMenu::File, AppCommandMenu::Edit, AppCommandMenu::View,
                                 AppCommandMenu::Organize, AppCommandMenu::Window, AppCommandMenu::Help})
        visit(menu(which), visit);
    // Guards the loops above, which would pass without a single check if the menus came back
    // empty. The list mixes plain items, variants, a submenu and entries that depend on the state.
    for (const char *expected : {"moveToDirectory", "trash", "exportCards:all", "export", "openAuditSession",
                                 "reviewPendingMoves", "changeGroupDestination", "undo", "redo", "switchWorkspace:S2"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
}

// Argument checks come before any effect. The first half runs each command that takes arguments
// with its own published example, which must be accepted. The second half runs bad arguments,
// which must be refused by name and leave no trace on the host.
TEST_F(CommandRegistryTest, AppCommandsCheckTheirArgumentsBeforeAskingTheHost)
{
    // Every example fits its own schema and runs.
    for (const CommandSpec &command : appCommandRegistry().commands()) {
        if (command.arguments.arguments().empty())
            continue;
        // The example is text and must itself be valid JSON; parse throws if it is not. The next
        // line only requires that the command accepts it, not that it has an effect in this state.
        const nlohmann::json example = nlohmann::json::parse(command.arguments.example().toStdString());
        EXPECT_NO_THROW(runAppCommand(command.id, *host, host->current, example)) << command.id.toStdString();
    }
    // The accepted examples may have left entries behind. Without clearing both records, the final
    // checks could not show that the refused calls asked for nothing.
    host->requests.clear();
    host->ranCommands.clear();
    // Each row breaks one rule: a value outside the allowed names, a required argument left out, a
    // number where a name is expected, an unknown action, and an extra argument beside a valid
    // one. The last column is the argument that the error must name, so in the last row it is by
    // and not action.
    const struct
    {
        const char *id;
        nlohmann::json arguments;
        const char *refused;
    } cases[] = {
        {"organizeByRule", {{"dimension", "size"}}, "dimension"},
        {"partitionSelectionByRule", nlohmann::json::object(), "dimension"},
        {"subdivideByRule", {{"dimension", 3}}, "dimension"},
        {"alignSelection", {{"action", "tilt"}}, "action"},
        {"alignSelection", {{"action", "alignLeft"}, {"by", 2}}, "by"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // ADD_FAILURE is reached only if the call returns normally. An exception of another type
        // is not caught here, and the test framework reports it as a failure, so refusing with the
        // wrong error does not pass.
        try {
            runAppCommand(QString::fromLatin1(c.id), *host, host->current, c.arguments);
            ADD_FAILURE() << "accepted " << c.arguments.dump();
        } catch (const CommandArgumentError &error) {
            EXPECT_EQ(error.argument(), QString::fromLatin1(c.refused));
        }
    }
    EXPECT_TRUE(host->requests.isEmpty());
    EXPECT_TRUE(host->ranCommands.isEmpty());
}

// Without a model, without a space, without operations -----------------------------------------------------------

TEST_F(CommandRegistryTest, WithoutAModelOnlyHelpAndTheUpdateCheckCanWork)
{
    // An empty state: no open space, no known spaces, and the flags at their defaults. The window
    // menu builds its entries from the known spaces, so it is empty and not merely disabled.
    host->current = {};
    for (const AppCommandDescriptor &descriptor : menu(AppCommandMenu::File))
        EXPECT_FALSE(descriptor.enabled) << descriptor.id.name().toStdString();
    for (const AppCommandDescriptor &descriptor : menu(AppCommandMenu::Edit))
        EXPECT_FALSE(descriptor.enabled) << descriptor.id.name().toStdString();
    EXPECT_TRUE(menu(AppCommandMenu::Window).isEmpty());
    EXPECT_FALSE(get(AppCommandMenu::App, test::registeredItem("checkForUpdates")).enabled);
    for (const AppCommandDescriptor &descriptor : menu(AppCommandMenu::Help))
        EXPECT_TRUE(descriptor.enabled) << descriptor.id.name().toStdString();

    // The cheat sheet belongs to the model: without one choosing it does nothing.
    get(AppCommandMenu::Help, test::registeredItem("shortcutCheatsheet")).perform();
    EXPECT_TRUE(host->requests.isEmpty());

    // The update check follows this flag alone. The state is otherwise still empty, so the item
    // must come on without an application model.
    host->current.canCheckForUpdates = true;
    const AppCommandDescriptor check = get(AppCommandMenu::App, test::registeredItem("checkForUpdates"));
    EXPECT_TRUE(check.enabled);
    EXPECT_EQ(check.title, u"检查更新…");
    check.perform();
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"checkForUpdates");
}

// Separates what the state allows from what the host can carry out. The state is filled so
// generously that its own rules would let items through, then the host stops offering operations,
// and the items must be off all the same.
TEST_F(CommandRegistryTest, ACommandWhoseOperationDoesNotExistIsDisabledAndKeepsItsOwnReason)
{
    // A space in which everything would be allowed.
    space().target = FakeCommandHost::cards({"c1", "c2", "c3"});
    space().selectedCardIds = {"c1", "c2", "c3"};
    space().canBeginRename = space().isSmartRenameAvailable = space().canExportSelectedCards = true;
    space().canSelectAllVisibleCards = space().canToggleInspector = space().canOpenReviewInbox = true;
    space().canZoomIn = space().canZoomOut = space().canOpenAuditSession = true;
    space().searchMatchCount = 3;
    for (Kind kind : {Kind::Trash, Kind::MoveToDirectory, Kind::RemoveFromSpace, Kind::TogglePreview, Kind::Compare,
                      Kind::Group, Kind::GroupSmart, Kind::AlignCards, Kind::PartitionSelection, Kind::Relocate})
        space().currentActions.append({kind, true, {}});
    space().wholeSpaceActions = {{Kind::Organize, true, {}}, {Kind::StowAllGroups, true, {}}};
    space().moveTargets = {{QStringLiteral("g1"), QStringLiteral("G")}};
    host->current.canCheckForUpdates = true;
    // The shelf is closed so that one item has a reason of its own. The last check expects this
    // text and shows that the lack of an operation does not replace it.
    host->current.shelfFeatureEnabled = false;
    host->current.canImportToShelf = false;
    host->current.workspaces.append({QStringLiteral("S2"), QStringLiteral("Two")});
    // Set after the state is filled, and outside current. From here on an item that the state
    // would enable can be off only because its operation is not there.
    host->offersNothing = true;

    const auto visit = [](const QList<AppCommandDescriptor> &list, auto &&self) -> void {
        for (const AppCommandDescriptor &descriptor : list) {
            EXPECT_FALSE(descriptor.enabled) << descriptor.id.name().toStdString();
            self(descriptor.children, self);
        }
    };
    // Walks the enum by value from App to Help, which relies on the menus between them having
    // consecutive values. A menu placed outside that range would not be visited.
    for (int m = int(AppCommandMenu::App); m <= int(AppCommandMenu::Help); ++m) {
        const QList<AppCommandDescriptor> list = menu(AppCommandMenu(m));
        // Select-all is the focused widget's, not an operation of ours.
        QList<AppCommandDescriptor> ours = list;
        ours.removeIf([](const AppCommandDescriptor &d) { return d.id == test::registeredItem("selectAll"); });
        visit(ours, visit);
    }
    EXPECT_EQ(get(AppCommandMenu::File, test::registeredItem("showShelf")).unavailableReason, u"暂存架已关闭");
}

// File menu --------------------------------------------------------------------------------------------------------

TEST_F(CommandRegistryTest, SelectionCommandsFollowTheCanvasActionOfTheirTargetKind)
{
    // Offers card verbs and group verbs together, with different outcomes for each pair: Trash is
    // allowed and TrashMembers refused, RemoveFromSpace is refused and RemoveGroup allowed. An
    // item that followed the wrong verb for its target would show the wrong state, which is how
    // the rows below catch a mix-up.
    const std::vector<CanvasActionDescriptor> actions{
        {Kind::Open, true, {}},
        {Kind::RevealInFinder, true, {}},
        {Kind::MoveToDirectory, true, {}},
        {Kind::RemoveFromSpace, false, QStringLiteral("card remove refused")},
        {Kind::Trash, true, QStringLiteral("trash help")},
        {Kind::MoveMembersToDirectory, false, QStringLiteral("members move refused")},
        {Kind::RemoveGroup, true, {}},
        {Kind::TrashMembers, false, std::nullopt},
        {Kind::TogglePreview, false, QStringLiteral("preview refused")},
        {Kind::Compare, true, {}},
    };
    // The reason is compared for enabled commands too. The text of the canvas action is passed on
    // even when the action is allowed, as with trash help, so a text on a command does not mean
    // that it is off.
    struct Expected
    {
        AppCommandID command;
        bool enabled;
        std::optional<QString> reason;
    };
    // The actions stay the same and only the target changes. Open and reveal are off for two cards
    // although their canvas actions are allowed, since they need a single card. For the canvas and
    // for a spatial selection the file verbs are off without a reason, because no verb matches
    // that kind of target.
    const struct
    {
        const char *name;
        CanvasMenuTarget target;
        std::vector<Expected> expected;
    } cases[] = {
        {"single card",
         FakeCommandHost::cards({"c1"}),
         {{test::registeredItem("open"), true, {}},
          {test::registeredItem("revealInFinder"), true, {}},
          {test::registeredItem("moveToDirectory"), true, {}},
          {test::registeredItem("removeFromSpace"), false, QStringLiteral("card remove refused")},
          {test::registeredItem("trash"), true, QStringLiteral("trash help")},
          {test::registeredItem("toggleCardPreview"), false, QStringLiteral("preview refused")},
          {test::registeredItem("compare"), true, {}}}},
        {"two cards",
         FakeCommandHost::cards({"c1", "c2"}),
         {{test::registeredItem("open"), false, {}},
          {test::registeredItem("revealInFinder"), false, {}},
          {test::registeredItem("moveToDirectory"), true, {}},
          {test::registeredItem("trash"), true, QStringLiteral("trash help")},
          {test::registeredItem("compare"), true, {}}}},
        {"group",
         FakeCommandHost::group(QStringLiteral("g1")),
         {{test::registeredItem("open"), false, {}},
          {test::registeredItem("moveToDirectory"), false, QStringLiteral("members move refused")},
          {test::registeredItem("removeFromSpace"), true, {}},
          {test::registeredItem("trash"), false, {}},
          {test::registeredItem("toggleCardPreview"), false, {}},
          {test::registeredItem("compare"), false, {}}}},
        {"canvas",
         CanvasMenuTarget{.kind = CanvasMenuTarget::Kind::Canvas},
         {{test::registeredItem("open"), false, {}},
          {test::registeredItem("moveToDirectory"), false, {}},
          {test::registeredItem("removeFromSpace"), false, {}},
          {test::registeredItem("trash"), false, {}}}},
        {"spatial selection",
         CanvasMenuTarget{.kind = CanvasMenuTarget::Kind::SpatialSelection},
         {{test::registeredItem("revealInFinder"), false, {}}, {test::registeredItem("moveToDirectory"), false, {}}, {test::registeredItem("trash"), false, {}}}},
    };
    space().currentActions = QList<CanvasActionDescriptor>(actions.begin(), actions.end());
    for (const auto &c : cases) {
        space().target = c.target;
        for (const Expected &e : c.expected) {
            // Preview and compare are listed in the view menu, the other commands of the table in
            // the file menu; looking in the wrong one would report a missing item.
            const bool view = e.command == test::registeredItem("toggleCardPreview")
                              || e.command == test::registeredItem("compare");
            const AppCommandDescriptor command = get(view ? AppCommandMenu::View : AppCommandMenu::File, e.command);
            EXPECT_EQ(command.enabled, e.enabled) << c.name << " " << command.id.name().toStdString();
            EXPECT_EQ(command.unavailableReason, e.reason) << c.name << " " << command.id.name().toStdString();
        }
    }
}

// An item does not freeze the selection it was built with. The descriptor is made while card c1 is
// selected, then the selection changes, then the space goes away, and each click must go by the
// state it finds.
TEST_F(CommandRegistryTest, SelectionCommandsActOnTheTargetOfTheMomentTheyRun)
{
    space().target = FakeCommandHost::cards({"c1"});
    space().currentActions = {{Kind::Trash, true, {}}};
    const AppCommandDescriptor trash = get(AppCommandMenu::File, test::registeredItem("trash"));
    EXPECT_EQ(trash.shortcut, AppCommandShortcut::commandDelete());

    // The user selected a group after the menu was built: the group's verb runs.
    space().target = FakeCommandHost::group(QStringLiteral("g1"));
    space().selectedCardIds.clear();
    // A set has no order of its own, yet the expected arguments list m1 before m2. The command has
    // to sort the members, or the same selection could produce different arguments from run to
    // run.
    space().selectedGroupMemberCardIds = QSet<QString>{"m2", "m1"};
    trash.perform();
    // Then the space closed: nothing runs.
    host->current.space.reset();
    trash.perform();
    space().target.kind = CanvasMenuTarget::Kind::Canvas;
    // Two clicks, one request: only the click made while a space was open counts. The request
    // carries the item's own command, and the space command that it led to is in ranCommands.
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"trash");
    // The group's members go, not the cards selected when the menu was built.
    EXPECT_EQ(host->ranCommands, QStringList{"requestTrashCards"});
    EXPECT_EQ(host->ranArguments.value(0), nlohmann::json({{"cards", {"m1", "m2"}}}));
}

// Follows the folder move from the click to the recorded command. The order is checked as well:
// first whether the live target may be moved, then the folder question, then the command. A user
// is not asked for a folder that would not be used.
TEST_F(CommandRegistryTest, MoveToFolderAsksForAFolderAndRunsTheRegisteredMoveOfTheLiveTarget)
{
    space().currentActions = {{Kind::MoveToDirectory, true, {}}, {Kind::MoveMembersToDirectory, true, {}}};
    space().target = FakeCommandHost::cards({"c1", "c2"});
    const AppCommandDescriptor move = get(AppCommandMenu::File, test::registeredItem("moveToDirectory"));
    EXPECT_TRUE(move.enabled);
    // The item names the command for cards, which were selected when it was built. For a group the
    // same item runs requestMoveGroupMembers, as the second row shows.
    EXPECT_EQ(move.commandId, u"requestMoveToDirectory");
    // Question counts tell the cases without a command apart. A cancelled panel or a web address
    // was asked for once and then dropped; a refused move or an empty selection gives 0 questions.
    // The folder reaches the command as a plain local path such as /tmp/moved, which is why a
    // location that is not local cannot be used.
    const struct
    {
        const char *name;
        CanvasMenuTarget target;
        bool allowed;
        std::optional<QUrl> folder;
        int questions;
        QStringList ran;
        nlohmann::json arguments;
    } cases[] = {
        {"cards", FakeCommandHost::cards({"c1", "c2"}), true, QUrl::fromLocalFile(QStringLiteral("/tmp/moved")), 1,
         {QStringLiteral("requestMoveToDirectory")}, {{"cards", {"c1", "c2"}}, {"directory", "/tmp/moved"}}},
        {"a group's members", FakeCommandHost::group(QStringLiteral("g1")), true,
         QUrl::fromLocalFile(QStringLiteral("/tmp/moved")), 1, {QStringLiteral("requestMoveGroupMembers")},
         {{"group", "g1"}, {"directory", "/tmp/moved"}}},
        {"the panel cancelled", FakeCommandHost::cards({"c1"}), true, std::nullopt, 1, {}, {}},
        {"a folder that is not local", FakeCommandHost::cards({"c1"}), true,
         QUrl(QStringLiteral("https://example.com/x")), 1, {}, {}},
        {"the move refused meanwhile: no question", FakeCommandHost::cards({"c1"}), false,
         QUrl::fromLocalFile(QStringLiteral("/tmp/moved")), 0, {}, {}},
        {"nothing selected: no question", CanvasMenuTarget{.kind = CanvasMenuTarget::Kind::Canvas}, true,
         QUrl::fromLocalFile(QStringLiteral("/tmp/moved")), 0, {}, {}},
    };
    // The item was built once before the loop. Each row changes the target, the permission and the
    // panel's answer under it, so each result comes from what the item looks up when it runs.
    for (const auto &c : cases) {
        host->ranCommands.clear();
        host->ranArguments.clear();
        moveDirectoryQuestions = 0;
        moveDirectory = c.folder;
        space().target = c.target;
        space().currentActions = {{Kind::MoveToDirectory, c.allowed, {}}, {Kind::MoveMembersToDirectory, c.allowed, {}}};
        move.perform();
        EXPECT_EQ(moveDirectoryQuestions, c.questions) << c.name;
        EXPECT_EQ(host->ranCommands, c.ran) << c.name;
        // Rows that run nothing have no arguments to compare; their empty list of commands is the
        // check.
        if (!c.ran.isEmpty())
            EXPECT_EQ(host->ranArguments.value(0), c.arguments) << c.name;
    }
}

// One menu item stands for two registered commands: removeCards for cards and requestGroupRemove
// for a group. Which one runs is decided by the target at the click, and neither runs if the
// matching canvas action is refused or nothing is selected.
TEST_F(CommandRegistryTest, RemovingRunsTheRegisteredCommandOfTheLiveTarget)
{
    space().target = FakeCommandHost::cards({"c1"});
    space().currentActions = {{Kind::RemoveFromSpace, true, {}}, {Kind::RemoveGroup, true, {}}};
    const AppCommandDescriptor remove = get(AppCommandMenu::File, test::registeredItem("removeFromSpace"));
    EXPECT_EQ(remove.commandId, u"removeCards");
    const struct
    {
        const char *name;
        CanvasMenuTarget target;
        bool allowed;
        QStringList ran;
        nlohmann::json arguments;
    } cases[] = {
        {"cards", FakeCommandHost::cards({"c1", "c2"}), true, {"removeCards"}, {{"cards", {"c1", "c2"}}}},
        // The user selected a group after the menu was built: the group's removal is asked for.
        {"group", FakeCommandHost::group(QStringLiteral("g1")), true, {"requestGroupRemove"}, {{"group", "g1"}}},
        {"refused", FakeCommandHost::cards({"c1"}), false, {}, nullptr},
        {"canvas", CanvasMenuTarget{.kind = CanvasMenuTarget::Kind::Canvas}, true, {}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->ranCommands.clear();
        host->ranArguments.clear();
        space().target = c.target;
        // Both kinds get the same permission, so the difference between the first two rows comes
        // from the target alone.
        space().currentActions = {{Kind::RemoveFromSpace, c.allowed, {}}, {Kind::RemoveGroup, c.allowed, {}}};
        remove.perform();
        EXPECT_EQ(host->ranCommands, c.ran);
        if (!c.ran.isEmpty()) {
            EXPECT_EQ(host->ranArguments.value(0), c.arguments);
        }
    }
    // Every removal went through its registered command: none asked for an operation the application lacks.
    for (const test::AppCommandRun &run : host->requests)
        EXPECT_FALSE(run.result.contains("missing")) << run.result.dump();

    // The registered command's refusal is the item's.
    space().target = FakeCommandHost::group(QStringLiteral("g1"));
    space().currentActions = {{Kind::RemoveGroup, true, {}}};
    // The availability is stored under the space command and not under the menu item. The canvas
    // allows the removal here, so the refusal can only come from the registered command, and both
    // the disabled state and the text must reach the item.
    host->availabilities.insert(QStringLiteral("requestGroupRemove"),
                                ActionAvailability::unavailable(QStringLiteral("正在整理")));
    const AppCommandDescriptor refused = get(AppCommandMenu::File, test::registeredItem("removeFromSpace"));
    EXPECT_FALSE(refused.enabled);
    EXPECT_EQ(refused.unavailableReason, u"正在整理");
}

// The three rename entries have different needs. The template rename works on several cards, the
// manual one on exactly one, and the submenu stays open as long as a rename can begin at all, even
// with some entries off.
TEST_F(CommandRegistryTest, RenameEntriesNeedTheirSelection)
{
    space().canBeginRename = true;
    space().selectedCardIds = {"c1", "c2"};
    space().canRenameSelectedCard = false;
    EXPECT_TRUE(get(AppCommandMenu::File, test::submenuItem("rename")).enabled);
    EXPECT_FALSE(get(AppCommandMenu::File, test::registeredItem("requestManualRename")).enabled);
    EXPECT_TRUE(get(AppCommandMenu::File, test::registeredItem("requestTemplateRename")).enabled);
    EXPECT_FALSE(get(AppCommandMenu::File, test::registeredItem("requestSmartRename")).enabled);

    // The items run the space's requests, as the canvas's items do.
    get(AppCommandMenu::File, test::registeredItem("requestTemplateRename")).perform();
    ASSERT_EQ(host->ranCommands, QStringList{QStringLiteral("requestTemplateRename")});
    EXPECT_EQ(host->ranArguments[0], nlohmann::json({{"cards", {"c1", "c2"}}}));

    // Renaming one card by hand follows the canvas's offer of it.
    space().selectedCardIds = {"c1"};
    space().canRenameSelectedCard = true;
    // One selected card and the flag are not enough: the entry stays off until the canvas offers
    // RenameCard, and comes on with the next line.
    EXPECT_FALSE(get(AppCommandMenu::File, test::registeredItem("requestManualRename")).enabled);
    space().currentActions = {{Kind::RenameCard, true, {}}};
    const AppCommandDescriptor manual = get(AppCommandMenu::File, test::registeredItem("requestManualRename"));
    EXPECT_TRUE(manual.enabled);
    manual.perform();
    ASSERT_EQ(host->ranCommands.size(), 2);
    EXPECT_EQ(host->ranCommands[1], u"requestManualRename");
    // The manual rename passes a single card under card, while the template rename above passes a
    // list under cards.
    EXPECT_EQ(host->ranArguments[1], nlohmann::json({{"card", "c1"}}));
    // Two cards selected by the time of the click: no manual rename starts.
    space().selectedCardIds = {"c1", "c2"};
    manual.perform();
    EXPECT_EQ(host->ranCommands.size(), 2);
}

// An archived space turns these items off without putting the refusal on them, although the state
// carries one. This differs from the organize menu, where a later test expects the same text on
// disabled commands.
TEST_F(CommandRegistryTest, ArchivedSpaceDisablesExportAndArchivingWithoutTheirOwnReasons)
{
    space().isArchived = true;
    space().orderChangeRefusal = kArchived;
    // Without a selected group the group export would be off anyway. With these members only the
    // archived state can be what disables it.
    space().selectedGroupMemberCardIds = QSet<QString>{"c1"};
    for (const AppCommandID &c : QList<AppCommandID>{test::submenuItem("export"), test::registeredItem("exportCards", "all"), test::registeredItem("exportCards", "group"),
                                                     test::registeredItem("archiveWorkspace"),
                                                     test::registeredItem("addFiles")}) {
        const AppCommandDescriptor command = get(AppCommandMenu::File, c);
        EXPECT_FALSE(command.enabled) << command.id.name().toStdString();
        EXPECT_EQ(command.unavailableReason, std::nullopt) << command.id.name().toStdString();
    }
    // Nothing is exported from an archived space, even by a menu built before it was archived.
    get(AppCommandMenu::File, test::registeredItem("exportCards", "all")).perform();
    EXPECT_TRUE(host->requests.isEmpty());
}

// While new files are being placed, the items that would change spaces are off and say why.
// Compare the archived case above, where the same refusal field is set and the same kind of item
// stays silent.
TEST_F(CommandRegistryTest, PlacingNewFilesDisablesSpaceCommandsWithThePlacingText)
{
    space().isIngestPlacementInFlight = true;
    space().orderChangeRefusal = kPlacing;
    // The text is set on the space and on the application as a whole, so the test does not tell
    // which of the two an item reads. For addToShelf only the text is checked, not whether the
    // item is enabled.
    host->current.orderChangeUnavailableReason = kPlacing;
    for (const AppCommandID &c : {test::registeredItem("newWorkspace"), test::registeredItem("addFiles"),
                                  test::registeredItem("editWorkspace")}) {
        const AppCommandDescriptor command = get(AppCommandMenu::File, c);
        EXPECT_FALSE(command.enabled) << command.id.name().toStdString();
        EXPECT_EQ(command.unavailableReason, kPlacing) << command.id.name().toStdString();
    }
    EXPECT_EQ(get(AppCommandMenu::File, test::registeredItem("addToShelf")).unavailableReason, kPlacing);
}

// Exporting asks for two things in turn, the folder and then the names of the subfolders, and
// gives up as soon as one is missing. The order matters: without a folder the names must not be
// requested at all.
TEST_F(CommandRegistryTest, ExportAsksForAFolderAndNamesAndStopsWhenEitherIsMissing)
{
    space().selectedCardIds = {"c1", "c2"};
    space().canExportSelectedCards = true;
    const AppCommandDescriptor selection = get(AppCommandMenu::File, test::registeredItem("exportCards", "selection"));
    EXPECT_TRUE(selection.enabled);
    EXPECT_EQ(selection.shortcut, AppCommandShortcut::command(u'e'));

    exportRoot.reset();
    get(AppCommandMenu::File, test::registeredItem("exportCards", "selection")).perform();
    EXPECT_TRUE(host->requests.isEmpty());
    EXPECT_TRUE(host->suggestionRequests.isEmpty());

    exportRoot = QUrl::fromLocalFile(QStringLiteral("/tmp/out"));
    // No map and an empty map mean different things. The missing map stops the export, the empty
    // one set below lets it go on with an empty object in the arguments.
    host->subdirNames.reset();
    get(AppCommandMenu::File, test::registeredItem("exportCards", "selection")).perform();
    EXPECT_TRUE(host->requests.isEmpty());

    // An empty name map is a map: the export goes on with it.
    host->subdirNames = QHash<QString, QString>{};
    get(AppCommandMenu::File, test::registeredItem("exportCards", "all")).perform();
    // The third click is the only one with both answers, so there is one request after three
    // clicks.
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"exportCards");
    EXPECT_EQ(host->ranCommands, QStringList{"exportSelection"});
    // No cards: every card of the space.
    EXPECT_EQ(host->ranArguments.value(0), nlohmann::json({{"root", "/tmp/out"}, {"subdirNames", nlohmann::json::object()}}));
}

// The group export reads the members when it runs. A deselected group means no export and no
// request for names; a newly selected group is exported in place of the one the menu was built
// for.
TEST_F(CommandRegistryTest, ExportingTheCurrentGroupDoesNothingOnceTheGroupIsNoLongerSelected)
{
    space().selectedGroupMemberCardIds = QSet<QString>{"m1", "m2"};
    const AppCommandDescriptor group = get(AppCommandMenu::File, test::registeredItem("exportCards", "group"));
    ASSERT_TRUE(group.enabled);

    space().selectedGroupMemberCardIds.reset();
    group.perform();
    EXPECT_TRUE(host->requests.isEmpty());
    EXPECT_TRUE(host->suggestionRequests.isEmpty());

    // The item was built for m1 and m2. Only m3 may be exported, which shows that the old members
    // were not kept.
    space().selectedGroupMemberCardIds = QSet<QString>{"m3"};
    group.perform();
    ASSERT_EQ(host->requests.size(), 1);
    ASSERT_EQ(host->ranArguments.size(), 1);
    EXPECT_EQ(host->ranArguments[0]["cards"], nlohmann::json({"m3"}));
}

// Covers both ways a closed shelf can matter: closed when the menu is built, where the items
// explain themselves, and closed while the file panel is open, where the chosen files have to be
// dropped.
TEST_F(CommandRegistryTest, ShelfCommandsExplainAClosedShelfAndDropFilesWhenItClosesMeanwhile)
{
    host->current.shelfFeatureEnabled = false;
    host->current.canImportToShelf = false;
    for (const AppCommandID &c : {test::registeredItem("addToShelf"), test::registeredItem("showShelf")}) {
        const AppCommandDescriptor command = get(AppCommandMenu::File, c);
        EXPECT_FALSE(command.enabled);
        EXPECT_EQ(command.unavailableReason, u"暂存架已关闭");
    }

    host->current.shelfFeatureEnabled = true;
    host->current.canImportToShelf = true;
    const AppCommandDescriptor add = get(AppCommandMenu::File, test::registeredItem("addToShelf"));
    EXPECT_TRUE(add.enabled);
    // The shelf was open at the click and closes before the panel answers. A check made only at
    // the click would let the files through; the empty request list shows that the state is looked
    // at again afterwards.
    duringFilePanel = [this] { host->current.canImportToShelf = false; };
    add.perform();
    EXPECT_TRUE(host->requests.isEmpty());

    // The hook has to be cleared first, or it would close the shelf again during the next panel.
    // The same descriptor is then used once more and goes through, so an earlier dropped attempt
    // leaves it usable.
    duringFilePanel = nullptr;
    host->current.canImportToShelf = true;
    add.perform();
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(urlsOf(host->requests[0].arguments["files"]), chosenFiles);
}

TEST_F(CommandRegistryTest, ChosenFilesAndFoldersReachTheHostUnchangedWhateverTheirNames)
{
    // The chosen locations travel to the command as JSON text: names that URLs escape must come back the same.
    const QList<QUrl> tricky{QUrl::fromLocalFile(QStringLiteral("/tmp/a#b c.txt")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/100%25 ?.md")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/京都 旅行/清水寺.jpg"))};
    chosenFiles = tricky;
    get(AppCommandMenu::File, test::registeredItem("addToShelf")).perform();
    workspaceSource = tricky[2];
    get(AppCommandMenu::File, test::registeredItem("newWorkspace")).perform();
    ASSERT_EQ(host->requests.size(), 2);
    EXPECT_EQ(urlsOf(host->requests[0].arguments["files"]), tricky);
    // The source is a single text and not a list, so it is wrapped in an array to go through the
    // same strict parsing as the files.
    EXPECT_EQ(urlsOf(nlohmann::json::array({host->requests[1].arguments["source"]})), QList<QUrl>{tricky[2]});
}

// Four clicks, three requests: the second newWorkspace meets a cancelled panel and asks for
// nothing. The other two commands take no panel and pass the id of the open space, S1.
TEST_F(CommandRegistryTest, SpaceCommandsPassTheChosenFolderAndTheOpenSpace)
{
    get(AppCommandMenu::File, test::registeredItem("newWorkspace")).perform();
    workspaceSource.reset();
    get(AppCommandMenu::File, test::registeredItem("newWorkspace")).perform();
    get(AppCommandMenu::File, test::registeredItem("archiveWorkspace")).perform();
    get(AppCommandMenu::File, test::registeredItem("editWorkspace")).perform();
    ASSERT_EQ(host->requests.size(), 3);
    EXPECT_EQ(host->requests[0].id, u"newWorkspace");
    EXPECT_EQ(urlsOf(nlohmann::json::array({host->requests[0].arguments["source"]})),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/source"))});
    EXPECT_EQ(host->requests[1].id, u"archiveWorkspace");
    EXPECT_EQ(host->requests[1].arguments, nlohmann::json({{"space", "S1"}}));
    EXPECT_EQ(host->requests[2].id, u"editWorkspace");
    EXPECT_EQ(host->requests[2].arguments, nlohmann::json({{"space", "S1"}}));
}

// Edit, window and help menus ------------------------------------------------------------------------------------

TEST_F(CommandRegistryTest, FindEntriesNeedAnOpenSpaceAndMatchesToStep)
{
    // Zero matches leave nothing to step to, so only the two stepping entries are off; searching
    // itself stays possible.
    space().searchMatchCount = 0;
    const QList<AppCommandDescriptor> edit = menu(AppCommandMenu::Edit);
    // The two items differ in who carries them out. Select-all is left to the system's responder,
    // so it does not behave like an operation of the application, while find is an ordinary
    // rendered entry.
    EXPECT_EQ(get(AppCommandMenu::Edit, test::registeredItem("selectAll")).projection,
              AppCommandProjection::SystemResponder);
    EXPECT_EQ(get(AppCommandMenu::Edit, test::submenuItem("find")).projection, AppCommandProjection::Rendered);
    EXPECT_TRUE(get(AppCommandMenu::Edit, test::submenuItem("find")).enabled);
    // Counts the top level, where find is a single item however many entries it holds.
    EXPECT_EQ(edit.size(), 4);
    EXPECT_TRUE(get(AppCommandMenu::Edit, test::registeredItem("focusSearch")).enabled);
    EXPECT_FALSE(get(AppCommandMenu::Edit, test::registeredItem("nextMatch")).enabled);
    EXPECT_FALSE(get(AppCommandMenu::Edit, test::registeredItem("previousMatch")).enabled);

    get(AppCommandMenu::Edit, test::registeredItem("focusSearchAllSpaces")).perform();
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"focusSearchAllSpaces");

    host->current.space.reset();
    EXPECT_FALSE(get(AppCommandMenu::Edit, test::submenuItem("find")).enabled);
    EXPECT_FALSE(get(AppCommandMenu::Edit, test::registeredItem("focusSearch")).enabled);
}

// Twelve spaces S0 to S11 are known and S2 is archived, which leaves eleven active ones. The menu
// stops at nine, so S10 and S11 are not listed, and the archived space leaves no gap in the
// numbering.
TEST_F(CommandRegistryTest, WindowMenuNumbersTheFirstNineActiveSpaces)
{
    host->current.workspaces.clear();
    for (int i = 0; i < 12; ++i) {
        const bool active = i != 2; // an archived space between active ones takes no number
        host->current.workspaces.append({QStringLiteral("S%1").arg(i), QStringLiteral("Space %1").arg(i), active});
    }
    // Makes S3 the open space. Its entry must be checked and disabled, since switching to it would
    // change nothing.
    space().sessionId = QStringLiteral("S3");
    const QList<AppCommandDescriptor> window = menu(AppCommandMenu::Window);
    ASSERT_EQ(window.size(), 9);
    const QStringList expectedIds{"S0", "S1", "S3", "S4", "S5", "S6", "S7", "S8", "S9"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(window[i].id, AppCommandID::registered(QStringLiteral("switchWorkspace"), expectedIds[i]));
        // Cuts the S off the id to get the number in the title: S4 belongs to Space 4.
        EXPECT_EQ(window[i].title, QStringLiteral("Space %1").arg(expectedIds[i].mid(1)));
        // The shortcut counts positions in the menu and not the numbers in the ids. S3 is the
        // third entry, at index 2, and gets Ctrl+3.
        EXPECT_EQ(window[i].shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
        EXPECT_EQ(window[i].order, i);
        const bool isOpen = expectedIds[i] == u"S3";
        EXPECT_EQ(window[i].isOn, isOpen);
        EXPECT_EQ(window[i].enabled, !isOpen);
    }
    // Index 4 is S5, one further than the index suggests because S2 is skipped.
    window[4].perform();
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"switchWorkspace");
    EXPECT_EQ(host->requests[0].arguments, nlohmann::json({{"space", "S5"}}));

    // With no space open, each listed space can be switched to. The check state is false and not
    // absent, so the entries stay checkable items.
    host->current.space.reset();
    for (const AppCommandDescriptor &entry : menu(AppCommandMenu::Window)) {
        EXPECT_TRUE(entry.enabled);
        EXPECT_EQ(entry.isOn, false);
    }
}

// Items are taken by position here: help centre, cheat sheet, feedback, onboarding. Three are
// performed and make three requests, but only the first two of those open a location.
TEST_F(CommandRegistryTest, HelpMenuOpensTheHelpCentreAndTheFeedbackMail)
{
    host->current.preferredLocalizations = {QStringLiteral("en")};
    const QList<AppCommandDescriptor> help = menu(AppCommandMenu::Help);
    EXPECT_EQ((QList<int>{help[0].section, help[1].section, help[2].section, help[3].section}),
              (QList<int>{0, 0, 1, 2}));
    EXPECT_EQ(help[1].shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl+/")));
    help[0].perform();
    help[2].perform();
    help[3].perform();
    ASSERT_EQ(host->requests.size(), 3);
    ASSERT_EQ(host->openedUrls.size(), 2);
    EXPECT_EQ(host->openedUrls[0], AppExternalLinks::helpCenterURL({QStringLiteral("en")}));
    // The subject is percent-encoded inside the link. It is decoded fully before the comparison,
    // because the expected text contains spaces and full-width brackets.
    EXPECT_EQ(QUrlQuery(host->openedUrls[1]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              u"Zelvo Rozidedor 反馈（v1.2.0 (42)）");
    EXPECT_EQ(host->requests[2].id, u"replayOnboarding");
}

// View menu --------------------------------------------------------------------------------------------------------

TEST_F(CommandRegistryTest, PanelTogglesNameTheirActionAndCheckTheShownPanel)
{
    // The right side shows one panel at a time, held in a single value, so outline and history
    // cannot both be checked. A title names what a click would do: the shown panel offers to hide,
    // the other one to show.
    space().effectiveRightDock = RightDock::Outline;
    space().effectiveInspectorOpen = true;
    space().canToggleInspector = true;
    AppCommandDescriptor outline = get(AppCommandMenu::View, test::registeredItem("toggleOutline"));
    AppCommandDescriptor history = get(AppCommandMenu::View, test::registeredItem("toggleHistory"));
    const AppCommandDescriptor inspector = get(AppCommandMenu::View, test::registeredItem("toggleInspector"));
    EXPECT_EQ(outline.title, u"隐藏大纲");
    EXPECT_EQ(outline.isOn, true);
    EXPECT_EQ(history.title, u"显示历史");
    EXPECT_EQ(history.isOn, false);
    EXPECT_EQ(inspector.title, u"隐藏详情");
    EXPECT_EQ(inspector.isOn, true);
    EXPECT_EQ(history.shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl+Y")));
    EXPECT_EQ(outline.shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+0")));

    // Switching the dock from outline to history must turn over both items together. They are
    // fetched again, since a descriptor keeps the title and check state it was built with.
    space().effectiveRightDock = RightDock::History;
    outline = get(AppCommandMenu::View, test::registeredItem("toggleOutline"));
    history = get(AppCommandMenu::View, test::registeredItem("toggleHistory"));
    EXPECT_EQ(outline.title, u"显示大纲");
    EXPECT_EQ(history.title, u"隐藏历史");
    EXPECT_EQ(history.isOn, true);

    // While the audit dock holds the right side the toggles are off, unchecked and without a reason.
    space().isAuditDocked = true;
    space().canToggleInspector = false;
    space().effectiveInspectorOpen = false;
    space().effectiveRightDock = RightDock::None;
    for (const AppCommandID &c : {test::registeredItem("toggleInspector"), test::registeredItem("toggleOutline"),
                                  test::registeredItem("toggleHistory"), test::registeredItem("openReviewInbox")}) {
        const AppCommandDescriptor command = get(AppCommandMenu::View, c);
        EXPECT_FALSE(command.enabled) << command.id.name().toStdString();
        EXPECT_FALSE(command.unavailableReason.has_value());
        // Compared against true and not with false, so that an item without any check state passes
        // as well as an unchecked one.
        EXPECT_NE(command.isOn, true);
    }

    host->current.space.reset();
    // Without a space the inspector and the associations lose their check state altogether, while
    // outline and history report false. The two results are different values, and the checks keep
    // them apart.
    EXPECT_EQ(get(AppCommandMenu::View, test::registeredItem("toggleInspector")).isOn, std::nullopt);
    EXPECT_EQ(get(AppCommandMenu::View, test::registeredItem("toggleShowAllAssociations")).isOn, std::nullopt);
    EXPECT_EQ(get(AppCommandMenu::View, test::registeredItem("toggleShowAllAssociations")).title, u"显示所有关联");
    EXPECT_EQ(get(AppCommandMenu::View, test::registeredItem("toggleOutline")).isOn, false);
    EXPECT_EQ(get(AppCommandMenu::View, test::registeredItem("toggleHistory")).isOn, false);
}

// Zooming in and out follow one limit each, and the reset has no limit of its own, so it stays
// enabled while zooming in is off.
TEST_F(CommandRegistryTest, ZoomFollowsTheScaleLimits)
{
    space().canZoomIn = false;
    space().canZoomOut = true;
    const AppCommandID zoomIn = test::registeredItem("canvasView.zoomIn");
    const AppCommandID zoomOut = test::registeredItem("canvasView.zoomOut");
    const AppCommandID zoomReset = test::registeredItem("canvasView.zoomReset");
    EXPECT_FALSE(get(AppCommandMenu::View, zoomIn).enabled);
    EXPECT_TRUE(get(AppCommandMenu::View, zoomOut).enabled);
    EXPECT_TRUE(get(AppCommandMenu::View, zoomReset).enabled);
    // The second plus sign is the key itself; the first only joins it to the modifier.
    EXPECT_EQ(get(AppCommandMenu::View, zoomIn).shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl++")));
    EXPECT_EQ(get(AppCommandMenu::View, zoomOut).shortcut->keySequence(), QKeySequence(QStringLiteral("Ctrl+-")));
    get(AppCommandMenu::View, zoomReset).perform();
    // A zoom step is a command of the space and is run directly. It must show up in ranCommands
    // and leave no application request.
    ASSERT_EQ(host->ranCommands.size(), 1);
    EXPECT_EQ(host->ranCommands[0], u"canvasView.zoomReset");
    EXPECT_TRUE(host->requests.isEmpty());

    // Without an open space the item runs nothing.
    const AppCommandDescriptor stale = get(AppCommandMenu::View, zoomReset);
    host->current.space.reset();
    stale.perform();
    EXPECT_EQ(host->ranCommands.size(), 1);
}

// Two conditions have to hold for a zoom item: the registered command must be available and the
// menu's own scale limit must allow the step. The test turns off one at a time and checks that
// neither can switch on what the other refuses.
TEST_F(CommandRegistryTest, ZoomStepsTakeTheAvailabilityOfTheirRegisteredCommands)
{
    space().canZoomIn = space().canZoomOut = true;
    for (const char *name : {"canvasView.zoomIn", "canvasView.zoomOut", "canvasView.zoomReset"}) {
        const AppCommandID id = test::registeredItem(name);
        const QString command = QString::fromLatin1(name);
        SCOPED_TRACE(command.toStdString());
        EXPECT_EQ(get(AppCommandMenu::View, id).commandId, command);
        EXPECT_TRUE(get(AppCommandMenu::View, id).enabled);
        // The scale limits allow the step here, so the refusal and its text can only come from the
        // registered command.
        host->availabilities.insert(command, ActionAvailability::unavailable(QStringLiteral("画布还没准备好")));
        const AppCommandDescriptor refused = get(AppCommandMenu::View, id);
        EXPECT_FALSE(refused.enabled);
        EXPECT_EQ(refused.unavailableReason, QStringLiteral("画布还没准备好"));
        // An available command leaves the menu's own rule in charge.
        host->availabilities.insert(command, ActionAvailability::available());
        // Now the command is available and both limits are reached. Only the reset may stay
        // enabled, which is the one comparison that covers all three passes of the loop.
        space().canZoomIn = space().canZoomOut = false;
        EXPECT_EQ(get(AppCommandMenu::View, id).enabled, id == test::registeredItem("canvasView.zoomReset"));
        // Puts the limits back for the next name; otherwise it would start out disabled and its
        // first check would fail.
        space().canZoomIn = space().canZoomOut = true;
    }
}

// Organize menu ----------------------------------------------------------------------------------------------------

TEST_F(CommandRegistryTest, WithNothingSelectedWholeSpaceCommandsFollowTheWholeCanvas)
{
    // Mixes allowed, refused and explained actions, so each item shows which one it follows.
    // Organizing by the model is on, organizing by rule is off while PartitionSelection is
    // refused, and relocating shows the canvas's own text.
    space().wholeSpaceActions = {{Kind::Organize, true, {}},
                                 {Kind::PartitionSelection, false, {}},
                                 {Kind::Relocate, false, QStringLiteral("no loose cards")},
                                 {Kind::StowAllGroups, true, {}}};
    // With nothing selected the current actions are those of the whole canvas. Items that need a
    // selection must still stay off, even though actions are on offer.
    space().currentActions = space().wholeSpaceActions;
    EXPECT_TRUE(get(AppCommandMenu::Organize, test::registeredItem("runSmartOrganizeTool")).enabled);
    EXPECT_EQ(get(AppCommandMenu::Organize, test::registeredItem("runSmartOrganizeTool")).shortcut->keySequence(),
              QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    EXPECT_FALSE(get(AppCommandMenu::Organize, test::submenuItem("ruleOrganize")).enabled);
    const AppCommandDescriptor relocateAll = get(AppCommandMenu::Organize, test::registeredItem("runRelocateTool"));
    EXPECT_FALSE(relocateAll.enabled);
    EXPECT_EQ(relocateAll.unavailableReason, u"no loose cards");
    EXPECT_TRUE(get(AppCommandMenu::Organize, test::registeredItem("materializeGroupStow", "stowAll")).enabled);
    // The verbs of the model say why they are off (below); the others need no words for a wrong selection.
    for (const AppCommandID &c :
         {test::registeredItem("runRelocateOnCards"), test::submenuItem("rulePartitionSelection"),
          test::registeredItem("groupCards"), test::submenuItem("moveToGroup"), test::submenuItem("ruleSubdivide"),
          test::registeredItem("requestGroupDissolve"), test::submenuItem("alignAndDistribute"),
          test::submenuItem("arrangeGroup")}) {
        const AppCommandDescriptor command = get(AppCommandMenu::Organize, c);
        EXPECT_FALSE(command.enabled) << command.id.name().toStdString();
        EXPECT_EQ(command.unavailableReason, std::nullopt) << command.id.name().toStdString();
    }

    get(AppCommandMenu::Organize, test::registeredItem("runSmartOrganizeTool")).perform();
    get(AppCommandMenu::Organize, test::registeredItem("organizeByRule", "mtime")).perform();
    // Organizing by the model runs the space's command that the canvas's item runs.
    ASSERT_FALSE(host->ranCommands.isEmpty());
    EXPECT_EQ(host->ranCommands[0], u"runSmartOrganizeTool");
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"organizeByRule");
    EXPECT_EQ(host->requests[0].arguments, nlohmann::json({{"dimension", "mtime"}}));
}

// Whatever keeps a verb of the model off, its item says it: no space, the wrong selection, the canvas's refusal, or
// the text model the verb needs.
TEST_F(CommandRegistryTest, VerbsOfTheModelSayWhyTheyAreOff)
{
    const QString noModel = QStringLiteral("还没有可用的文本模型：到「设置 › AI」里配一个");
    // Each of these lambdas turns the fresh open space into one situation. They change the host
    // only when the loop calls them, after it has put the state back.
    const auto noSpace = [this] { host->current.space.reset(); };
    const auto nothingSelected = [this] {
        space().wholeSpaceActions = {{Kind::Organize, false, QStringLiteral("整理正在进行中")}};
    };
    const auto twoCards = [this, noModel] {
        space().target = FakeCommandHost::cards({"c1", "c2"});
        space().currentActions = {{Kind::GroupSmart, false, noModel},
                                  {Kind::PartitionSmart, false, kArchived},
                                  {Kind::RenameSmart, false, noModel}};
    };
    // The canvas allows both verbs here, so their texts describe what the verbs would do. Shown as
    // a reason for a disabled item, such a text would mislead. The host offers no operation, and
    // the expected reason is therefore the missing text model.
    const auto wouldRunButIsNotCarriedOut = [this] {
        host->offersNothing = true;
        space().target = FakeCommandHost::cards({"c1", "c2"});
        space().currentActions = {{Kind::PartitionSmart, true, QStringLiteral("AI 按主题分成几组，你看过再应用")}};
        space().wholeSpaceActions = {{Kind::Organize, true, QStringLiteral("让 AI 整理整个空间，先给方案")}};
    };
    const auto placing = [this] {
        space().isIngestPlacementInFlight = true;
        space().orderChangeRefusal = kPlacing;
    };
    const auto emptyGroup = [this] {
        space().target = FakeCommandHost::group(QStringLiteral("g1"));
        space().currentActions = {{Kind::SubdivideSmart, false, QStringLiteral("这个组还是空的")}};
    };
    // The rows show which reason wins. No space comes first; then a wrong selection is named, such
    // as the need for two cards or a group; with a fitting selection the canvas's refusal is
    // passed on. The smart rename names the missing model even with nothing selected, and new
    // files being placed give their own text.
    const struct
    {
        const char *situation;
        std::function<void()> arrange;
        AppCommandMenu menu;
        AppCommandID id;
        QString reason;
    } cases[] = {
        {"no space", noSpace, AppCommandMenu::Organize, test::registeredItem("runSmartOrganizeTool"), "先打开一个空间"},
        {"no space", noSpace, AppCommandMenu::Organize, test::registeredItem("groupCardsWithSmartName"), "先打开一个空间"},
        {"no space", noSpace, AppCommandMenu::File, test::registeredItem("requestSmartRename"), "先打开一个空间"},
        {"nothing selected", nothingSelected, AppCommandMenu::Organize, test::registeredItem("runSmartOrganizeTool"),
         "整理正在进行中"},
        {"nothing selected", nothingSelected, AppCommandMenu::Organize,
         test::registeredItem("runSmartPartitionOnCards"), "先选中至少两张卡片"},
        {"nothing selected", nothingSelected, AppCommandMenu::Organize, test::registeredItem("groupCardsWithSmartName"),
         "先选中至少两张卡片"},
        {"nothing selected", nothingSelected, AppCommandMenu::Organize, test::registeredItem("runSubdivideGroupTool"),
         "先选中一个组"},
        {"nothing selected", nothingSelected, AppCommandMenu::File, test::registeredItem("requestSmartRename"), noModel},
        {"placing new files", placing, AppCommandMenu::Organize, test::registeredItem("groupCardsWithSmartName"), kPlacing},
        {"placing new files", placing, AppCommandMenu::File, test::registeredItem("requestSmartRename"), kPlacing},
        {"two cards", twoCards, AppCommandMenu::Organize, test::registeredItem("groupCardsWithSmartName"), noModel},
        {"two cards", twoCards, AppCommandMenu::Organize, test::registeredItem("runSmartPartitionOnCards"), kArchived},
        {"two cards", twoCards, AppCommandMenu::File, test::registeredItem("requestSmartRename"), noModel},
        {"an empty group", emptyGroup, AppCommandMenu::Organize, test::registeredItem("runSubdivideGroupTool"),
         "这个组还是空的"},
        {"not carried out", wouldRunButIsNotCarriedOut, AppCommandMenu::Organize,
         test::registeredItem("runSmartPartitionOnCards"), noModel},
        {"not carried out", wouldRunButIsNotCarriedOut, AppCommandMenu::Organize,
         test::registeredItem("runSmartOrganizeTool"), noModel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.situation) + ": " + c.id.name().toStdString());
        // Restores the full state for each row, since a situation may have removed the space or
        // changed its target.
        host->current = FakeCommandHost::openSpace();
        // This flag lies outside current and survives the line above. Left set, it would carry
        // over from one row into the next.
        host->offersNothing = false;
        c.arrange();
        const AppCommandDescriptor command = get(c.menu, c.id);
        EXPECT_FALSE(command.enabled);
        EXPECT_EQ(command.unavailableReason, c.reason);
    }
}

// Relocation is the one card verb that makes sense for a single card, so its item passes on the
// canvas's refusal. The others need company or a target group and are off.
TEST_F(CommandRegistryTest, OneSelectedCardCanOnlyBeRelocated)
{
    space().target = FakeCommandHost::cards({"c1"});
    // Grouping, the smart partition and aligning are allowed by the canvas here. Their items must
    // be off all the same, so the number of cards is checked apart from the canvas's permission.
    space().currentActions = {{Kind::Relocate, false, QStringLiteral("no group fits")},
                              {Kind::Group, true, {}},
                              {Kind::PartitionSmart, true, {}},
                              {Kind::AlignCards, true, {}}};
    const AppCommandDescriptor relocate = get(AppCommandMenu::Organize, test::registeredItem("runRelocateOnCards"));
    EXPECT_FALSE(relocate.enabled);
    EXPECT_EQ(relocate.unavailableReason, u"no group fits");
    for (const AppCommandID &c : {test::registeredItem("runSmartPartitionOnCards"), test::submenuItem("rulePartitionSelection"),
                                  test::registeredItem("groupCards"), test::registeredItem("groupCardsWithSmartName"),
                                  test::submenuItem("moveToGroup"), test::submenuItem("alignAndDistribute")})
        EXPECT_FALSE(get(AppCommandMenu::Organize, c).enabled) << c.name().toStdString();
}

// The canvas allows AlignCards throughout, so only the number of cards makes the difference.
// Aligning lines up two cards, but equal spacing needs a third one between two others.
TEST_F(CommandRegistryTest, DistributingNeedsThreeCardsWhereAligningNeedsTwo)
{
    space().target = FakeCommandHost::cards({"c1", "c2"});
    space().currentActions = {{Kind::AlignCards, true, {}}};
    const AppCommandDescriptor align = get(AppCommandMenu::Organize, test::submenuItem("alignAndDistribute"));
    ASSERT_EQ(align.children.size(), 8);
    for (const AppCommandDescriptor &child : align.children) {
        // The submenu keeps its six alignments in section 0 and the two distributions in section
        // 1, at positions 6 and 7. The section is thus enough to tell which entries must be off
        // for two cards.
        const bool distribution = child.section == 1;
        EXPECT_EQ(child.enabled, !distribution) << child.id.name().toStdString();
    }
    EXPECT_EQ(align.children[6].title, u"水平等间距");
    EXPECT_EQ(align.children[6].section, 1);
    EXPECT_EQ(align.children[5].section, 0);

    space().target = FakeCommandHost::cards({"c1", "c2", "c3"});
    const AppCommandDescriptor three = get(AppCommandMenu::Organize, test::submenuItem("alignAndDistribute"));
    EXPECT_TRUE(three.children[7].enabled);
    three.children[7].perform();
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"alignSelection");
    EXPECT_EQ(host->requests[0].arguments,
              nlohmann::json({{"action", alignmentActionName(AlignmentAction::DistributeVertically).toStdString()}}));
}

// One place in the menu holds either the stow or the restore item. Both run materializeGroupStow
// and differ in the variant, which becomes the direction argument.
TEST_F(CommandRegistryTest, StowingTurnsIntoRestoringOnceGroupsAreStowed)
{
    const AppCommandID stowItem = test::registeredItem("materializeGroupStow", "stowAll");
    const AppCommandID restoreItem = test::registeredItem("materializeGroupStow", "restorePositions");
    space().wholeSpaceActions = {{Kind::StowAllGroups, true, {}}};
    EXPECT_TRUE(find(AppCommandMenu::Organize, stowItem).has_value());
    EXPECT_FALSE(find(AppCommandMenu::Organize, restoreItem).has_value());

    // The restore action only has to be present to take over, even when it is refused and stowing
    // is allowed. A refused restore gives a disabled restore item and not a return of the stow
    // item.
    space().wholeSpaceActions = {{Kind::StowAllGroups, true, {}}, {Kind::RestoreGroupPositions, false, {}}};
    EXPECT_FALSE(find(AppCommandMenu::Organize, stowItem).has_value());
    const AppCommandDescriptor restore = get(AppCommandMenu::Organize, restoreItem);
    EXPECT_EQ(restore.title, u"恢复组位置");
    EXPECT_FALSE(restore.enabled);
    // Refused when it runs: nothing is asked of the space.
    restore.perform();
    EXPECT_TRUE(host->ranCommands.isEmpty());

    // Now the restore is allowed. The item was built before as a refused one, so it is fetched
    // again, and the run goes straight to the space without an application request.
    space().wholeSpaceActions = {{Kind::RestoreGroupPositions, true, {}}};
    get(AppCommandMenu::Organize, restoreItem).perform();
    EXPECT_TRUE(host->requests.isEmpty());
    ASSERT_EQ(host->ranCommands, QStringList({"materializeGroupStow"}));
    EXPECT_EQ(host->ranArguments[0], nlohmann::json({{"direction", "restorePositions"}}));
}

// Covers the title, the place and the target of the keep toggle. The title depends on the group's
// present action: a kept group offers to move again and names the folder if there is one, a moving
// group offers to stay.
TEST_F(CommandRegistryTest, DestinationCommandsFollowTheSelectedGroup)
{
    space().target = FakeCommandHost::group(QStringLiteral("g1"), GroupRecord::Action::Keep, QStringLiteral("Photos"));
    // Only the toggle is offered, so the change of destination must be missing from the menu and
    // not just disabled.
    space().destinationActions = {{Kind::ToggleGroupKeep, true, {}}};
    QList<AppCommandDescriptor> organize = menu(AppCommandMenu::Organize);
    EXPECT_FALSE(findIn(organize, test::registeredItem("changeGroupDestination")).has_value());
    const AppCommandID keepItem = test::registeredItem("toggleGroupKeepingFilesInPlace");
    const AppCommandDescriptor keep = *findIn(organize, keepItem);
    EXPECT_EQ(keep.title, u"恢复移动到 Photos");
    EXPECT_EQ(keep.section, 6);
    // It acts on the group selected when it runs.
    space().target = FakeCommandHost::group(QStringLiteral("g2"), GroupRecord::Action::Keep);
    keep.perform();
    EXPECT_TRUE(host->requests.isEmpty());
    ASSERT_EQ(host->ranCommands, QStringList({"toggleGroupKeepingFilesInPlace"}));
    EXPECT_EQ(host->ranArguments[0], nlohmann::json({{"group", "g2"}}));
    // Once the selection is no group, or the toggle is refused, it runs nothing.
    space().target = FakeCommandHost::cards({"c1"});
    keep.perform();
    space().target = FakeCommandHost::group(QStringLiteral("g2"), GroupRecord::Action::Keep);
    space().destinationActions = {{Kind::ToggleGroupKeep, false, {}}};
    keep.perform();
    // The count is still 1, so neither the click with cards selected nor the one with a refused
    // toggle has run anything.
    EXPECT_EQ(host->ranCommands.size(), 1);

    // An empty folder name must not leave a dangling title, so the short form without a folder is
    // expected.
    space().target = FakeCommandHost::group(QStringLiteral("g1"), GroupRecord::Action::Keep, QString());
    space().destinationActions = {{Kind::ToggleGroupKeep, true, {}}};
    EXPECT_EQ(get(AppCommandMenu::Organize, keepItem).title, u"恢复移动");
    space().target = FakeCommandHost::group(QStringLiteral("g1"), GroupRecord::Action::Move);
    space().destinationActions = {{Kind::ChangeGroupDestination, true, {}}, {Kind::ToggleGroupKeep, true, {}}};
    EXPECT_EQ(get(AppCommandMenu::Organize, keepItem).title, u"不移动此组文件");
    EXPECT_EQ(get(AppCommandMenu::Organize, keepItem).order, 1);

    // No space: both listed, disabled, with nothing to explain them.
    host->current.space.reset();
    for (const AppCommandID &c : {test::registeredItem("changeGroupDestination"), keepItem}) {
        const AppCommandDescriptor command = get(AppCommandMenu::Organize, c);
        EXPECT_FALSE(command.enabled);
        EXPECT_EQ(command.unavailableReason, std::nullopt);
    }
}

// Goes through the whole organize menu, submenus included. The refusal fills in wherever an item
// has nothing to say, with two exceptions: relocation keeps the canvas's text, and the review of
// pending moves stays without a reason because it does not change the order.
TEST_F(CommandRegistryTest, InAnArchivedSpaceDisabledCommandsShowTheRefusalUnlessTheyHaveTheirOwn)
{
    space().isArchived = true;
    space().orderChangeRefusal = kArchived;
    space().wholeSpaceActions = {{Kind::Relocate, false, QStringLiteral("relocate tooltip")}};
    space().destinationActions = {{Kind::ChangeGroupDestination, false, {}}, {Kind::ToggleGroupKeep, false, {}}};
    // Gives the review something to look at, so that it is not off merely for lack of pending
    // moves.
    host->current.workspaces[0].pendingCount = 2;
    const auto visit = [](const QList<AppCommandDescriptor> &list, auto &&self) -> void {
        for (const AppCommandDescriptor &command : list) {
            // A failed ASSERT leaves only this call of the lambda. The rest of that list is
            // skipped, and the lists further up are still checked.
            ASSERT_FALSE(command.enabled) << command.id.name().toStdString();
            std::optional<QString> expected = kArchived;
            if (command.id == test::registeredItem("runRelocateTool"))
                expected = QStringLiteral("relocate tooltip");
            else if (command.id == test::registeredItem("reviewPendingMoves"))
                expected = std::nullopt;
            EXPECT_EQ(command.unavailableReason, expected) << command.id.name().toStdString();
            self(command.children, self);
        }
    };
    visit(menu(AppCommandMenu::Organize), visit);
}

// Contrasts two ways an item can hold on to its group. A move target is looked up again when the
// item runs and dropped if it is gone. A layout entry keeps the group it was built for and leaves
// it to the space to decide whether that group can still be laid out.
TEST_F(CommandRegistryTest, MoveTargetsAndLayoutEntriesComeFromTheCanvas)
{
    space().target = FakeCommandHost::cards({"c1", "c2"});
    space().currentActions = {{Kind::MoveToGroup, true, {}}};
    // Moving is allowed but there is no group to move to, so the submenu exists without entries.
    EXPECT_TRUE(get(AppCommandMenu::Organize, test::submenuItem("moveToGroup")).children.isEmpty());

    // A name that is also a text key is shown as stored.
    space().moveTargets = {{QStringLiteral("g1"), QStringLiteral("移到组")}, {QStringLiteral("g2"), QStringLiteral("B")}};
    const AppCommandDescriptor move = get(AppCommandMenu::Organize, test::submenuItem("moveToGroup"));
    ASSERT_EQ(move.children.size(), 2);
    EXPECT_EQ(move.children[0].id, test::registeredItem("moveCards", "g1"));
    EXPECT_EQ(move.children[0].title, u"移到组");
    EXPECT_TRUE(move.children[1].enabled);
    move.children[1].perform();
    EXPECT_TRUE(host->requests.isEmpty());
    ASSERT_EQ(host->ranCommands, QStringList({"moveCards"}));
    EXPECT_EQ(host->ranArguments[0], nlohmann::json({{"cards", {"c1", "c2"}}, {"group", "g2"}}));
    // A group that is no longer a target by the time the item runs takes nothing.
    space().moveTargets = {{QStringLiteral("g1"), QStringLiteral("移到组")}};
    // The cards are still selected and moving is still allowed. Only g2 has left the list of
    // targets, and that alone must stop the move.
    move.children[1].perform();
    EXPECT_EQ(host->ranCommands.size(), 1);

    space().target = FakeCommandHost::group(QStringLiteral("g1"));
    space().selectedGroupId = QStringLiteral("g1");
    space().canLayoutSelectedGroup = true;
    space().selectedGroupAutoArrange = true;
    const AppCommandDescriptor arrange = get(AppCommandMenu::Organize, test::submenuItem("arrangeGroup"));
    EXPECT_TRUE(arrange.enabled);
    ASSERT_EQ(arrange.children.size(), 6);
    for (const AppCommandDescriptor &child : arrange.children) {
        // Automatic arrangement is a setting and shows a check mark; the other entries are
        // one-time actions and have no check state at all, which is not the same as unchecked.
        const bool automatic =
            child.id == test::registeredItem("performGroupLayout", GroupLayoutAction::toggleAutomatic().name());
        EXPECT_EQ(child.isOn, automatic ? std::optional(true) : std::nullopt) << child.id.name().toStdString();
    }
    // The entries act on the group of the moment the menu was built, and leave it as it is when it can no longer
    // be laid out by then.
    space().selectedGroupId = QStringLiteral("g9");
    host->ranCommands.clear();
    host->ranArguments.clear();
    // Automatic arrangement leads the submenu, the four rules follow.
    arrange.children[2].perform();
    arrange.children[0].perform();
    // Position 2 is performed before position 0, so the rule by name is recorded first and the
    // automatic toggle second.
    ASSERT_EQ(host->ranCommands, QStringList({"performGroupLayout", "performGroupLayout"}));
    EXPECT_EQ(host->ranArguments[0],
              nlohmann::json({{"group", "g1"}, {"action", "arrange"}, {"rule", "name"}, {"ifEditable", true}}));
    EXPECT_EQ(host->ranArguments[1], nlohmann::json({{"group", "g1"}, {"action", "toggleAutomatic"}, {"ifEditable", true}}));
    EXPECT_TRUE(host->requests.isEmpty());
}

// The item depends on the host's permission and not on the count: three pending moves do not
// enable it while the review is not allowed. It preserves the existing order, which is why an
// archived space gives it no refusal text.
TEST_F(CommandRegistryTest, PendingMovesReviewLooksTheSpaceUpAgainWhenItRuns)
{
    host->current.workspaces[0].pendingCount = 3;
    host->current.workspaces[0].pendingReviewAllowed = false;
    EXPECT_FALSE(get(AppCommandMenu::Organize, test::registeredItem("reviewPendingMoves")).enabled);
    // The host allows the review when the application model's outcome for the space allows it.
    host->current.workspaces[0].pendingReviewAllowed = true;
    const AppCommandDescriptor review = get(AppCommandMenu::Organize, test::registeredItem("reviewPendingMoves"));
    EXPECT_TRUE(review.enabled);
    EXPECT_EQ(review.orderAccess, OrderAccess::PreserveExistingOrder);

    // The space is still open but no longer among the known ones. The item has to find it there
    // again when it runs, so nothing is requested.
    host->current.workspaces.clear();
    review.perform();
    EXPECT_TRUE(host->requests.isEmpty());
    host->current.workspaces = {{QStringLiteral("S1"), QStringLiteral("Space one")}};
    // The entry is new and no pending count is set on it here. The permission is enough for the
    // same item to ask for the review again.
    host->current.workspaces[0].pendingReviewAllowed = true;
    review.perform();
    // The review itself is the application model's: the fake has none.
    ASSERT_EQ(host->requests.size(), 1);
    EXPECT_EQ(host->requests[0].id, u"reviewPendingMoves");
    EXPECT_TRUE(host->requests[0].result.contains("missing"));
    EXPECT_TRUE(host->ranCommands.isEmpty());
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// Calls the commands directly and not through a menu, so the conditions are checked where the
// command runs and not only where the item is drawn. Organizing by rule works on the whole space,
// partitioning by rule on the selected cards, and each has its own canvas command.
TEST_F(CommandRegistryTest, RulePartitionsRunTheCanvasActionOfTheWholeSpaceOrOfSeveralSelectedCards)
{
    using Kind = CanvasActionKind;
    const nlohmann::json byType{{"dimension", "type"}};
    EXPECT_EQ(runAppCommand(QStringLiteral("organizeByRule"), *host, host->current, byType)["ran"], true);
    EXPECT_EQ(host->ranCommands, QStringList{QStringLiteral("performWholeSpaceCanvasAction")});
    // Clears the run for the whole space, so that the rows below see only the command of the
    // selection.
    host->ranCommands.clear();

    // The selection's partition runs only for several cards that allow it.
    const struct
    {
        // The first two rows each miss one condition: a single card although the action is
        // allowed, and two cards although it is refused. Only the last row meets both.
        const char *name;
        CanvasMenuTarget target;
        bool enabled;
        bool runs;
    } cases[] = {
        {"one card", FakeCommandHost::cards({"c1"}), true, false},
        {"two cards, refused", FakeCommandHost::cards({"c1", "c2"}), false, false},
        {"two cards", FakeCommandHost::cards({"c1", "c2"}), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->ranCommands.clear();
        space().target = c.target;
        space().currentActions = {{Kind::PartitionSelection, c.enabled, {}}};
        // The result and the record have to agree: ran is false exactly when no space command was
        // recorded, so a caller can rely on the answer without looking at the space.
        EXPECT_EQ(runAppCommand(QStringLiteral("partitionSelectionByRule"), *host, host->current, byType)["ran"],
                  c.runs);
        EXPECT_EQ(host->ranCommands,
                  c.runs ? QStringList{QStringLiteral("performCanvasAction")} : QStringList());
    }
}

// The counterpart for a group: a subdivision needs a group as its target and the canvas's
// permission for it. Selected cards are refused even when the action is allowed, since there is no
// group to divide.
TEST_F(CommandRegistryTest, ARuleSubdivisionRunsTheCanvasActionOfTheTargetGroup)
{
    using Kind = CanvasActionKind;
    const nlohmann::json byExtension{{"dimension", "ext"}};
    const struct
    {
        const char *name;
        CanvasMenuTarget target;
        bool enabled;
        bool runs;
    } cases[] = {
        {"a group", FakeCommandHost::group("g1"), true, true},
        {"a group, refused", FakeCommandHost::group("g1"), false, false},
        {"cards", FakeCommandHost::cards({"c1", "c2"}), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->ranCommands.clear();
        space().target = c.target;
        space().currentActions = {{Kind::SubdividePartition, c.enabled, {}}};
        EXPECT_EQ(runAppCommand(QStringLiteral("subdivideByRule"), *host, host->current, byExtension)["ran"], c.runs);
        EXPECT_EQ(host->ranCommands,
                  c.runs ? QStringList{QStringLiteral("performCanvasAction")} : QStringList());
    }
}

} // namespace
} // namespace zelvo
