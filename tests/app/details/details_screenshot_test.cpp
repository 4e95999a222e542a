// Pictures of the inspector in light and dark, checked against reviewed images in golden/: a file with related files
// and its pinned explanation, a link, and several selected cards. ZELVO_UPDATE_GOLDEN=1 rewrites them; with
// ZELVO_SCREENSHOT_DIR set, every picture is also kept there.

#include "app/details/association_detail_view.h"
#include "app/details/file_detail_view.h"
#include "app/details/details_panel.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "app/details/related_files_section.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/relations/relation_store.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"
#include "tests/support/temp_dir.h"
#include "kit/base/preferences.h"
#include "kit/database/understanding_record.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/understanding/understanding_activity_center.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

namespace zelvo::test {
namespace {

// Each test fills the database first, then opens the coordinator and puts an InspectorPanel on it.
// waitFor() runs the event loop until background work has arrived in the view, and check()
// compares what is then on screen with a stored picture.
class InspectorScreenshotTest : public CoordinatorFixture
{
protected:
    // The preferences file lies in a new temporary folder and holds no section states, and a
    // section without a stored state counts as expanded.
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // Every section open, whatever the user's own preferences say.
        Preferences::setStandardForTesting(std::make_shared<Preferences>(preferencesDir.filePath("prefs.conf")));
    }
    void TearDown() override
    {
        // The coordinator goes first, while the test's preferences are still the standard ones and
        // the base fixture is still up. The turn of the event loop after it lets work that is
        // still queued run out before both are taken away.
        coordinator.reset();
        processEvents();
        Preferences::setStandardForTesting(nullptr);
        CoordinatorFixture::TearDown();
    }
    // Gives up after 30 seconds. A failed assertion in here leaves just this helper, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    template<typename Predicate>
    static void waitFor(Predicate done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            // Handles events for at most 5 ms at a time, then yields so that worker threads get to
            // run and the deadline is looked at again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        // Asks once more after the loop, so a condition that came true right at the deadline still
        // passes.
        ASSERT_TRUE(done());
        processEvents();
    }
    /// `varying`: object names of parts whose text differs between runs (today's dates).
    void check(QWidget &view, const QString &name, const QStringList &varying = {})
    {
        // The panel fits its island on later turns: wait until its size holds still.
        QSize last;
        // Three rounds in a row must see the same size. `last` starts as an invalid size, so the
        // first round does not count: heights of 300, 320, 320, 320, 320 give 0, 0, 1, 2, 3 and
        // stop after the fifth round. A view that never settles leaves the loop after 200 rounds
        // and is pictured as it is.
        for (int stable = 0, round = 0; stable < 3 && round < 200; ++round) {
            processEvents();
            stable = view.size() == last ? stable + 1 : 0;
            last = view.size();
        }
        view.repaint();
        const QImage picture = view.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // Saving an image does not create missing folders, so the folder is made first.
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        GoldenImageCheck options;
        for (const QString &part : varying) {
            // The part's rectangle is moved into the coordinates of the pictured view, whatever
            // parents lie between them. A name that finds no widget excludes nothing, so after
            // renaming an object its changing text would be compared too.
            if (const QWidget *widget = view.findChild<QWidget *>(part))
                options.excluded.append(QRectF(QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size())));
        }
        options.note = QStringLiteral("the dates are left out");
        // An expectation, so one picture that differs does not keep the later ones from being
        // checked.
        EXPECT_TRUE(matchesGoldenImage(
            picture, sourceFilePath(QStringLiteral("tests/app/details/golden/") + name + QStringLiteral(".png")),
            options))
            << name.toStdString();
    }

    TempDir preferencesDir;
    // Opened by each test itself, once its records are in the database.
    std::shared_ptr<SessionCoordinator> coordinator;
};

// The records are written once and both looks share one coordinator. Each round walks the panel
// through its states: a file, its explanation, a link, several cards, the reading of new files and
// their review. Whatever a round selects, pins or feeds in has to be taken back by its end, or the
// dark pictures would show something different from the light ones.
TEST_F(InspectorScreenshotTest, AFileWithRelatedFilesALinkAndSeveralCards)
{
    const QString report = addRef("/Users/me/Docs/report.pdf");
    const QString draft = addRef("/Users/me/Docs/report draft.pdf");
    // The duplicate has the status "missing", so the list of related files holds an entry whose
    // file is gone.
    const QString copy = addRef("/Users/me/Downloads/report (1).pdf", "missing");
    const QString notes = addRef("/Users/me/Docs/notes.txt");
    const QString photo = addRef("/Users/me/Pictures/cover.png", "ok", "image");
    const QString cardReport = addCard(report);
    const QString cardDraft = addCard(draft);
    addCard(copy);
    const QString cardNotes = addCard(notes);
    const QString cardPhoto = addCard(photo);
    const QString link = addAssociation(report, notes);
    // Gives the link a label and a direction, so that its picture has both to show.
    execute("UPDATE associations SET label = 'sources', direction = 'forward' WHERE id = ?", {link});
    // An asserted group, in contrast to the proposal added below. Its id "dup" is what the
    // explanation is pinned by later on.
    execute("INSERT INTO relation_groups (id, kind, status, natural_key, explain, created_at, updated_at) "
            "VALUES ('dup', 'duplicate', 'asserted', 'k1', 'These files have the same content.', ?, ?)",
            {at(0), at(0)});
    for (const QString &member : {report, copy})
        execute("INSERT INTO relation_members (group_id, ref_id) VALUES ('dup', ?)", {member});
    // A proposal that two files are versions of each other. It appears among the suggestions,
    // which the test unfolds before taking the picture.
    RelationStore(queue).upsertProposal(RelationGroupRecord::Kind::VersionCluster, "v", "Looks like versions of one file.",
                                        std::nullopt, {{report, std::nullopt}, {draft, std::nullopt}}, at(1),
                                        [] { return true; });
    queue->write([&](Database &db) {
        UnderstandingRecord record;
        record.fileRefId = report;
        record.pipelineStage = "done";
        record.aiSummary = "Quarterly report with the sales figures.";
        record.summarySource = Source::Ai;
        record.purpose = "report";
        // The note and one of the tags contain HTML markup, so the picture shows how the view
        // treats tags inside a user's own text.
        record.note = "Send to <b>Anna</b> on Friday";
        record.tags = R"(["finance","q1","<i>draft</i>"])";
        record.insert(db);
    });
    // Opened after the rows above were written, since they went straight into the database and not
    // through the coordinator.
    coordinator = open();
    processEvents();
    // Answers at once with two fixed dates and never goes to the disk, so the paths above need not
    // exist.
    const auto readNothing = [](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>(
            FileInfoTimestamps{QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC),
                               QDateTime(QDate(2026, 3, 6), QTime(17, 5), Qt::UTC)}));
    };
    InspectorServices services;
    services.clock = clock;
    services.readDates = readNothing;

    for (const bool dark : {false, true}) {
        // Declared before the island, so it is destroyed after it: the widgets live and die under
        // one appearance.
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto island = std::make_unique<QWidget>();
        island->resize(292, 900);
        // The panel belongs to the island as its Qt child and is deleted with it at the end of the
        // round; nothing else may delete it.
        auto *panel = new InspectorPanel(coordinator, services, island.get());
        island->show();

        coordinator->selection().selectCards({cardReport});
        // The detail view, its related files and its drafts have to be there. While the drafts are
        // still loading, the picture could miss the summary, the note and the tags.
        ASSERT_NO_FATAL_FAILURE(waitFor([panel] {
            return panel->detailView() && panel->detailView()->relatedSection()
                && !panel->detailView()->drafts()->isLoading();
        }));
        // Used up to the second togglePinned and not after it, because the next selection replaces
        // what the panel shows.
        RelatedFilesSection *section = panel->detailView()->relatedSection();
        section->setSuggestionsExpanded(true);
        processEvents();
        check(*panel, "file_" + look, {"inspector.fileCreated", "inspector.fileModified"});
        // The whole detail, past the panel's height budget: the summary, the note and the tags below.
        check(*panel->detailView(), "detail_" + look, {"inspector.fileCreated", "inspector.fileModified"});
        // Pins the explanation of the duplicate group so that it stays open without a pointer over
        // it. The same call further down unpins it.
        section->explainDisclosure().togglePinned("dup");
        processEvents();
        // A popover that is not found is recorded as a failure without leaving the test, so the
        // pin is still taken back and the other pictures are still made.
        if (QWidget *popover = section->findChild<QWidget *>("inspector.related.explanation"))
            check(*popover, "explanation_" + look);
        else
            ADD_FAILURE() << "no explanation";
        section->explainDisclosure().togglePinned("dup");

        coordinator->selection().selectAssociation(link);
        processEvents();
        check(*panel, "link_" + look);

        // The link selection is cleared before cards are selected, so the panel goes from one link
        // to four cards with nothing left over.
        coordinator->selection().clearAssociationSelection();
        coordinator->selection().selectCards({cardReport, cardDraft, cardNotes, cardPhoto});
        processEvents();
        check(*panel, "multi_" + look);
        coordinator->selection().selectCards({});
        processEvents();

        // The review of new files while they are read in.
        panel->setScene(InspectorScene::Review);
        // The progress is set directly, with no files being read. The panel is therefore told to
        // refresh before its picture is taken.
        WatchAndIngestTesting::setIngestProgress(
            coordinator->watching(),
            IngestProgress{3, 12, IngestProgress::Phase::Reading, QStringLiteral("/Users/me/Inbox/scan 0042.pdf")});
        panel->refresh();
        processEvents();
        // The spinner turns while it is on screen.
        check(*panel, "ingest_" + look, {"inspector.ingest.spinner"});
        // Cleared again, or the review picture that follows would still have the reading progress
        // in it.
        WatchAndIngestTesting::setIngestProgress(coordinator->watching(), std::nullopt);

        // New files and a placement suggestion waiting together: two boxed sections.
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {"/Users/me/Inbox/scan 0042.pdf"});
        AggregationSuggestion suggestion;
        // The suggestion takes the id of its card, so id and cardId are the same here.
        suggestion.id = cardNotes;
        suggestion.cardId = cardNotes;
        suggestion.placement = AggregationSuggestion::ExistingGroup{QStringLiteral("G")};
        // Handed in ready-made, so the picture does not depend on anything working out a
        // suggestion.
        relocationSuggestions(*coordinator).ingestSuggestions({suggestion});
        panel->refresh();
        processEvents();
        check(*panel, "review_" + look);
        // Drops the suggestion and then the waiting file, because the coordinator lives on into
        // the next look and would carry them along.
        relocationSuggestions(*coordinator).ignoreAllSuggestions();
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {});
        panel->setScene(InspectorScene::Organize);
        processEvents();
    }
}

// A text file a new user has not had understood yet, then after "开始解读" against a loopback chat server: the
// offer under "尚未解读", then the purpose, topic and key facts and the summary the model wrote; and a file the
// model failed on, with its error and "重试".
TEST_F(InspectorScreenshotTest, ATextFileBeforeAndAfterItIsUnderstood)
{
    // Declared ahead of everything that talks to it, so it is still answering while the panels and
    // their requests go away.
    test::FakeChatServer server;
    ASSERT_TRUE(server.start());
    const QString baseUrl = server.url();
    // The provider keeps these memories outside any one instance. Clearing them keeps earlier
    // tests in the same process from shaping the requests made here.
    OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
    server.setHandler([](const test::FakeChatServer::Request &request) {
        // The server picks its answer by looking for the file name in the request: anything that
        // mentions budget.txt fails with status 503, and everything else gets the finished
        // understanding. The names of the two files must stay different for this to work.
        if (request.body.contains("budget.txt"))
            return test::FakeChatServer::Reply::withStatus(503, R"({"error":{"message":"model overloaded"}})");
        // The two adjacent literals join into a single JSON object, split in the source for its
        // length alone.
        return test::FakeChatServer::Reply::content(
            R"({"summary":"周会记录：定下三月发布日期，Ann 负责测试","purpose":"会议记录","topic":"产品发布",)"
            R"("entities":["Ann","三月发布"]})");
    });
    const QString notes = addRef("/Users/me/Docs/meeting notes.txt");
    const QString card = addCard(notes);
    const QString budget = addRef("/Users/me/Docs/budget.txt");
    const QString budgetCard = addCard(budget);
    coordinator = open();
    processEvents();
    // The services keep its address, so it has to outlive each panel built from them; the panels
    // end with their round, and this ends with the test.
    AIStatusCenter status([] { return true; });
    InspectorServices services;
    services.clock = clock;
    services.readDates = [](const FileRefRecord &) {
        return QtFuture::makeReadyFuture(std::optional<FileInfoTimestamps>(
            FileInfoTimestamps{QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC),
                               QDateTime(QDate(2026, 3, 6), QTime(17, 5), Qt::UTC)}));
    };
    services.understanding.aiStatus = &status;
    // Builds a new provider on each call, pointed at the loopback server, and leaves the second
    // model empty. The URL is captured by value, so the function does not depend on the local
    // variable.
    services.understanding.selectModels = [baseUrl] {
        return UnderstandingModels{std::make_shared<OpenAICompatibleProvider>(baseUrl, QStringLiteral("sk-test"),
                                                                              QStringLiteral("text-model"),
                                                                              ModelReasoningProfile::Balanced),
                                   {}};
    };
    // The rectangles of these two rows are left out of each comparison below.
    const QStringList dates{"inspector.fileCreated", "inspector.fileModified"};

    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Each look starts from a file never understood.
        execute("DELETE FROM understanding");
        auto island = std::make_unique<QWidget>();
        island->resize(292, 900);
        auto *panel = new InspectorPanel(coordinator, services, island.get());
        island->show();
        coordinator->selection().selectCards({card});
        // The start button is part of the condition because it is both what the first picture is
        // about and what the test clicks next.
        ASSERT_NO_FATAL_FAILURE(waitFor([panel] {
            return panel->detailView() && !panel->detailView()->drafts()->isLoading()
                && panel->detailView()->understandingStartButton();
        }));
        // Taken once and used for both files: selecting the other card is expected to show it in
        // this same view, not in a new one.
        FileDetailView *detail = panel->detailView();
        // The whole detail, past the panel's height budget: the summary box below the rows.
        check(*detail, "understanding_before_" + look, dates);

        QTest::mouseClick(detail->understandingStartButton(), Qt::LeftButton, {}, QPoint(4, 4));
        // The end of the activity is not enough, as the view takes up the result on a later turn.
        // The summary must have reached its editor and the start button must be gone before the
        // picture is taken.
        ASSERT_NO_FATAL_FAILURE(waitFor([detail, notes] {
            return !UnderstandingActivityCenter::shared().isActive(notes)
                && !detail->summaryEditor()->toPlainText().isEmpty() && !detail->understandingStartButton();
        }));
        check(*detail, "understanding_after_" + look, dates);

        // A file the model failed on: the error, with the offer to try again.
        coordinator->selection().selectCards({budgetCard});
        // The button had disappeared with the understood file, so its return marks that the view
        // has moved on to the second file, which nobody has had understood yet.
        ASSERT_NO_FATAL_FAILURE(
            waitFor([detail] { return !detail->drafts()->isLoading() && detail->understandingStartButton(); }));
        QTest::mouseClick(detail->understandingStartButton(), Qt::LeftButton, {}, QPoint(4, 4));
        // Here the summary stays empty, so the error text is what shows that the outcome has
        // reached the view.
        ASSERT_NO_FATAL_FAILURE(waitFor([detail, budget] {
            return !UnderstandingActivityCenter::shared().isActive(budget) && !detail->understandingErrorText().isEmpty();
        }));
        check(*detail, "understanding_failed_" + look, dates);
        // Clears the selection on the shared coordinator, so that the next look's panel starts
        // with nothing selected.
        coordinator->selection().selectCards({});
        processEvents();
    }
}

} // namespace
} // namespace zelvo::test
