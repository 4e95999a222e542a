/*
 * Checks the state fields behind the session coordinator, both those it owns and those held by
 * controllers such as the edit gate, publisher and selection. The field tables are macro lists: a
 * test defines ZELVO_FIELD, includes a table and gets a comparison for each row, so accessors can
 * be checked against the initial values the rows give. The notification tests share one path: a
 * write reaches an owner, the owner emits `fieldChanged` at once if the field is observed and the
 * write counts as a change, and the coordinator emits one `changed` on a later event loop turn.
 * Those that count `changed` run the event loop before attaching spies and again before expecting
 * it.
 */
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/audit_testing.h"
#include "tests/kit/coordinator/group_editing_testing.h"
#include "tests/kit/coordinator/canvas_history_testing.h"
#include "tests/kit/coordinator/snapshot_publisher_testing.h"
#include "tests/kit/coordinator/view_link_testing.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"

#include <QSignalSpy>

namespace zelvo {

/// A plain field of the related-files controller written directly, to show that it never notifies.
template<>
struct FieldTableAccess<RelatedFiles>
{
    // Forwards to the controller's own setter, so the test that uses it goes through the same
    // write as other callers would and a notification raised there would be seen.
    static void setRelationScanPending(RelatedFiles &related, bool pending) { related.setRelationScanPending(pending); }
};

} // namespace zelvo

namespace zelvo::test {
namespace {

using Field = SessionCoordinator::Field;

/// Whether a field's value equals its declared initial value; types without equality count as equal.
template<typename T>
bool matchesInitial(const T &value, const T &initial)
{
    // The requires expression picks the branch while compiling, so the comparison is never
    // compiled for a type without operator==. Such a field is never reported as differing, and its
    // start value has to be checked by name elsewhere if it matters.
    if constexpr (requires { value == initial; })
        return value == initial;
    else
        return true;
}

// Adds nothing to the fixture; the type of its own gives these tests their own suite name.
class FieldsTest : public CoordinatorFixture
{
};

// Every field of a new coordinator has the initial value of the field table; the constructor fills only the
// snapshot, the archived flag and the landed timeline, which stay empty for an empty, active space.
TEST_F(FieldsTest, EveryFieldStartsAtItsTableValue)
{
    // The space must not be settled yet: the check of storedViewportReading just below expects the
    // viewport read to be still under way.
    const auto coordinator = openUnsettled();
    // The stamp of the snapshot read at opening is the one value the constructor adds to an empty space; the stored
    // viewport is being read on a worker as it opens.
    const QStringList constructorFills = {"snapshotStamp", "storedViewportReading"};
    // The two names left out of the comparison are asserted here instead, so the exemption cannot
    // hide one that the constructor no longer fills.
    EXPECT_TRUE(coordinator->publisher().snapshotStamp());
    EXPECT_TRUE(coordinator->viewLink().storedViewportReading());
    QStringList differing;
// Each row of an included table expands to one block. The braces give every block its own scope,
// so `expected` can be declared again for the next row, and #name turns the accessor's name into
// the text that is reported. `kind` and `Name` are parameters only because the rows pass them.
// This first definition reads the coordinator's own accessors.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!constructorFills.contains(QStringLiteral(#name))                                                    \
            && !matchesInitial<Type>(coordinator->name(), expected))                                             \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
// The macro is defined anew for each owner because the accessor path is part of its body, and the
// #undef before it is needed since a macro may not be redefined with a different body. The gate
// has no exempted names: opening an active space must leave all its rows at their table values.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->editGate().name(), expected))                                     \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/core/edit_gate_fields.h"
#undef ZELVO_FIELD
// Type is given to matchesInitial explicitly, so both arguments are taken as the declared type.
// Left to deduction, an accessor returning a type that differs from the row's would not compile.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->history().name(), expected))                                      \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
// The exemption by name is needed here for snapshotStamp, which opening has already filled.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!constructorFills.contains(QStringLiteral(#name))                                                    \
            && !matchesInitial<Type>(coordinator->publisher().name(), expected))                                 \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD
// Nothing is exempt in the selection: opening a space must not select anything by itself.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->selection().name(), expected))                                    \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
// The exemption here is for storedViewportReading. The other rows are compared as usual: a row
// named canvasScale, for example, reads viewLink().canvasScale() and compares it with that row's
// initial value.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!constructorFills.contains(QStringLiteral(#name))                                                    \
            && !matchesInitial<Type>(coordinator->viewLink().name(), expected))                                  \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
// No name is exempt, so a watching field that opening sets before this point would be listed as
// differing.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->watching().name(), expected))                                     \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->related().name(), expected))                                      \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
// A field added to this table is covered without touching the test, provided the controller has an
// accessor of the same name; without one the expansion does not compile.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->viewRequests().name(), expected))                                 \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/view_requests/view_requests_fields.h"
#undef ZELVO_FIELD
// The table of canvas editing is read through groupEditing(), so its rows need their accessors on
// that object and not on the coordinator.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->groupEditing().name(), expected))                                      \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->docks().name(), expected))                                        \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/docks/docks_fields.h"
#undef ZELVO_FIELD
// The same list collects the names from every table, so two owners with a field of the same name
// would be reported alike, without the owner.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                               \
    {                                                                                                            \
        const Type expected = initial;                                                                           \
        if (!matchesInitial<Type>(coordinator->renaming().name(), expected))                                     \
            differing.append(QStringLiteral(#name));                                                            \
    }
#include "kit/coordinator/renaming/renaming_fields.h"
#undef ZELVO_FIELD
    // The names are gathered first and asserted once, so a single failure lists all the fields
    // that differ and not just the first.
    EXPECT_TRUE(differing.isEmpty()) << differing.join(", ").toStdString();
}

// The initial values that differ from an empty value, as the state tables give them.
TEST_F(FieldsTest, NotableInitialValues)
{
    const auto coordinator = open();
    // The values are written out as literals on purpose. The test above takes what it expects from
    // the table itself, so a row changed by mistake would still pass there, but fails here.
    EXPECT_EQ(coordinator->viewLink().canvasScale(), 1.0);
    EXPECT_TRUE(coordinator->docks().inspectorOpen());
    // The start value is negative, so it differs from zero and from every positive generation.
    EXPECT_EQ(coordinator->watching().dismissedNewFileToastGeneration(), -1);
    EXPECT_EQ(coordinator->watching().backfillScanEntryCap(), 10000);
    EXPECT_EQ(coordinator->watching().activeAsyncIngestThreshold(), 200);
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::None);
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Files);
    EXPECT_EQ(coordinator->docks().appDockPresentation(), AppDockPresentation::empty());
    // The cast asks only whether each of the two is set, not what it does when called.
    EXPECT_TRUE(bool(coordinator->createEmptyFileExclusively()));
    EXPECT_TRUE(bool(coordinator->volumeUUIDForPath()));
    // Opening a space attaches no canvas view, so code that reaches the view through the link has
    // to cope with there being none.
    EXPECT_FALSE(coordinator->viewLink().canvasView());
    EXPECT_FALSE(coordinator->editGate().isArchived());
}

// Whether a field is observed belongs to its row, not to its owner: in the publisher `snapshot` is
// observed while `snapshotStamp` is plain. The queries are static, so no coordinator has to be
// opened. Each owner has its own Field enum, and the unqualified Field here is the coordinator's.
TEST_F(FieldsTest, ObservedAndPlainKindsFollowTheTable)
{
    EXPECT_TRUE(SnapshotPublisher::isObserved(SnapshotPublisher::Field::snapshot));
    EXPECT_TRUE(Selection::isObserved(Selection::Field::selectedGroupId));
    EXPECT_TRUE(GroupEditing::isObserved(GroupEditing::Field::pendingGroupDissolve));
    EXPECT_FALSE(SnapshotPublisher::isObserved(SnapshotPublisher::Field::snapshotStamp));
    EXPECT_FALSE(WatchAndIngest::isObserved(WatchAndIngest::Field::backfillScanEntryCap));
    EXPECT_FALSE(SessionCoordinator::isObserved(Field::onContentMutation));
    // The name is the identifier exactly as it stands in the code, with no owner in front, so it
    // is unique only within one owner.
    EXPECT_EQ(GroupEditing::fieldName(GroupEditing::Field::pendingGroupDissolve), "pendingGroupDissolve");
    EXPECT_TRUE(EditGate::isObserved(EditGate::Field::isArchived));
    EXPECT_TRUE(EditGate::isObserved(EditGate::Field::isIngestPlacementInFlight));
    EXPECT_EQ(EditGate::fieldName(EditGate::Field::isIngestPlacementInFlight), "isIngestPlacementInFlight");
    EXPECT_EQ(SnapshotPublisher::fieldName(SnapshotPublisher::Field::fileInfoRevision), "fileInfoRevision");
}

// The gate's facts are written only through its named operations; each notifies once per change, on the gate's
// signal, and the coordinator's coalesced `changed` follows them.
TEST_F(FieldsTest, EditGateFactsNotifyOnTheGateAndTheCoordinator)
{
    const auto coordinator = open();
    // Lets anything that opening has queued go out before the spies are attached. Otherwise a
    // `changed` left over from opening could be counted as an answer to the writes below.
    processEvents();
    EditGate &gate = coordinator->editGate();
    QSignalSpy gateSpy(&gate, &EditGate::fieldChanged);
    QSignalSpy ownSpy(coordinator.get(), &SessionCoordinator::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    // Both calls ask for the state the gate already has: the space is active and no placement has
    // begun. Ending a placement that never began is therefore silent.
    gate.markActive();
    gate.endIngestPlacement();
    EXPECT_EQ(gateSpy.count(), 0);
    // The fact is a flag and not a counter, so the second begin changes nothing. Of the three
    // calls, only the first begin and the archiving count, which gives two signals.
    gate.beginIngestPlacement();
    gate.beginIngestPlacement();
    gate.markArchived();
    ASSERT_EQ(gateSpy.count(), 2);
    // A spy keeps each emission as a list of its arguments: the first index picks the emission,
    // the second its first argument, which must be unpacked from a QVariant to the owner's own
    // Field enum.
    EXPECT_EQ(gateSpy.at(0).at(0).value<EditGate::Field>(), EditGate::Field::isIngestPlacementInFlight);
    EXPECT_EQ(gateSpy.at(1).at(0).value<EditGate::Field>(), EditGate::Field::isArchived);
    // The gate's changes are not repeated on the coordinator's `fieldChanged`. A listener that
    // needs to know which field of the gate changed has to connect to the gate.
    EXPECT_EQ(ownSpy.count(), 0);
    EXPECT_EQ(changedSpy.count(), 0);
    // `changed` waits for the event loop: it was still at zero after both changes, and this turn
    // brings one emission for the two.
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// One row of the test below. The two writers hide the type of the field, so fields of different
// types can share a loop.
struct NotifyCase
{
    const char *name;
    Field field;
    // Must write the value that a freshly opened coordinator already holds, because the test runs
    // it first.
    std::function<void(SessionCoordinator &)> writeEqual;
    // Must write a value that differs from the initial one, and the same value on each call,
    // because the test runs it twice and expects the second run to count as unchanged.
    std::function<void(SessionCoordinator &)> writeOther;
    /// Types without equality notify on every write.
    bool equalNotifies = false;
};

// Observed fields notify once when the value changes and not at all when it is written unchanged; fields whose
// type has no equality notify on every write; plain fields never notify.
TEST_F(FieldsTest, ObservedSettersNotifyOnlyOnChange)
{
    // Both fields start as nullopt. For the message, an optional that holds a string differs from
    // an empty one whatever the string is. ReportedError has no equality, so the hint's row sets
    // the last member to true and expects a signal even when nullopt is written over nullopt.
    const std::vector<NotifyCase> cases = {
        {"lastCommandMessage", Field::lastCommandMessage,
         [](auto &c) { CoordinatorFields::setLastCommandMessage(c, std::nullopt); },
         [](auto &c) { CoordinatorFields::setLastCommandMessage(c, QString()); }},
        {"canvasUndoHintReason", Field::canvasUndoHintReason,
         [](auto &c) { CoordinatorFields::setCanvasUndoHintReason(c, std::nullopt); },
         [](auto &c) { CoordinatorFields::setCanvasUndoHintReason(c, ReportedError{}); }, true},
    };
    for (const NotifyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own coordinator, so the equal write meets the initial value and not
        // something left by the case before.
        const auto coordinator = open();
        QSignalSpy spy(coordinator.get(), &SessionCoordinator::fieldChanged);
        c.writeEqual(*coordinator);
        EXPECT_EQ(spy.count(), c.equalNotifies ? 1 : 0);
        spy.clear();
        // Runs after the spy is cleared, so the count of one belongs to this write alone and the
        // first entry names its field.
        c.writeOther(*coordinator);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).value<Field>(), c.field);
        spy.clear();
        // Repeats the write when the field already holds its value. The three counts are 0, 1, 0
        // for the message and 1, 1, 1 for the hint.
        c.writeOther(*coordinator);
        EXPECT_EQ(spy.count(), c.equalNotifies ? 1 : 0);
    }
}

// The audit's rows of the applied plans' notices notify on its own signal: once for a change, never for an equal
// write; the coordinator's coalesced `changed` follows.
TEST_F(FieldsTest, AuditNoticeSettersNotifyOnlyOnChange)
{
    const auto coordinator = open();
    processEvents();
    Audit &audit = coordinator->audit();
    QSignalSpy spy(&audit, &Audit::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    // The outcome starts as nullopt, so this write is an equal one and must stay silent.
    AuditTesting::setLastFileMoveOutcome(audit, std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    // From nullopt to an outcome is a change whatever its members are, so one signal is due at
    // once, before the event loop runs.
    AuditTesting::setLastFileMoveOutcome(audit, FileMoveOutcome{"P", 1, FileMoveOutcome::Operation::Trash, 0});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Audit::Field>(), Audit::Field::lastFileMoveOutcome);
    spy.clear();
    // A second object is built with the same members, so the silence shows that outcomes are
    // compared by value and not by identity.
    AuditTesting::setLastFileMoveOutcome(audit, FileMoveOutcome{"P", 1, FileMoveOutcome::Operation::Trash, 0});
    EXPECT_EQ(spy.count(), 0);
    processEvents();
    // Four steps have passed, but only one of the writes changed anything, and it alone leads to
    // an announcement on the coordinator.
    EXPECT_EQ(changedSpy.count(), 1);
}

// The view requests' rows notify on their own signal, as the coordinator's do: once for a change, never for an
// equal write; the coordinator's coalesced `changed` follows.
TEST_F(FieldsTest, ViewRequestsNotifyOnlyOnChange)
{
    const auto coordinator = open();
    // Clears the queue before the spies exist, so the `changed` counted at the end can only come
    // from the preview.
    processEvents();
    ViewRequests &requests = coordinator->viewRequests();
    QSignalSpy spy(&requests, &ViewRequests::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    ViewRequestsTesting::setPreviewURL(requests, std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    // The URL is only held as a value here; the test does not depend on a file being at that path.
    ViewRequestsTesting::setPreviewURL(requests, QUrl::fromLocalFile("/a"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<ViewRequests::Field>(), ViewRequests::Field::previewURL);
    spy.clear();
    // The URL is built again from the same path and compares equal to the one held, so asking for
    // the same preview twice does not wake listeners a second time.
    ViewRequestsTesting::setPreviewURL(requests, QUrl::fromLocalFile("/a"));
    EXPECT_EQ(spy.count(), 0);
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// The file transfers' rows notify on their own signal, once for a change, never for an equal write; the
// coordinator's coalesced `changed` follows.
TEST_F(FieldsTest, FileTransfersNotifyOnlyOnChange)
{
    const auto coordinator = open();
    processEvents();
    FileTransfers &transfers = coordinator->transfers();
    QSignalSpy spy(&transfers, &FileTransfers::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    // Zero is the count a new coordinator starts with, so this is a write without a change.
    FileTransfersTesting::setPendingTrashOtherSpaceCardCount(transfers, 0);
    EXPECT_EQ(spy.count(), 0);
    // A jump from 0 to 2 is one change and one signal: notifications count writes that differ, not
    // the units between the values.
    FileTransfersTesting::setPendingTrashOtherSpaceCardCount(transfers, 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<FileTransfers::Field>(), FileTransfers::Field::pendingTrashOtherSpaceCardCount);
    spy.clear();
    FileTransfersTesting::setPendingTrashOtherSpaceCardCount(transfers, 2);
    EXPECT_EQ(spy.count(), 0);
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// Canvas editing's observed fields notify on its own signal, once per change.
TEST_F(FieldsTest, EditingSettersNotifyOnlyOnChange)
{
    // Like NotifyCase but for an owner with its own enum. It has no member for types without
    // equality, because both fields used here can be compared.
    struct EditingCase
    {
        const char *name;
        GroupEditing::Field field;
        std::function<void(GroupEditing &)> writeEqual;
        std::function<void(GroupEditing &)> writeOther;
    };
    // Both fields start as nullopt. The writer for the edit builds a new GroupEdit each time, so
    // its second run passes only if two renames of the same group compare equal.
    const std::vector<EditingCase> cases = {
        {"pendingGroupDissolve", GroupEditing::Field::pendingGroupDissolve,
         [](auto &c) { GroupEditingTesting::setPendingGroupDissolve(c, std::nullopt); },
         [](auto &c) { GroupEditingTesting::setPendingGroupDissolve(c, QString("x")); }},
        {"pendingGroupEdit", GroupEditing::Field::pendingGroupEdit,
         [](auto &c) { GroupEditingTesting::setPendingGroupEdit(c, std::nullopt); },
         [](auto &c) { GroupEditingTesting::setPendingGroupEdit(c, GroupEdit::rename("G")); }},
    };
    for (const EditingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new coordinator for each case keeps a pending dissolve from the first case out of the
        // second.
        const auto coordinator = open();
        // The spy listens to the editing object itself, which belongs to the coordinator, so the
        // coordinator must live as long as the spy is used.
        QSignalSpy spy(&coordinator->groupEditing(), &GroupEditing::fieldChanged);
        c.writeEqual(coordinator->groupEditing());
        EXPECT_EQ(spy.count(), 0);
        spy.clear();
        c.writeOther(coordinator->groupEditing());
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).value<GroupEditing::Field>(), c.field);
        spy.clear();
        // Writing the pending value again must be silent, or a view following the field would
        // react twice to one request.
        c.writeOther(coordinator->groupEditing());
        EXPECT_EQ(spy.count(), 0);
    }
}

// The snapshot has no equality: every write notifies, once, on the publisher's signal.
TEST_F(FieldsTest, EverySnapshotWriteNotifies)
{
    const auto coordinator = open();
    SnapshotPublisher &publisher = coordinator->publisher();
    QSignalSpy spy(&publisher, &SnapshotPublisher::fieldChanged);
    // The snapshot of the opened space is as empty as this one, and the signal comes all the same.
    // A listener may not take this signal as proof that the contents differ.
    SnapshotPublisherTesting::setSnapshot(publisher, CanvasSnapshot{});
    EXPECT_EQ(spy.count(), 1);
    spy.clear();
    SnapshotPublisherTesting::setSnapshot(publisher, CanvasSnapshot{});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<SnapshotPublisher::Field>(), SnapshotPublisher::Field::snapshot);
    spy.clear();
    // A third identical write, to show that the signal does not stop once the same snapshot has
    // been written twice.
    SnapshotPublisherTesting::setSnapshot(publisher, CanvasSnapshot{});
    EXPECT_EQ(spy.count(), 1);
}

// The revisions move on only through the publisher's named operations; each notifies on the publisher's signal, and
// the coordinator's coalesced `changed` follows them.
TEST_F(FieldsTest, PublisherRevisionsNotifyOnThePublisherAndTheCoordinator)
{
    const auto coordinator = open();
    processEvents();
    SnapshotPublisher &publisher = coordinator->publisher();
    QSignalSpy publisherSpy(&publisher, &SnapshotPublisher::fieldChanged);
    QSignalSpy ownSpy(coordinator.get(), &SessionCoordinator::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    // A bump leaves the value different from before, so it cannot be an equal write and each one
    // notifies.
    publisher.bumpFileInfoRevision();
    coordinator->publisher().bumpSpaceMetaRevision();
    ASSERT_EQ(publisherSpy.count(), 2);
    EXPECT_EQ(publisherSpy.at(0).at(0).value<SnapshotPublisher::Field>(), SnapshotPublisher::Field::fileInfoRevision);
    EXPECT_EQ(publisherSpy.at(1).at(0).value<SnapshotPublisher::Field>(), SnapshotPublisher::Field::spaceMetaRevision);
    // Both revisions read 1 after a single bump, so opening the space must leave them at 0. Each
    // counter moves by itself: bumping one does not carry the other along.
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), 1);
    EXPECT_EQ(coordinator->publisher().spaceMetaRevision(), 1);
    EXPECT_EQ(ownSpy.count(), 0);
    // Both bumps are already visible in the accessors, while the coordinator's announcement is
    // still to come. Code that waits for `changed` therefore lags behind the values.
    EXPECT_EQ(changedSpy.count(), 0);
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// The watching controller's observed fields notify on its own signal, once per change, and the coordinator's
// coalesced `changed` follows them.
TEST_F(FieldsTest, WatchingFieldsNotifyOnTheControllerAndTheCoordinator)
{
    const auto coordinator = open();
    processEvents();
    WatchAndIngest &watching = coordinator->watching();
    QSignalSpy spy(&watching, &WatchAndIngest::fieldChanged);
    QSignalSpy ownSpy(coordinator.get(), &SessionCoordinator::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    WatchAndIngestTesting::setIngestProgress(watching, std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    WatchAndIngestTesting::setIngestProgress(watching, IngestProgress{1, 2, IngestProgress::Phase::Placing, {}});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<WatchAndIngest::Field>(), WatchAndIngest::Field::ingestProgress);
    spy.clear();
    // The progress is built again with equal members, so reporting the same step twice does not
    // notify twice.
    WatchAndIngestTesting::setIngestProgress(watching, IngestProgress{1, 2, IngestProgress::Phase::Placing, {}});
    EXPECT_EQ(spy.count(), 0);
    // Checked on the coordinator as well, because a controller's field must not appear there as
    // one of its own.
    EXPECT_EQ(ownSpy.count(), 0);
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// The selection's observed fields notify on the selection's own signal, as the coordinator's fields do on its, and
// the coordinator's coalesced `changed` (which the views follow) comes with them.
TEST_F(FieldsTest, SelectionFieldsNotifyOnlyOnChange)
{
    const auto coordinator = open();
    processEvents();
    Selection &selection = coordinator->selection();
    QSignalSpy spy(&selection, &Selection::fieldChanged);
    QSignalSpy changedSpy(coordinator.get(), &SessionCoordinator::changed);
    // Nothing is selected in a new coordinator, so selecting no cards is an equal write.
    selection.selectCards({});
    EXPECT_EQ(spy.count(), 0);
    selection.selectCards({"A"});
    // Exactly one signal, so selecting a card when nothing else is selected changes no other
    // observed field of the selection.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Selection::Field>(), Selection::Field::selectedCardIds);
    spy.clear();
    selection.selectCards({"A"});
    EXPECT_EQ(spy.count(), 0);
    processEvents();
    EXPECT_EQ(changedSpy.count(), 1);
}

// Each write passes a value to a different owner, with a spy on each one. The counts are read
// without running the event loop, which is enough because `fieldChanged` is emitted within the
// write.
TEST_F(FieldsTest, PlainFieldsNeverNotify)
{
    const auto coordinator = open();
    QSignalSpy spy(coordinator.get(), &SessionCoordinator::fieldChanged);
    QSignalSpy watchingSpy(&coordinator->watching(), &WatchAndIngest::fieldChanged);
    QSignalSpy relatedSpy(&coordinator->related(), &RelatedFiles::fieldChanged);
    // The cap really changes, from 10000 to 5, so the silence comes from the field being plain and
    // not from an equal write.
    WatchAndIngestTesting::setBackfillScanEntryCap(coordinator->watching(), 5);
    FieldTableAccess<RelatedFiles>::setRelationScanPending(coordinator->related(), true);
    CoordinatorFields::setOnContentMutation(*coordinator, [] {});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(watchingSpy.count(), 0);
    EXPECT_EQ(relatedSpy.count(), 0);
}

// Writes to three different owners within one turn are announced together. This spares a view that
// follows `changed` from refreshing three times, but it also means the view can't tell from the
// signal how many fields moved.
TEST_F(FieldsTest, ChangedIsCoalescedPerEventLoopTurn)
{
    const auto coordinator = open();
    processEvents();
    QSignalSpy spy(coordinator.get(), &SessionCoordinator::changed);
    // Every one of these writes is a real change: the generation goes from -1 to 1, the dissolve
    // from nullopt to a value and the scale from 1 to 2.
    WatchAndIngestTesting::setDismissedNewFileToastGeneration(coordinator->watching(), 1);
    GroupEditingTesting::setPendingGroupDissolve(coordinator->groupEditing(), QString("q"));
    ViewLinkTesting::setCanvasScale(coordinator->viewLink(), 2);
    EXPECT_EQ(spy.count(), 0);
    processEvents();
    EXPECT_EQ(spy.count(), 1);
    // Unchanged: no new turn is announced.
    WatchAndIngestTesting::setDismissedNewFileToastGeneration(coordinator->watching(), 1);
    // The count stays at the one from before, since an equal write does not even schedule an
    // announcement.
    processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// Selecting a group has to clear the spatial selection even when that group is already the
// selected one; an early return for an unchanged group would leave A and B selected.
TEST_F(FieldsTest, SelectingAGroupAlwaysEndsTheSpatialSelection)
{
    const auto coordinator = open();
    Selection &selection = coordinator->selection();
    selection.selectGroup(QString("G"));
    // Leaves G as the selected group. The single signal counted below shows it: had G been dropped
    // here, selecting it again would notify for that field too.
    selection.selectSpatialGroups({"A", "B"});
    QSignalSpy spy(&selection, &Selection::fieldChanged);
    selection.selectGroup(QString("G"));
    EXPECT_TRUE(coordinator->selection().spatialSelectionGroupIds().isEmpty());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Selection::Field>(), Selection::Field::spatialSelectionGroupIds);
}

// The right dock keeps its value while the audit session runs and falls back to None when the
// session ends. A dock opened before the session is therefore not brought back afterwards.
TEST_F(FieldsTest, AuditSessionClosesARightDockOpenedBeforeIt)
{
    const auto coordinator = open();
    ViewRequestsTesting::setRightDock(coordinator->viewRequests(), RightDock::Outline);
    AuditTesting::setAuditSessionActive(coordinator->audit(), true);
    EXPECT_TRUE(coordinator->audit().isAuditDocked());
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::Outline);
    // Starting a session that is already active must not count as an ending, so the dock still
    // reads Outline.
    AuditTesting::setAuditSessionActive(coordinator->audit(), true);
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::Outline);
    AuditTesting::setAuditSessionActive(coordinator->audit(), false);
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::None);
}

// The requested cursor is where history will stand once the queued steps are done. With no queue
// it is the landed cursor, 3; with 5 and then 1 queued it is 1, although the landed cursor has not
// moved.
TEST_F(FieldsTest, RequestedHistoryCursorFollowsTheQueue)
{
    const auto coordinator = open();
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 3);
    EXPECT_EQ(coordinator->history().requestedHistoryCursor(), 3);
    CanvasHistoryTesting::setPendingHistoryTargets(coordinator->history(), {5, 1});
    EXPECT_EQ(coordinator->history().requestedHistoryCursor(), 1);
}

// Without a function to ask, the answer is a null rectangle and not an error, so callers test
// isNull() before using it. Once one is set, the point is handed on: (5, 5) becomes the origin of
// the 10 by 10 rectangle returned.
TEST_F(FieldsTest, ShelfDropZoneIsNullWithoutAShelf)
{
    const auto coordinator = open();
    EXPECT_TRUE(coordinator->viewRequests().shelfDropZone(QPointF(5, 5)).isNull());
    ViewRequestsTesting::setShelfDropZoneAtScreenPoint(coordinator->viewRequests(), [](QPointF p) { return QRectF(p, QSizeF(10, 10)); });
    EXPECT_EQ(coordinator->viewRequests().shelfDropZone(QPointF(5, 5)), QRectF(5, 5, 10, 10));
}

} // namespace
} // namespace zelvo::test
