/*
 * Drives InspectorFileInfoModel through loads whose reads the test answers by hand, and checks
 * which answer the model then shows for a request. A typical test starts a load, which asks the
 * scripted reads and leaves a promise in their queue, then answers or cancels that promise, runs
 * the event loop with settle() and looks at the state. The state is looked up by request, so
 * request equality decides whether an answer still counts. The loads are coroutines that go on
 * from the event loop, so without settle() after an answer the state would not have moved yet.
 */
#include "app/details/details_file_info_model.h"

#include "tests/support/qstring_printer.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <deque>

namespace zelvo {
namespace {

using Model = InspectorFileInfoModel;

// A read whose answers the test hands out one by one, in any order.
struct FileInfoScriptedReads
{
    // Promises in the order the reads were asked. A test may answer them in another order; entries
    // stay here until a test pops them.
    std::deque<std::shared_ptr<QPromise<std::optional<FileInfoTimestamps>>>> pending;
    QStringList asked;

    // The returned function keeps a pointer to this object, so the reads must outlive the model;
    // the tests declare them first for that reason.
    Model::Read read()
    {
        return [this](const FileRefRecord &ref) {
            asked.append(ref.id);
            auto promise = std::make_shared<QPromise<std::optional<FileInfoTimestamps>>>();
            promise->start();
            pending.push_back(promise);
            return promise->future();
        };
    }
    // The result has to go in before finish(), because a finished future takes no more results.
    static void answer(const std::shared_ptr<QPromise<std::optional<FileInfoTimestamps>>> &promise,
                       std::optional<FileInfoTimestamps> value)
    {
        promise->addResult(value);
        promise->finish();
    }
};

// The time, inode and device are given real values so that the equality test can change or reset
// each of them and see a difference.
FileRefRecord fileInfoRef(const QString &id, FileRefRecord::Status status = FileRefRecord::Status::Ok)
{
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = QStringLiteral("/f/") + id;
    ref.status = status;
    ref.mtime = 1;
    ref.inode = 7;
    ref.deviceID = 3;
    return ref;
}

// The day tells the answers apart: fileInfoDates(1) and fileInfoDates(2) differ in both dates, so
// a state shows which read it came from.
FileInfoTimestamps fileInfoDates(int day)
{
    return {QDateTime(QDate(2026, 1, day), QTime(9, 0), Qt::UTC), QDateTime(QDate(2026, 2, day), QTime(9, 0), Qt::UTC)};
}

// Several turns rather than one, since handling one event may queue the next step of a load for a
// later turn.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(InspectorFileInfoRequest, OnlyIdentityPathStatusTimeAndRevisionMatter)
{
    const InspectorFileInfoRequest base{fileInfoRef("a"), 1};
    // Works on a fresh copy each time, so every edit is judged alone against the same base.
    auto changed = [&base](auto edit) {
        InspectorFileInfoRequest copy = base;
        edit(copy);
        return copy;
    };
    // A changed size, native metadata or original path leaves the request equal, so an answer
    // already loaded for it still applies.
    EXPECT_EQ(base, changed([](auto &r) { r.ref.sizeBytes = 99; r.ref.nativeMeta = "{}"; r.ref.originalPath = "/x"; }));
    // Each lambda has a type of its own; std::function gives them a common one so they can sit in
    // an array.
    const std::function<void(InspectorFileInfoRequest &)> unequal[] = {
        [](auto &r) { r.revision = 2; },        [](auto &r) { r.ref.mtime = 2; },
        [](auto &r) { r.ref.currentPath = "/g"; }, [](auto &r) { r.ref.status = FileRefRecord::Status::Relocated; },
        [](auto &r) { r.ref.inode = 8; },       [](auto &r) { r.ref.deviceID.reset(); },
        [](auto &r) { r.ref.volumeUUID = "v"; }, [](auto &r) { r.ref.id = "b"; },
    };
    for (const auto &edit : unequal)
        EXPECT_FALSE(base == changed(edit));
}

TEST(InspectorFileInfoModel, MissingAndTrashedFilesAreLoadedWithoutDatesAtOnce)
{
    FileInfoScriptedReads reads;
    Model model(reads.read());
    // Both statuses run through one model, so the answered promise is popped at the end to keep
    // front() the current read.
    for (const auto status : {FileRefRecord::Status::Missing, FileRefRecord::Status::Trashed}) {
        const InspectorFileInfoRequest request{fileInfoRef("gone", status), 0};
        // Loaded before any load has been started: for these statuses the state follows from the
        // request itself.
        EXPECT_EQ(model.state(request), Model::State(Model::Loaded{}));
        QCoro::Task<void> running = model.load(request);
        EXPECT_EQ(model.state(request), Model::State(Model::Loaded{}));
        // The read is asked all the same and even returns dates, yet the state must stay Loaded
        // without any.
        FileInfoScriptedReads::answer(reads.pending.front(), fileInfoDates(1));
        reads.pending.pop_front();
        settle();
        EXPECT_EQ(model.state(request), Model::State(Model::Loaded{}));
    }
}

TEST(InspectorFileInfoModel, OnlyTheLatestLoadPublishes)
{
    FileInfoScriptedReads reads;
    Model model(reads.read());
    const InspectorFileInfoRequest a{fileInfoRef("a"), 0};
    const InspectorFileInfoRequest b{fileInfoRef("b"), 0};

    QCoro::Task<void> first = model.load(a);
    QCoro::Task<void> second = model.load(b);
    // Both reads were asked inside load() itself, before any turn of the event loop. Index 0
    // belongs to a and index 1 to b.
    ASSERT_EQ(reads.pending.size(), 2u);
    FileInfoScriptedReads::answer(reads.pending[1], fileInfoDates(2));
    settle();
    EXPECT_EQ(model.state(b), Model::State(Model::Loaded{fileInfoDates(2)}));
    // The first answers last and finds a newer ticket, although nobody cancelled it.
    FileInfoScriptedReads::answer(reads.pending[0], fileInfoDates(1));
    settle();
    EXPECT_EQ(model.state(b), Model::State(Model::Loaded{fileInfoDates(2)}));
    // The answer for a was dropped, not stored beside b's, so a still reads as loading.
    EXPECT_EQ(model.state(a), Model::State(Model::Loading{}));
}

TEST(InspectorFileInfoModel, CancelledLoadsRecordNothingAndNewRequestsLoadAgain)
{
    FileInfoScriptedReads reads;
    Model model(reads.read());
    const InspectorFileInfoRequest a{fileInfoRef("a"), 0};

    // The flag is shared with the running load. It is set after the read was asked and before it
    // answers, so the load has to look at it again once the answer is in.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QCoro::Task<void> running = model.load(a, cancelled);
    cancelled->store(true);
    FileInfoScriptedReads::answer(reads.pending.front(), fileInfoDates(1));
    settle();
    EXPECT_EQ(model.state(a), Model::State(Model::Loading{}));

    // An unreadable file is an answer like any other.
    QCoro::Task<void> again = model.load(a);
    // back() is the second read; the first promise, already answered, is still at the front of the
    // queue.
    FileInfoScriptedReads::answer(reads.pending.back(), std::nullopt);
    settle();
    EXPECT_EQ(model.state(a), Model::State(Model::Loaded{}));

    // A new revision asks again: the old answer does not show for it.
    const InspectorFileInfoRequest newer{fileInfoRef("a"), 1};
    // No load was started for the newer request. Its state is Loading because its revision differs
    // from that of the stored answer.
    EXPECT_EQ(model.state(newer), Model::State(Model::Loading{}));
}

TEST(InspectorFileInfoModel, AReadCancelledBeforeItRanIsNoAnswer)
{
    FileInfoScriptedReads reads;
    Model model(reads.read());
    const InspectorFileInfoRequest a{fileInfoRef("a"), 0};
    QCoro::Task<void> running = model.load(a);
    // The pool dropped the read: the future finishes without a result.
    reads.pending.front()->future().cancel();
    // Cancelling alone does not finish a future. This call does, and lets the waiting load go on
    // to find that there is no result.
    reads.pending.front()->finish();
    settle();
    EXPECT_EQ(model.state(a), Model::State(Model::Loading{}));
}

// A read answered before the load awaits it (a cache, a quick disk) is still taken up from the event loop: the model
// announces nothing inside `load`, whose caller goes on after it.
TEST(InspectorFileInfoModel, AnAnswerThereAlreadyIsTakenUpFromTheEventLoopNotInsideTheLoad)
{
    // The future is already finished when it is returned, and it keeps the result after the local
    // promise is gone.
    Model model([](const FileRefRecord &) {
        QPromise<std::optional<FileInfoTimestamps>> promise;
        promise.start();
        promise.addResult(std::optional<FileInfoTimestamps>(fileInfoDates(3)));
        promise.finish();
        return promise.future();
    });
    int announced = 0;
    QObject::connect(&model, &Model::changed, [&announced] { ++announced; });
    const InspectorFileInfoRequest a{fileInfoRef("a"), 0};
    QCoro::Task<void> running = model.load(a);
    EXPECT_EQ(announced, 0) << "the load went on inside the call that started it";
    EXPECT_EQ(model.state(a), Model::State(Model::Loading{}));
    settle();
    // One answer gives exactly one announcement, with no extra one for the start of the load.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(model.state(a), Model::State(Model::Loaded{fileInfoDates(3)}));
}

TEST(InspectorFileInfoModel, ALoadOutlivingItsModelTouchesNothing)
{
    FileInfoScriptedReads reads;
    // The model is local to this lambda and is destroyed as the lambda returns, while the task it
    // started still waits for its read. The reads live outside, so the promise can be answered
    // afterwards.
    QCoro::Task<void> running = [&reads]() {
        Model model(reads.read());
        return model.load({fileInfoRef("a"), 0});
    }();
    // Wakes the load after its model has died. There is no expectation to check: the test is that
    // the resumed coroutine gets through without reaching into the destroyed model.
    FileInfoScriptedReads::answer(reads.pending.front(), fileInfoDates(1));
    settle();
}

} // namespace
} // namespace zelvo
