// The tool dock's view over a real coordinator on a temporary database, with the desktop replaced by a recording
// stand-in and time by a manual clock: its states, clicks, menus, drops from the canvas and from other programs, the
// wave and the width fit, driven offscreen with synthetic events; and golden images of its states and a menu.

#include "app/dock/app_dock.h"
#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_file_icon_provider.h"
#include "app/dock/app_dock_island.h"
#include "app/dock/app_dock_item_view.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/store/session_store.h"
#include "tests/app/window/visible_texts.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/tool_dock/recording_dock_system.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iterator>

namespace zelvo::test {
namespace {

/// The desktop's data folder moved to a temporary one, with one installed application entry.
class ScopedDataHome
{
public:
    // The old value is read in the initializer list, before the body overwrites the variable.
    ScopedDataHome() : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // The entry lies in the "applications" subfolder, where desktop entries are looked up
        // under XDG_DATA_HOME. Its file name without the suffix, org.test.tool, is the id the
        // tests use for it.
        installedEntry = m_data.writeFile(QStringLiteral("applications/org.test.tool.desktop"), entryText());
    }
    ~ScopedDataHome()
    {
        // A null value means that the variable was not set before. It is removed again then,
        // because an empty value left behind is not the same as no variable.
        if (m_previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_previous);
    }
    // Not copyable: a copy would restore the environment a second time, perhaps while another
    // instance is in force.
    ScopedDataHome(const ScopedDataHome &) = delete;
    ScopedDataHome &operator=(const ScopedDataHome &) = delete;

    // Static, so that a test can write the very same entry into another folder and have the
    // location as the one difference. The command would leave a file behind if an entry were ever
    // really started.
    static QByteArray entryText() { return "[Desktop Entry]\nType=Application\nName=Tool\nExec=touch /tmp/never\n"; }
    QString applications() const { return m_data.filePath(QStringLiteral("applications")); }
    QString installedEntry;

private:
    // The destructor's body restores the environment before this member is destroyed, so the
    // variable does not outlast the folder it names.
    TempDir m_data;
    QByteArray m_previous;
};

// Tests arrange the desktop and the database first, with pin() and files(), and then call
// openSpace(), which waits until the dock has taken them in. Whatever is stored later has to be
// loaded by an explicit call.
class AppDockViewTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // A plain square for every application's icon, so that the pictures depend on no icon theme.
        QImage icon(88, 88, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the corners outside the rounded square have to
        // be cleared first.
        icon.fill(Qt::transparent);
        {
            // The painter has its own block so that it has finished with the image before the
            // image is saved.
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x3A, 0x7B, 0xD5));
            painter.drawRoundedRect(QRectF(6, 6, 76, 76), 18, 18);
        }
        // A file path takes the place of a theme's icon name here; the tests about icons set other
        // names before they install their applications.
        desktop->iconName = work.filePath(QStringLiteral("icon.png"));
        ASSERT_TRUE(icon.save(desktop->iconName));
    }

    // Opens the test's space on the manual clock and the recording desktop. It returns after the
    // pins and the lookups have arrived, so a test can read slots and items at once.
    std::shared_ptr<SessionCoordinator> openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.appDockSystem = desktop;
        // Answers that all the applications asked about can open the files, whatever the files
        // are. When an item still refuses cards, the refusal therefore comes from another rule of
        // the dock.
        services.applicationsAbleToOpen = [](const QStringList &, const QStringList &apps) {
            return QSet<QString>(apps.begin(), apps.end());
        };
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        settleDock(*coordinator);
        return coordinator;
    }

    /// Waits for the space's pins and the desktop's answers.
    static void settleDock(SessionCoordinator &c)
    {
        // Both conditions are needed: before the pins are loaded there may be no lookup running
        // yet, which would look finished. The check sits in a void function because ASSERT cannot
        // be used in openSpace(), which returns a value.
        ASSERT_TRUE(settleUntil([&c] {
            return c.appDock().hasLoadedStoredAppDockPins() && !c.appDock().appDockLookupsInFlight();
        }));
    }

    void pin(const QString &id)
    {
        // Installed first, so that the pin finds its application when the space opens. The store
        // is then written directly, past any coordinator. The id also serves as the stored name,
        // yet the dock shows the shorter name, "alpha" for org.pin.alpha.
        desktop->install(id);
        SessionStore(queue).pinApplication({id, id, RecordingDockSystem::app(id).path()}, sessionId);
    }
    /// Cards of real files `f<i>.ext` whose default application is `id`.
    QList<QUrl> files(int count, const QString &ext, const QString &id)
    {
        // The extension decides the application: files(2, "txt", "org.test.editor") makes f0.txt
        // and f1.txt, both answered with the editor. Numbering restarts at 0 in each call, so two
        // calls need different extensions to get different files.
        desktop->install(id);
        // Needs the install above: for an unknown id, value() would return a default entry and the
        // extension would have no usable application.
        desktop->byExtensionAnswer.insert(ext, desktop->installed.value(id));
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(QUrl::fromLocalFile(fileCard(work, QStringLiteral("f%1.%2").arg(i).arg(ext), std::nullopt)));
        return urls;
    }
    /// The space open with one pin and two applications of its files ("editor" opens two of them).
    std::shared_ptr<SessionCoordinator> openPinAndTwoApplications()
    {
        // The slots that result are the pin, a divider, the editor and the notes application, in
        // this order.
        pin("org.pin.alpha");
        files(2, "txt", "org.test.editor");
        files(1, "md", "org.test.notes");
        return openSpace();
    }
    /// Three pins, then five dynamic applications and one more that overflows.
    void fullDock()
    {
        for (const char *id : {"org.pin.alpha", "org.pin.beta", "org.pin.gamma"})
            pin(QString::fromLatin1(id));
        // The file counts fall from six for org.app.aa to one for org.app.ff. The application with
        // the fewest files is the one that the tests expect in the overflow.
        const QStringList exts{"aa", "bb", "cc", "dd", "ee", "ff"};
        for (int i = 0; i < exts.size(); ++i)
            files(exts.size() - i, exts[i], QStringLiteral("org.app.%1").arg(exts[i]));
    }

    /// The slot list is a drop target only once it has not changed for 0.4 s.
    void letSlotsSettle() { clock->advance(std::chrono::milliseconds(AppDock::slotTableSettleMilliseconds)); }

    // Announces a drag that starts on the canvas: first the files, then the fact that the drag is
    // running. Without this call, files dropped with dropAt() count as coming from another
    // program. The drag stays announced until a test reports false.
    static void dragOut(SessionCoordinator &c, const QList<QUrl> &urls)
    {
        c.viewRequests().canvasViewDidBeginDraggingOut(urls);
        c.viewRequests().canvasViewDidChangeDraggingOut(true);
        settle();
    }

    /// A drag's enter, one move and its drop at `point` of the widget; answers whether the drop was taken.
    static bool dropAt(QWidget &target, QPointF point, const QMimeData &mime, Qt::DropAction *proposed = nullptr)
    {
        // The three events go straight to the widget, with the point in its own coordinates, and
        // no real drag runs. Both actions are offered, so that the proposed one is the dock's
        // choice. Move and drop are sent even if the enter was refused, which means that the drop
        // handler has to refuse by itself.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&target, &move);
        // Read between the move and the drop. A refused move still carries some drop action, so
        // refusal is reported as IgnoreAction.
        if (proposed)
            *proposed = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }
    // The caller has to keep the result alive while its events are delivered: Qt's drag events
    // hold a bare pointer to the data and do not own it.
    static std::unique_ptr<QMimeData> uriList(const QList<QUrl> &urls)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls(urls);
        return mime;
    }
    // Lists the top level of a menu as the reader sees it. A plain separator becomes a dash, a
    // section keeps its title, and a submenu appears by its title alone.
    static QStringList actionTexts(const QMenu &menu)
    {
        QStringList texts;
        // A section is a separator with a title.
        for (const QAction *action : menu.actions())
            texts.append(action->isSeparator() && action->text().isEmpty() ? QStringLiteral("—") : action->text());
        return texts;
    }

    // Holds the card files and the icon. It is a different folder from the one in ScopedDataHome,
    // so a desktop entry written here is not among the installed ones.
    TempDir work;
    // Shared with the coordinator's services: the test changes its answers and reads the recorded
    // activations and opens through the same object.
    std::shared_ptr<RecordingDockSystem> desktop = std::make_shared<RecordingDockSystem>();
};

TEST_F(AppDockViewTest, AnEmptyDockHidesAndShowsThePlaceholderWhileAnApplicationIsDraggedTowardsIt)
{
    // With no pin and no file there is no item to show, which is why the island starts hidden.
    auto c = openSpace();
    AppDockIsland island(c);
    EXPECT_EQ(island.mode(), AppDockIsland::Mode::Hidden);
    c->viewRequests().reportExternalAppDragTargeting(true);
    settle();
    EXPECT_EQ(island.mode(), AppDockIsland::Mode::Placeholder);
    EXPECT_FALSE(island.placeholder()->isHidden());
    EXPECT_EQ(island.placeholder()->accessibleName(), QStringLiteral("松手固定"));
    EXPECT_EQ(island.placeholder()->height(), 52);

    // pin() writes to the database behind the coordinator's back, so the pins have to be loaded
    // again by hand. The drag is still reported at this point: a dock with an item takes
    // precedence over the placeholder.
    pin("org.pin.alpha");
    c->appDock().loadStoredAppDockPins();
    EXPECT_TRUE(settleUntil([&] { return island.mode() == AppDockIsland::Mode::Dock; }));
}

TEST_F(AppDockViewTest, SlotsFollowTheWidthDynamicItemsLeaveFirstThenPinnedOnes)
{
    // Nine items in all: three pins, five dynamic ones and org.app.ff, which the presentation
    // itself puts into the overflow.
    fullDock();
    auto c = openSpace();
    ASSERT_EQ(c->appDock().presentation().dynamicItems.size(), 5);
    ASSERT_EQ(c->appDock().presentation().overflowItems.size(), 1);
    AppDock dock(c, 0);

    const struct
    {
        double width;
        int pinned;
        int dynamic;
        const char *slots; // I item, | divider, + overflow
    } cases[] = {
        {0, 3, 5, "III|IIIII+"},  // not measured yet: every item, the presentation's own overflow
        {600, 3, 5, "III|IIIII+"},
        {400, 3, 2, "III|II+"},
        {150, 1, 0, "I|+"},
        {60, 0, 0, "+"}, // only the overflow slot, without a divider
    };
    // One dock goes through all the rows, so each width has to be fitted afresh and not as a step
    // from the previous result.
    for (const auto &row : cases) {
        dock.setAvailableWidth(row.width);
        EXPECT_EQ(dock.computedFit(), (AppDockWidthFit::Counts{row.pinned, row.dynamic})) << row.width;
        QString shape;
        // Spells the slots as one character each, so that order and kind are compared together:
        // "III|II+" is three pins, the divider, two dynamic items and the overflow button.
        for (const AppDock::SlotContent &slot : dock.slotContents())
            shape += slot.kind == AppDock::SlotKind::Item ? u'I' : (slot.kind == AppDock::SlotKind::Divider ? u'|' : u'+');
        EXPECT_EQ(shape, QString::fromLatin1(row.slots)) << row.width;
        // What the width leaves out: the pinned ones first, then the dynamic ones, the presentation's overflow last.
        QStringList hidden;
        for (const AppDockItem &item : dock.overflowDisplayItems())
            hidden.append(item.bundleIdentifier);
        // Nothing may get lost between the slots and the menu. At width 400, 3 pinned and 2
        // dynamic items are shown, so 9 - 3 - 2 = 4 are hidden: three dynamic ones and org.app.ff.
        EXPECT_EQ(hidden.size(), 9 - row.pinned - row.dynamic) << row.width;
        EXPECT_EQ(hidden.last(), QStringLiteral("org.app.ff")) << row.width;
        EXPECT_EQ(dock.overflowButton()->isHidden(), false) << row.width;
    }
    // The last row left the dock at 60, where no item is shown. At 150 the first pin stays, and
    // the hidden list starts with the second.
    dock.setAvailableWidth(150);
    EXPECT_EQ(dock.overflowDisplayItems().first().bundleIdentifier, QStringLiteral("org.pin.beta"));
    // The slot's id is the application's id behind a prefix.
    EXPECT_EQ(dock.slotContents().first().id(), QStringLiteral("item-org.pin.alpha"));
    EXPECT_TRUE(dock.itemView("org.pin.alpha"));
    EXPECT_FALSE(dock.itemView("org.pin.beta")) << "an item the width leaves out has no view";
}

TEST_F(AppDockViewTest, WithoutPinsThereIsNoDividerAndTheStageWidthIsTheRestingBoard)
{
    // Both files belong to one application, so there is a single slot.
    files(2, "txt", "org.test.editor");
    auto c = openSpace();
    AppDock dock(c, 800);
    ASSERT_EQ(dock.slotContents().size(), 1);
    // One icon of 44 with 17 on either side, the run's origin: 44 + 2 × 17 = 78.
    EXPECT_EQ(dock.sizeHint().width(), 44 + 34);
    EXPECT_EQ(AppDock::waveOverhangPad(), 13);
    EXPECT_EQ(AppDock::runOriginX(), 17);
    // The stage width leaves out the overhang of 13 on either side: 78 - 2 × 13 = 52, which is 44
    // + 8.
    EXPECT_EQ(c->appDock().appDockStageWidth(), 44 + 8) << "the width less the pads";
}

TEST_F(AppDockViewTest, AClickStartsTheApplication)
{
    pin("org.pin.alpha");
    auto c = openSpace();
    AppDock dock(c, 800);
    // Shown and waited for, because QTest sends its click through the window, which has to exist
    // and be laid out.
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    AppDockItemView *view = dock.itemView("org.pin.alpha");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->accessibilityLabel(), QStringLiteral("alpha"));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, 2)) /* a corner: the whole square takes clicks */;
    // The recording desktop notes the request and starts nothing.
    ASSERT_EQ(desktop->activations.size(), 1);
    EXPECT_EQ(desktop->activations[0], RecordingDockSystem::app("org.pin.alpha").applicationURL);
}

TEST_F(AppDockViewTest, AMenuListsTheFilesItOpensAndOpensThem)
{
    // The editor's three files against the one of the notes application give the two forms of the
    // menu, with and without the entry that opens all.
    const QList<QUrl> urls = files(3, "txt", "org.test.editor");
    files(1, "md", "org.test.notes");
    auto c = openSpace();
    AppDock dock(c, 800);
    AppDockItemView *editor = dock.itemView("org.test.editor");
    ASSERT_TRUE(editor);
    QMenu menu;
    // The entries are written into a menu of the caller's, so the test can read and trigger them
    // without a popup.
    editor->fillContextMenu(menu);
    EXPECT_EQ(actionTexts(menu), (QStringList{"可打开的文件 (3)", "f0.txt", "f1.txt", "f2.txt", "全部打开 (3)", "—",
                                              "固定到工具坞"}));
    // Index 0 is the section title and 1 is f0.txt, so index 2 is f1.txt, the second of the files.
    // A triggered file entry opens that file alone, not the whole group.
    menu.actions()[2]->trigger();
    ASSERT_EQ(desktop->opens.size(), 1);
    EXPECT_EQ(desktop->opens[0].second, QList<QUrl>{urls[1]});
    EXPECT_EQ(dock.confirmFlashSlotIndex(), 0) << "an open dispatched from the menu flashes the slot";
    // The flash ends by the manual clock: once exactly its duration has passed, no slot is marked,
    // and the test does not have to wait.
    clock->advance(std::chrono::milliseconds(AppDock::flashMilliseconds));
    EXPECT_FALSE(dock.confirmFlashSlotIndex());

    // One file: no open-all entry.
    QMenu single;
    dock.itemView("org.test.notes")->fillContextMenu(single);
    EXPECT_EQ(actionTexts(single), (QStringList{"可打开的文件 (1)", "f0.md", "—", "固定到工具坞"}));
}

TEST_F(AppDockViewTest, AMissingPinReadsAsNotInstalledAndOpensNothing)
{
    // Stored directly and not through pin(), which would also install it. The desktop knows
    // nothing of this id, and the name shown has to come from the stored pin.
    SessionStore(queue).pinApplication({"org.gone.app", "Gone", "/apps/org.gone.app.desktop"}, sessionId);
    auto c = openSpace();
    AppDock dock(c, 800);
    AppDockItemView *gone = dock.itemView("org.gone.app");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->accessibilityLabel(), QStringLiteral("Gone（未安装）"));
    EXPECT_DOUBLE_EQ(gone->contentOpacity(), 0.5);
    QMenu menu;
    gone->fillContextMenu(menu);
    // The file section stays even when it is empty, with a line that explains it. As the item is
    // pinned, the last entry removes it where a dynamic item offers to pin.
    EXPECT_EQ(actionTexts(menu), (QStringList{"可打开的文件 (0)", "此空间暂无可打开的文件", "—", "从工具坞移除"}));
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
    // A missing application can still be taken off the dock, although it can open nothing.
    EXPECT_TRUE(menu.actions()[3]->isEnabled());
}

// Three cards open at once with a flying card as the answer; six are held back in a pending
// request until it is confirmed.
TEST_F(AppDockViewTest, CardsDroppedOnAnItemOpenThereAndSixWaitForTheConfirmation)
{
    const QList<QUrl> urls = files(6, "txt", "org.test.editor");
    auto c = openSpace();
    AppDock dock(c, 800);
    // The dock is never shown here, so it gets its size by hand; the item geometry used as the
    // drop point depends on it.
    dock.resize(dock.sizeHint());
    const QList<QUrl> three = urls.mid(0, 3);

    // The drag is announced before the clock moves on, since the announcement can itself change
    // what the dock shows.
    dragOut(*c, three);
    letSlotsSettle();
    EXPECT_EQ(dock.stripRect().top(), 0) << "the dock rises while cards are dragged from the canvas";
    AppDockItemView *editor = dock.itemView("org.test.editor");
    ASSERT_TRUE(editor);
    const QPointF onEditor = QRectF(editor->geometry()).center();
    // Deliberately in another order than the announced one, f2, f0, f1 against f0, f1, f2, to show
    // that the dropped data decides the order of opening.
    auto mime = uriList({three[2], three[0], three[1]});
    Qt::DropAction proposed = Qt::IgnoreAction;
    EXPECT_TRUE(dropAt(dock, onEditor, *mime, &proposed));
    // Files that were announced from the canvas are proposed as a move, an application entry from
    // outside as a copy.
    EXPECT_EQ(proposed, Qt::MoveAction);
    ASSERT_EQ(desktop->opens.size(), 1);
    EXPECT_EQ(desktop->opens[0].second, (QList<QUrl>{three[2], three[0], three[1]})) << "in the drag's order";
    ASSERT_TRUE(dock.ghost()) << "an open at once flies a card into the slot";
    EXPECT_EQ(dock.bounceSlotIndex(), 0);
    EXPECT_FALSE(dock.pointerX()) << "the drop clears the wave";
    ASSERT_TRUE(dock.ghostView());
    // Ends the flight by hand, so the test does not depend on how long the animation runs.
    dock.ghostView()->finishFlight();
    EXPECT_FALSE(dock.ghost());

    // Six: they wait for the confirmation, with no feedback; confirmed once, they open once.
    c->viewRequests().canvasViewDidChangeDraggingOut(false);
    dragOut(*c, urls);
    letSlotsSettle();
    auto six = uriList(urls);
    EXPECT_TRUE(dropAt(dock, QRectF(dock.itemView("org.test.editor")->geometry()).center(), *six));
    // Still the one open of the three cards: the drop was accepted, but nothing has reached the
    // desktop yet.
    EXPECT_EQ(desktop->opens.size(), 1);
    ASSERT_TRUE(c->appDock().pendingAppDockOpenRequest());
    EXPECT_FALSE(dock.ghost());
    // Confirmed twice on purpose. The first call uses up the pending request, so the second finds
    // none: the count goes from 1 to 2, not to 3.
    c->appDock().confirmPendingAppDockOpen();
    c->appDock().confirmPendingAppDockOpen();
    ASSERT_EQ(desktop->opens.size(), 2);
    EXPECT_EQ(desktop->opens[1].second, urls);
}

TEST_F(AppDockViewTest, ADropOnAJustChangedSlotListOrBetweenSlotsTakesNothing)
{
    const QList<QUrl> urls = files(2, "txt", "org.test.editor");
    // With a pin there is a divider: slot 0 is the pin, slot 1 the divider and slot 2 the editor.
    // The second drop aims at slot 1.
    pin("org.pin.alpha");
    auto c = openSpace();
    AppDock dock(c, 800);
    dragOut(*c, urls);
    auto mime = uriList(urls);
    // The same point would take the drop in other tests; here the time since the last change of
    // the slots is the one thing that differs.
    const QPointF onEditor = QRectF(dock.itemView("org.test.editor")->geometry()).center();
    EXPECT_FALSE(dropAt(dock, onEditor, *mime)) << "the slot list is younger than 0.4 s";
    letSlotsSettle();
    // On the divider between the two icons, as far from either as the focus allows.
    const QPointF between(AppDock::runOriginX() + dock.restLayout().slots[1].centerX, onEditor.y());
    Qt::DropAction proposed = Qt::IgnoreAction;
    EXPECT_FALSE(dropAt(dock, between, *mime, &proposed));
    EXPECT_EQ(proposed, Qt::MoveAction) << "files announced to the dock are proposed as a move anywhere";
    // Covers both attempts at once: neither of them may have reached the desktop.
    EXPECT_TRUE(desktop->opens.isEmpty());
    EXPECT_FALSE(dock.ghost());
}

TEST_F(AppDockViewTest, UnderReducedMotionAnOpenFlashesTheSlotInsteadOfFlying)
{
    const QList<QUrl> urls = files(1, "txt", "org.test.editor");
    auto c = openSpace();
    AppDock dock(c, 800);
    // Set before the drag begins, because both the lift and the answer to the drop depend on it.
    dock.setReduceMotion(true);
    dragOut(*c, urls);
    letSlotsSettle();
    // The strip keeps its headroom above it. With motion allowed its top would be 0 during the
    // same drag.
    EXPECT_EQ(dock.stripRect().top(), AppDock::liftHeadroom) << "no lift under reduced motion";
    auto mime = uriList(urls);
    EXPECT_TRUE(dropAt(dock, QRectF(dock.itemView("org.test.editor")->geometry()).center(), *mime));
    EXPECT_FALSE(dock.ghost());
    // The flash takes the place of the flying card and marks the same slot index that a bounce
    // would.
    EXPECT_EQ(dock.confirmFlashSlotIndex(), 0);
    clock->advance(std::chrono::milliseconds(AppDock::flashMilliseconds));
    EXPECT_FALSE(dock.confirmFlashSlotIndex());
}

TEST_F(AppDockViewTest, CardsDroppedOnAnAgentApplicationAskForTheHandOffSheet)
{
    pin("com.openai.codex");
    QString card;
    // The file's card id is written to `card`, which the hand-off needs, while the general drag
    // works with the file's URL.
    const QUrl loose = QUrl::fromLocalFile(fileCard(work, "notes.txt", std::nullopt, nullptr, &card));
    auto c = openSpace();
    AppDock dock(c, 800);
    int asked = 0;
    // The dock merely asks for the sheet by this signal; the test counts the requests and shows
    // nothing.
    QObject::connect(&dock, &AppDock::agentContextSheetRequested, [&asked] { ++asked; });
    // The hand-off learns of the cards by their ids before the drag is announced by URL. Both are
    // needed: the label and the drop depend on a drag that both sides know of.
    c->agentHandoff().didBeginAgentContextDragCards({card});
    dragOut(*c, {loose});
    letSlotsSettle();
    ASSERT_TRUE(dock.itemView("com.openai.codex"));
    EXPECT_EQ(dock.labelText(*c->appDock().item("com.openai.codex")), QStringLiteral("松手发给 AI"));
    auto mime = uriList({loose});
    EXPECT_TRUE(dropAt(dock, QRectF(dock.itemView("com.openai.codex")->geometry()).center(), *mime));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dock.ghost()) << "the sheet, not a flying card, answers a hand-off";
    // The draft is not ready when the drop returns, so the test waits for it.
    EXPECT_TRUE(settleUntil([&] { return c->agentHandoff().pendingAgentContextDraft().has_value(); }));
    EXPECT_TRUE(desktop->opens.isEmpty());
}

TEST_F(AppDockViewTest, ADesktopEntryFromAnyFolderIsALooseFileAndAnInstalledOneIsPinned)
{
    // Declared before the coordinator and the dock, so the changed environment is in place when
    // they are made and outlives them.
    const ScopedDataHome home;
    const QString installedPath = home.installedEntry;
    // The same content under the same file name as the installed entry: the folder alone separates
    // the two.
    const QString strayPath = work.writeFile(QStringLiteral("downloads/org.test.tool.desktop"), ScopedDataHome::entryText());
    desktop->install("org.test.tool", home.applications());
    // The desktop even knows this entry as an application, so the refusal cannot be explained by
    // an unknown id.
    desktop->installed.insert("org.test.stray", {"org.test.stray", "Stray", QUrl::fromLocalFile(strayPath), {}});
    files(1, "txt", "org.test.editor");
    auto c = openSpace();
    AppDock dock(c, 800);
    // The point lies on the editor's icon. An application is pinned wherever it lands on the dock
    // and is not handed to the item below it.
    const QPointF onDock = QRectF(dock.itemView("org.test.editor")->geometry()).center();

    auto stray = uriList({QUrl::fromLocalFile(strayPath)});
    // Starts as a copy, so that the value checked below must have been set by the refused move.
    Qt::DropAction proposed = Qt::CopyAction;
    EXPECT_FALSE(dropAt(dock, onDock, *stray, &proposed));
    EXPECT_EQ(proposed, Qt::IgnoreAction) << "a loose file is refused";
    EXPECT_FALSE(dock.isShellTargeted());

    auto installed = uriList({QUrl::fromLocalFile(installedPath)});
    EXPECT_TRUE(dropAt(dock, onDock, *installed, &proposed));
    EXPECT_EQ(proposed, Qt::CopyAction);
    // The pin is written on its own worker.
    EXPECT_TRUE(settleUntil([&] { return !SessionStore(queue).session(sessionId).pinnedApplications.isEmpty(); }));
    // Read back from the database and not from the dock, which shows that the pin was really
    // stored.
    const auto pins = SessionStore(queue).session(sessionId).pinnedApplications;
    ASSERT_EQ(pins.size(), 1);
    EXPECT_EQ(pins[0].bundleIdentifier, QStringLiteral("org.test.tool"));
}

TEST_F(AppDockViewTest, InAnArchivedSpaceNothingFromOutsideIsTakenAndThePinsStay)
{
    const ScopedDataHome home;
    // The application is properly installed and would be pinned in an open space, so the archived
    // state is what refuses it.
    desktop->install("org.test.tool", home.applications());
    files(2, "txt", "org.test.editor");
    // The status is changed in the database before the space is opened, so the coordinator knows
    // it as archived from the start.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    auto c = openSpace();
    AppDock dock(c, 800);
    AppDockItemView *editor = dock.itemView("org.test.editor");
    ASSERT_TRUE(editor);
    auto application = uriList({QUrl::fromLocalFile(home.installedEntry)});
    Qt::DropAction proposed = Qt::CopyAction;
    EXPECT_FALSE(dropAt(dock, QRectF(editor->geometry()).center(), *application, &proposed));
    EXPECT_EQ(proposed, Qt::IgnoreAction);
    EXPECT_FALSE(dock.isShellTargeted());
    EXPECT_TRUE(SessionStore(queue).session(sessionId).pinnedApplications.isEmpty());
    // An ASSERT, because the next line dereferences the reason.
    ASSERT_TRUE(c->editGate().orderChangeAvailability().reason());
    EXPECT_EQ(dock.toolTip(), *c->editGate().orderChangeAvailability().reason()) << "the board says why";

    // The file entries still open; pinning waits for the space to be unarchived.
    QMenu menu;
    editor->fillContextMenu(menu);
    // The entries are the section title, two files, the entry that opens all, a separator and the
    // pin entry. That makes indices 1 and 3 open files and index 5 pin.
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    EXPECT_TRUE(menu.actions()[3]->isEnabled());
    EXPECT_FALSE(menu.actions()[5]->isEnabled());
}

TEST_F(AppDockViewTest, ThePointerWidensTheIconUnderItAndTheLabelNamesIt)
{
    auto c = openPinAndTwoApplications();
    AppDock dock(c, 800);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    // Kept to compare with later: the wave has to fit into the overhang that the dock reserves,
    // without a new size of the widget.
    const QSize atRest = dock.size();
    AppDockItemView *editor = dock.itemView("org.test.editor");
    const QPoint onEditor = editor->geometry().center();
    // Sent to the dock and not to the icon, since the dock works out from the position which slot
    // is under the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(onEditor), dock.mapToGlobal(QPointF(onEditor)), Qt::NoButton,
                     Qt::NoButton, {});
    QCoreApplication::sendEvent(&dock, &move);
    EXPECT_TRUE(dock.isPointerInside());
    EXPECT_NEAR(editor->slotWidth(), 56, 0.01) << "the widest icon is 44 + 12";
    // The wave falls off with the distance: a neighbour may grow too, but stays narrower than the
    // icon under the pointer.
    EXPECT_LT(dock.itemView("org.pin.alpha")->slotWidth(), 56);
    EXPECT_EQ(dock.size(), atRest) << "the frame keeps its width while magnifying";
    EXPECT_EQ(dock.floatingLabelText(), QStringLiteral("editor"));
    // The two are the editor's f0.txt and f1.txt.
    EXPECT_EQ(c->appDock().appDockHoverEmphasisRefIds().size(), 2) << "the canvas emphasises the item's files";
    EXPECT_TRUE(editor->flags().badgeVisible);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&dock, &leave);
    // Leaving clears the whole hover together: the position, the label, the widths and the
    // emphasis on the canvas.
    EXPECT_FALSE(dock.pointerX());
    EXPECT_FALSE(dock.floatingLabelText());
    EXPECT_NEAR(editor->slotWidth(), 44, 0.01);
    EXPECT_TRUE(c->appDock().appDockHoverEmphasisRefIds().isEmpty());

    // Narrowed: both dynamic items go to the overflow slot (the slot is as wide as one of them).
    dock.setAvailableWidth(178);
    // The view has gone with its slot, so the `editor` pointer from above must not be used past
    // this point.
    EXPECT_FALSE(dock.itemView("org.test.editor"));
    EXPECT_TRUE(dock.itemView("org.pin.alpha"));
    EXPECT_FALSE(dock.overflowButton()->isHidden());
    QMenu overflow;
    dock.fillOverflowMenu(overflow, 2);
    ASSERT_EQ(overflow.actions().size(), 2);
    EXPECT_EQ(overflow.actions()[0]->text(), QStringLiteral("editor"));
    // Entries in the overflow have no icon to click, so their submenus add one that switches to
    // the application. Its name also appears in the pin entry, which the menu of a slot leaves
    // out.
    EXPECT_EQ(actionTexts(*overflow.actions()[0]->menu()),
              (QStringList{"可打开的文件 (2)", "f0.txt", "f1.txt", "全部打开 (2)", "—", "切换到 editor", "固定 editor"}));
}

/// A move of the pointer delivered to `target` at its local point.
void moveDockPointer(QWidget &target, QPointF local)
{
    // The local point may lie outside the target, as it does for a widget that holds the mouse.
    // The global position is derived from it, so the two agree.
    QMouseEvent move(QEvent::MouseMove, local, target.mapToGlobal(local), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&target, &move);
}

TEST_F(AppDockViewTest, WhenTheOverflowMenuClosesTheHoverFollowsWhereThePointerIsNow)
{
    // The dock hears nothing of the pointer while the overflow menu is open, and nothing tells it once the menu has
    // closed: without asking, the wave, the label, the counts, the canvas emphasis and the button's raised look all
    // stayed until the pointer crossed the dock again.
    auto c = openPinAndTwoApplications();
    // Narrow from the start, so the overflow button, whose menu is tested, is there beside the
    // single pin.
    AppDock dock(c, 178); // the two dynamic items go to the overflow slot
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    QToolButton *overflow = dock.overflowButton();
    ASSERT_FALSE(overflow->isHidden());
    QMenu *menu = overflow->menu();
    ASSERT_TRUE(menu);
    AppDockItemView *alpha = dock.itemView("org.pin.alpha");

    const struct
    {
        const char *where;
        // Worked out while the dock stands still. The first two points lie above the dock's top
        // edge, the third on the pin's icon.
        QPoint global; // where the pointer is when the menu closes
        bool inside;
    } cases[] = {
        {"over the canvas", dock.mapToGlobal(QPoint(-300, -400)), false},
        {"straight above the dock", dock.mapToGlobal(QPoint(overflow->geometry().center().x(), -200)), false},
        {"back on the pinned icon", dock.mapToGlobal(alpha->geometry().center()), true},
    };
    for (const auto &row : cases) {
        // A pointer on the overflow button counts as inside the dock. Starting every row this way
        // gives the closing menu a hover to end or to move.
        moveDockPointer(*overflow, QRectF(overflow->rect()).center());
        ASSERT_TRUE(dock.isPointerInside()) << row.where;
        // Synthetic moves do not set this attribute, so the raised state has to be put in place by
        // hand before it can be seen to go.
        overflow->setAttribute(Qt::WA_UnderMouse, true); // as the window leaves it
        // popup() returns at once, where exec() would block until the menu closes and leave no
        // chance to move the cursor.
        menu->popup(overflow->mapToGlobal(overflow->rect().bottomLeft()));
        // Moved while the menu is open: the dock has to ask for the cursor's position when the
        // menu hides, since it gets no move event for this change.
        QCursor::setPos(row.global);
        menu->hide();
        // Lets events that closing the menu has queued run before the state is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(overflow->underMouse()) << row.where << ": the button drops its raised look";
        EXPECT_EQ(dock.isPointerInside(), row.inside) << row.where;
        EXPECT_EQ(dock.itemView("org.pin.alpha")->flags().badgeVisible, row.inside) << row.where;
        if (row.inside) {
            EXPECT_EQ(dock.floatingLabelText(), QStringLiteral("alpha")) << row.where;
            // 56 is the full width under the pointer, so the wave has moved to the pin and is not
            // a remainder from the button.
            EXPECT_NEAR(alpha->slotWidth(), 56, 0.01) << row.where;
        } else {
            EXPECT_FALSE(dock.pointerX()) << row.where;
            EXPECT_FALSE(dock.floatingLabelText()) << row.where;
            EXPECT_NEAR(alpha->slotWidth(), 44, 0.01) << row.where;
            EXPECT_TRUE(c->appDock().appDockHoverEmphasisRefIds().isEmpty()) << row.where;
        }
    }
}

TEST_F(AppDockViewTest, AMoveReachingTheDockFromOutsideEndsTheHover)
{
    // While a press held on the dock or on one of its buttons routes the pointer's moves there, the pointer can be
    // anywhere: a move outside the dock ends the hover instead of renewing it there.
    auto c = openPinAndTwoApplications();
    AppDock dock(c, 178);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    QToolButton *overflow = dock.overflowButton();
    AppDockItemView *alpha = dock.itemView("org.pin.alpha");
    const QPointF onAlpha = QRectF(alpha->geometry()).center();
    const struct
    {
        const char *where;
        QWidget *target;
        // In the coordinates of the row's target. For the button, dock.width() - overflow->x() +
        // 40 is a point 40 beyond the dock's right edge, as the button's own offset is taken off
        // first.
        QPointF local;
    } cases[] = {
        {"the dock, above it", &dock, {onAlpha.x(), -120}},
        {"the dock, left of it", &dock, {-40, onAlpha.y()}},
        {"the overflow button, far up and left", overflow, {-300, -400}},
        {"the overflow button, beside the dock", overflow, {double(dock.width() - overflow->x() + 40), 10}},
    };
    for (const auto &row : cases) {
        // Each row starts with a hover on the pin, and the ASSERT makes sure of it; otherwise the
        // checks after the outside move would pass without proving anything.
        moveDockPointer(dock, onAlpha);
        ASSERT_TRUE(dock.floatingLabelText()) << row.where;
        moveDockPointer(*row.target, row.local);
        EXPECT_FALSE(dock.isPointerInside()) << row.where;
        EXPECT_FALSE(dock.floatingLabelText()) << row.where;
        EXPECT_NEAR(alpha->slotWidth(), 44, 0.01) << row.where;
    }
}

/// An icon theme of one icon, the generic application icon, a plain red square; the theme in force while it lives.
class ScopedGenericApplicationIconTheme
{
public:
    // The theme in force is remembered before it is replaced, so that the destructor can put it
    // back.
    ScopedGenericApplicationIconTheme() : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName())
    {
        // The folder named under Directories has to match both the section's title and the path of
        // the picture below, or the theme would not find its icon.
        m_dir.writeFile(QStringLiteral("zelvo-test/index.theme"),
                        "[Icon Theme]\nName=Zelvo Test\nDirectories=48x48/mimetypes\n\n"
                        "[48x48/mimetypes]\nSize=48\nType=Fixed\n");
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // QImage::save() creates no folders, so the path has to exist first.
        QDir().mkpath(m_dir.filePath(QStringLiteral("zelvo-test/48x48/mimetypes")));
        red.save(m_dir.filePath(QStringLiteral("zelvo-test/48x48/mimetypes/application-x-executable.png")));
        // The search paths are replaced, not extended, so themes are looked for in the temporary
        // folder and not among those of the machine.
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("zelvo-test"));
    }
    // Runs before the folder's member is destroyed, so the icon theme does not point to it any
    // longer when it goes.
    ~ScopedGenericApplicationIconTheme()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }
    ScopedGenericApplicationIconTheme(const ScopedGenericApplicationIconTheme &) = delete;
    ScopedGenericApplicationIconTheme &operator=(const ScopedGenericApplicationIconTheme &) = delete;

private:
    TempDir m_dir;
    QStringList m_paths;
    QString m_name;
};

TEST_F(AppDockViewTest, AnInstalledApplicationWithoutAnIconOfItsOwnShowsTheGenericOneNotTheMissingMark)
{
    // The question mark says that an application is missing; an installed one whose entry names no icon, or one the
    // theme lacks, shows the theme's generic application icon, as the tool dock settings tab always did.
    const ScopedGenericApplicationIconTheme theme;
    const struct
    {
        const char *iconName;
        bool installed;
        // Whether the red square of the test theme is expected in the middle of the icon.
        bool generic;
    } cases[] = {
        {"", true, true},
        {"zelvo-no-such-icon", true, true},
        {"zelvo-no-such-icon", false, false}, // not installed: the missing mark
    };
    // Gives every row an id of its own, so the pins do not replace one another and can be found
    // again by row.
    const auto idOf = [](int row) { return QStringLiteral("org.pin.case%1").arg(row); };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &row = cases[i];
        const QString id = idOf(i);
        // Set before pin(), because pin() installs the application with the desktop as it stands
        // then.
        desktop->iconName = QString::fromLatin1(row.iconName);
        pin(id);
        // Taken away after pinning: the pin stays in the database, but the desktop no longer knows
        // the application.
        if (!row.installed)
            desktop->installed.remove(id);
    }
    auto c = openSpace();
    AppDock dock(c, 0);
    dock.resize(dock.sizeHint());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &row = cases[i];
        const QString id = idOf(i);
        AppDockItemView *view = dock.itemView(id);
        ASSERT_TRUE(view) << qPrintable(id);
        // grab() draws the widget without a window on the screen.
        const QImage picture = view->grab().toImage();
        // The size is taken from the picture and not from the view, so the middle is right at any
        // device pixel ratio.
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // Bounds in place of an exact red leave room for scaling and blending. The comparison with
        // the row also requires that the missing application does not show red.
        EXPECT_EQ(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, row.generic)
            << qPrintable(id) << " " << qPrintable(centre.name());
    }
    // Asks the provider directly: an unknown name and no name at all both give an icon that can be
    // drawn.
    EXPECT_FALSE(AppDockFileIconProvider::applicationIcon(QStringLiteral("zelvo-no-such-icon")).isNull());
    EXPECT_FALSE(AppDockFileIconProvider::applicationIcon(QString()).isNull());
}

TEST_F(AppDockViewTest, AnApplicationIconFileIsReadOnceNotOnEveryPaint)
{
    // A slot paints again at every width of the wave: its icon file is read once, not on every paint, and a file of
    // another name is an icon of its own.
    TempDir dir;
    // Uses EXPECT for the save, since ASSERT cannot stand in a function that returns a value.
    const auto writeIcon = [&](const QString &name, Qt::GlobalColor colour) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(dir.filePath(name)));
        return dir.filePath(name);
    };
    const QString green = writeIcon(QStringLiteral("green.png"), Qt::green);
    const QString blue = writeIcon(QStringLiteral("blue.png"), Qt::blue);
    const QIcon first = AppDockFileIconProvider::applicationIcon(green);
    ASSERT_FALSE(first.isNull());
    // With the file gone, another read of it could not give a green icon, so whatever comes next
    // has to come from the first one.
    ASSERT_TRUE(QFile::remove(green));
    const QIcon again = AppDockFileIconProvider::applicationIcon(green);
    EXPECT_EQ(again.cacheKey(), first.cacheKey()) << "the file is not looked up again";
    // The equal key shows that it is the same icon; the pixel shows that its picture was loaded
    // before the file was removed.
    EXPECT_EQ(again.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::green));
    const QIcon other = AppDockFileIconProvider::applicationIcon(blue);
    // Keeps the kept icons apart by file name: one shared icon would pass the checks above and
    // fail here.
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(other.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

TEST_F(AppDockViewTest, DuringADragOfCardsTheSlotCountStaysAndTheLabelSaysWhatADropDoes)
{
    const QList<QUrl> urls = files(3, "txt", "org.test.editor");
    // An application that takes no cards, although the fixture says that every application can
    // open the files. With the editor and the divider it makes three slots.
    pin("com.openai.chat");
    auto c = openSpace();
    AppDock dock(c, 800);
    dragOut(*c, urls);
    letSlotsSettle();
    EXPECT_TRUE(dock.dragFrozenFit());
    // 60 leaves room for the overflow button alone, as the width test shows, but it is not applied
    // during the drag: slots that moved away would change the target under the pointer.
    dock.setAvailableWidth(60);
    EXPECT_EQ(dock.slotContents().size(), 3) << "frozen while the drag runs";
    EXPECT_EQ(dock.labelText(*c->appDock().item("org.test.editor")), QStringLiteral("用 editor 打开 3 项"));
    EXPECT_EQ(dock.labelText(*c->appDock().item("com.openai.chat")), QStringLiteral("只能打开应用"));
    auto mime = uriList(urls);
    // Starts as a move, the usual proposal for announced files, so that the refusal has to be
    // written over it.
    Qt::DropAction proposed = Qt::MoveAction;
    const QPointF onChat = QRectF(dock.itemView("com.openai.chat")->geometry()).center();
    EXPECT_FALSE(dropAt(dock, onChat, *mime, &proposed));
    EXPECT_EQ(proposed, Qt::IgnoreAction) << "the classic chat application takes no cards";
    c->viewRequests().canvasViewDidChangeDraggingOut(false);
    settle();
    EXPECT_FALSE(dock.dragFrozenFit());
    // The width set during the drag takes effect now: one slot, the overflow.
    EXPECT_EQ(dock.slotContents().size(), 1);
}

// Pictures ----------------------------------------------------------------------------------------------------------

QImage dockPicture(QWidget &widget)
{
    // A widget that was never shown has not been given its style yet, and its look could differ
    // without this.
    widget.ensurePolished();
    QImage picture = widget.grab().toImage();
    // Drops the scale noted in the picture and leaves its pixels alone, so that pictures are
    // compared pixel by pixel.
    picture.setDevicePixelRatio(1);
    return picture;
}

TEST_F(AppDockViewTest, ASlotRepaintedAfterAChangeLooksLikeOneDrawnFreshInTheNewState)
{
    // A slot keeps the pictures it drew: a change of anything it shows must draw anew, never show an older picture.
    files(2, QStringLiteral("aa"), QStringLiteral("org.app.aa"));
    auto c = openSpace();
    const AppDockItem base = *c->appDock().item("org.app.aa");
    AppDockItemView::Flags flags;
    // The badge shows in the starting state; otherwise a new file count, or hiding the badge,
    // would change nothing that can be seen.
    flags.badgeVisible = true;
    AppDockItem missing = base;
    // An item without an application URL is one whose application is missing.
    missing.applicationURL.reset();
    AppDockItem moreFiles = base;
    // The starting item has two files, so the badge has to go from 2 to 7.
    moreFiles.fileCount = 7;
    AppDockItemView::Flags candidate = flags;
    candidate.isFocused = candidate.isDropCandidate = true;
    AppDockItemView::Flags ineligible = flags;
    ineligible.isIneligible = true;
    AppDockItemView::Flags flashing = flags;
    flashing.isConfirmFlashing = true;
    AppDockItemView::Flags focusedStill = flags;
    focusedStill.isFocused = focusedStill.reduceMotion = true;
    AppDockItemView::Flags noBadge;
    struct Change
    {
        const char *what;
        AppDockItem item;
        double width;
        AppDockItemView::Flags flags;
        bool dark;
    };
    // Each row departs from the starting state in one respect, so a failure names what the kept
    // picture failed to take into account.
    const QList<Change> changes{
        {"dark", base, 44, flags, true},
        {"missing", missing, 44, flags, false},
        {"file count", moreFiles, 44, flags, false},
        {"drop candidate", base, 44, candidate, false},
        {"ineligible", base, 44, ineligible, false},
        {"flashing", base, 44, flashing, false},
        {"focused under reduced motion", base, 44, focusedStill, false},
        {"badge hidden", base, 44, noBadge, false},
        {"magnified", base, 50, flags, false},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        AppDockItemView view(*c);
        // Drawn once in the starting state, which fills the cache with the picture that must not
        // come back.
        view.setItem(base, 44, flags);
        view.resize(44, 44);
        const QImage before = dockPicture(view);
        // Begins after the first picture and lasts over both later ones, so in the "dark" row the
        // appearance is the one thing that changes.
        const ScopedAppearance appearance(change.dark);
        // The same view is given the new state, and would now show the old picture if its key left
        // out something that changed.
        view.setItem(change.item, change.width, change.flags);
        view.resize(int(change.width), int(change.width));
        const QImage after = dockPicture(view);
        // The fresh view draws without the cache, so that it shows what the state alone draws.
        QPixmapCache::clear();
        AppDockItemView fresh(*c);
        fresh.setItem(change.item, change.width, change.flags);
        fresh.resize(int(change.width), int(change.width));
        const QImage expected = dockPicture(fresh);
        // Without this check a change that has no visible effect would pass, since a stale picture
        // would then equal the fresh one.
        EXPECT_NE(expected, before) << "the change shows";
        EXPECT_EQ(after, expected);
    }
}

TEST_F(AppDockViewTest, LooksAsReviewedLightAndDark)
{
    fullDock();
    auto c = openSpace();
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Width 0 stands for a dock that has not been measured and shows all its slots, so
        // sizeHint() is the full width.
        AppDock full(c, 0);
        full.resize(full.sizeHint());
        EXPECT_TRUE(matchesGoldenImage(dockPicture(full),
                                       sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_full_%1.png").arg(look))));
        // Too narrow for all the items, so the picture shows the reduced slots with the overflow
        // button.
        AppDock narrow(c, 180);
        narrow.resize(narrow.sizeHint());
        EXPECT_TRUE(matchesGoldenImage(dockPicture(narrow),
                                       sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_narrow_%1.png").arg(look))));
        AppDockDropPlaceholder placeholder(*c, {});
        placeholder.resize(placeholder.sizeHint());
        EXPECT_TRUE(matchesGoldenImage(
            dockPicture(placeholder),
            sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_placeholder_%1.png").arg(look))));
        // Under the pointer: the wave, and the file counts.
        AppDock hovered(c, 0);
        hovered.resize(hovered.sizeHint());
        // An item with neighbours, so that the picture holds the slope of the wave and not its
        // peak alone.
        const QPointF onItem = QRectF(hovered.itemView("org.app.bb")->geometry()).center();
        QMouseEvent move(QEvent::MouseMove, onItem, hovered.mapToGlobal(onItem), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&hovered, &move);
        EXPECT_TRUE(matchesGoldenImage(
            dockPicture(hovered), sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_hovered_%1.png").arg(look))));
        QMenu menu;
        // Filled from the full dock and never popped up: sizeHint() gives it the size to be drawn
        // in.
        full.itemView("org.app.aa")->fillContextMenu(menu);
        menu.resize(menu.sizeHint());
        EXPECT_TRUE(matchesGoldenImage(dockPicture(menu),
                                       sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_menu_%1.png").arg(look))));
    }
}

/// The spread of grey levels inside `area` of the picture: near 0 where nothing is drawn on a plain ground.
int greySpread(const QImage &picture, const QRect &area)
{
    // Both start at the opposite end, so the first pixel sets them. Greys of 40 and 200 give a
    // spread of 160. The area has to be non-empty and inside the picture, as nothing here checks
    // it.
    int lightest = 0;
    int darkest = 255;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive comparison.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            lightest = std::max(lightest, grey);
            darkest = std::min(darkest, grey);
        }
    }
    return lightest - darkest;
}

TEST_F(AppDockViewTest, FadedWithTheIdleChromeEveryPartStillShowsLightAndDark)
{
    fullDock();
    auto c = openSpace();
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        // The island's slot as the window has it, faded as the chrome is after a while without input.
        QWidget window;
        window.resize(560, 120);
        // The window owns the slot, and the slot owns the island and the effect, so nothing here
        // needs deleting.
        auto *slot = new QWidget(&window);
        auto *island = new AppDockIsland(c, slot);
        // Set on the slot, it fades the island with everything in it as one picture, which is
        // where a part that draws in its own way could drop out.
        auto *fade = new QGraphicsOpacityEffect(slot);
        fade->setOpacity(0.4);
        slot->setGraphicsEffect(fade);
        window.show();
        settle();
        // The island has its final size after the window was shown and things have settled; the
        // slot takes that size and needs a second round to be laid out.
        slot->setGeometry(QRect(QPoint(10, 20), island->size()));
        settle();
        AppDock *dock = island->findChild<AppDock *>();
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(dock->overflowButton()->isVisible());
        // The button and the item are nested at different depths, so both are mapped to the
        // window, whose picture is examined.
        const QRect overflow(dock->overflowButton()->mapTo(&window, QPoint(0, 0)), dock->overflowButton()->size());
        const QRect item(dock->itemView("org.app.aa")->mapTo(&window, QPoint(0, 0)),
                         dock->itemView("org.app.aa")->size());
        const QImage faded = dockPicture(window);
        // The same window without the fade serves as the reference, with the same layout and the
        // same rectangles.
        fade->setEnabled(false);
        const QImage shown = dockPicture(window);
        // Faded, the "…" keeps its share of the contrast it has when shown, as the icons do.
        EXPECT_GT(greySpread(shown, overflow), 100);
        // At an opacity of 0.4 a spread of 120 should come to about 48, and the check asks for
        // more than 30. A quarter leaves room for rounding, while a part that vanished would be
        // near 0.
        EXPECT_GT(greySpread(faded, overflow), greySpread(shown, overflow) / 4);
        EXPECT_GT(greySpread(faded, item), greySpread(shown, item) / 4);
        fade->setEnabled(true);
        EXPECT_TRUE(matchesGoldenImage(
            dockPicture(window), sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_faded_%1.png").arg(look))));
    }
}

TEST_F(AppDockViewTest, InEachInterfaceLanguageItsPlaceholderAndMenuLookAsReviewed)
{
    fullDock();
    auto c = openSpace();
    for (const bool english : {false, true}) {
        // Made before the placeholder and the dock of each round, so their texts are read in that
        // language.
        const ScopedKitTexts texts = english ? ScopedKitTexts::english() : ScopedKitTexts::chinese();
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        for (const bool dark : {false, true}) {
            const ScopedAppearance appearance(dark);
            const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
            SCOPED_TRACE((language + QLatin1Char(' ') + look).toStdString());
            // The place a dragged card would be pinned at, with its text.
            AppDockDropPlaceholder placeholder(*c, {});
            placeholder.resize(placeholder.sizeHint());
            // Compared with an empty list and not by its size, so that a failure prints the texts
            // left in Chinese.
            if (english)
                EXPECT_EQ(visibleHanTexts(&placeholder), QStringList());
            const QString placeholderName = QStringLiteral("app_dock_placeholder_%1_%2.png").arg(language, look);
            EXPECT_TRUE(matchesGoldenImage(dockPicture(placeholder),
                                           sourceFilePath(QStringLiteral("tests/app/dock/golden/") + placeholderName)));
            AppDock dock(c, 0);
            dock.resize(dock.sizeHint());
            QMenu menu;
            dock.itemView("org.app.aa")->fillContextMenu(menu);
            menu.resize(menu.sizeHint());
            // Runs over the section title too, since a section is an action with a text; plain
            // separators have none and pass.
            for (const QAction *action : menu.actions()) {
                if (english)
                    EXPECT_FALSE(holdsHanText(action->text())) << action->text().toStdString();
            }
            EXPECT_TRUE(matchesGoldenImage(
                dockPicture(menu),
                sourceFilePath(QStringLiteral("tests/app/dock/golden/app_dock_menu_%1_%2.png").arg(language, look))));
        }
    }
}

TEST_F(AppDockViewTest, WhileCardsAreDraggedOverItLooksAsReviewedLightAndDark)
{
    const QList<QUrl> urls = files(3, "txt", "org.test.editor");
    files(2, "png", "org.test.viewer");
    pin("org.pin.alpha");
    auto c = openSpace();
    // The drag is announced once, before either dock exists: a dock that is made while cards are
    // being dragged has to take up that state from the coordinator.
    dragOut(*c, urls);
    letSlotsSettle();
    auto mime = uriList(urls);
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        AppDock dock(c, 0);
        dock.resize(dock.sizeHint());
        const QPointF onEditor = QRectF(dock.itemView("org.test.editor")->geometry()).center();
        // An enter and a move without a drop hold the dock in the state of the picture; `mime`
        // stays alive for both rounds.
        QDragEnterEvent enter(onEditor.toPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&dock, &enter);
        QDragMoveEvent move(onEditor.toPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&dock, &move);
        // Checked before the picture, so that a missing highlight is reported as a wrong state and
        // not as a difference between images.
        ASSERT_TRUE(dock.itemView("org.test.editor")->flags().isDropCandidate);
        const QString name = QStringLiteral("app_dock_dragging_%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(matchesGoldenImage(dockPicture(dock), sourceFilePath(QStringLiteral("tests/app/dock/golden/") + name)));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&dock, &leave);
        EXPECT_FALSE(dock.pointerX()) << "leaving the dock during a drag removes the wave at once";
    }
}

} // namespace
} // namespace zelvo::test

