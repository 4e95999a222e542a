/*
 * Works out what the audit dock, the selection move dialog and the history dock show: rows,
 * titles, notes, button texts and the recovery actions on offer. The functions touch no widget and
 * keep no state; they derive their answers from the records, drafts and summaries passed in, apart
 * from a few that look up the home folder or the current language themselves. On the plan page a
 * snapshot becomes rows, and those rows then yield the note and the buttons; on the preflight page
 * a draft becomes sorted row models. Where several conditions hold at once, the order of the tests
 * decides, so it is part of the behaviour.
 */
#include "app/audit/audit_view_rules.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace zelvo {
namespace {

// Both libraries hold text as UTF-16, so the code units are copied as they are and nothing is
// converted.
icu::UnicodeString rulesToIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Copies the units as well, so the result may outlive the ICU string.
QString rulesFromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The words become part of the thumbnail key, so no two statuses may share one: otherwise a file
// that turned from missing to ok would keep its key and its placeholder.
QString statusName(FileRefRecord::Status status)
{
    switch (status) {
    case FileRefRecord::Status::Ok:
        return QStringLiteral("ok");
    case FileRefRecord::Status::Relocated:
        return QStringLiteral("relocated");
    case FileRefRecord::Status::Missing:
        return QStringLiteral("missing");
    case FileRefRecord::Status::Excluded:
        return QStringLiteral("excluded");
    case FileRefRecord::Status::Trashed:
        return QStringLiteral("trashed");
    }
    // The switch has no default, so a compiler can warn about a status added without a word here;
    // this line answers for values outside the enum.
    return QString();
}

// The result points into the caller's list and holds only while that list lives unchanged. Null
// means that no group has the id.
const GroupRecord *findGroup(const QList<GroupRecord> &groups, const QString &id)
{
    for (const GroupRecord &group : groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

} // namespace

// The selected file's detail -----------------------------------------------------------------------------------

std::optional<QString> AuditSelectedDetailPresentation::sizeDisplay(std::optional<qint64> bytes, const QLocale &locale)
{
    // An unknown size gives no text at all, unlike a known size of zero, which has its own wording
    // below.
    if (!bytes)
        return std::nullopt;
    // The current context supplies everything but the locale, which is the caller's, so wording
    // and number format follow the same argument.
    AuditViewsLocalization::Context context = AuditViewsLocalization::Context::current();
    context.locale = locale;
    if (*bytes == 0)
        return AuditViewsLocalization::text(AuditViewsLocalization::Key::SizeZero, context);
    // A size of 999 is shown as a count of bytes, while 1500 goes on to the last line and reads
    // 1.5 kB in an English locale.
    if (*bytes > 0 && *bytes < 1000)
        return AuditViewsLocalization::format(AuditViewsLocalization::Key::SizeBytes, {*bytes}, context);
    // Decimal multiples, as file sizes are shown on the desktop.
    return locale.formattedDataSize(*bytes, 1, QLocale::DataSizeSIFormat);
}

std::optional<QString> AuditSelectedDetailPresentation::modifiedDisplay(std::optional<qint64> mtimeNs,
                                                                        const QLocale &locale,
                                                                        const QTimeZone &timeZone)
{
    // The result is a date without a time of day, in the locale's medium style, on the calendar
    // day that the given time zone had at that moment.
    if (!mtimeNs)
        return std::nullopt;
    const double seconds = double(*mtimeNs) / 1'000'000'000.0;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium,
                                                                                    icuLocale));
    // ICU returns null when it cannot build a formatter for the locale; Qt's short date, taken in
    // the same time zone, then stands in.
    if (!formatter)
        return QLocale(locale).toString(QDateTime::fromSecsSinceEpoch(qint64(seconds), timeZone).date(),
                                        QLocale::ShortFormat);
    // For an id it does not know, ICU returns a zone that behaves like GMT rather than null, so
    // the zone can be used without a check.
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(rulesToIcu(QString::fromUtf8(timeZone.id()))));
    status = U_ZERO_ERROR;
    // Years are counted in the Gregorian way whatever the locale prefers: under a Thai locale 2024
    // stays 2024 instead of becoming 2567. The calendar takes ownership of the zone it is given,
    // hence the clone.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone->clone(), icuLocale, status);
    // The formatter takes over the calendar on success alone; after a failure the unique pointer
    // deletes it and the formatter keeps its own.
    if (U_SUCCESS(status))
        formatter->adoptCalendar(calendar.release());
    // A DateFormat keeps its zone inside its calendar, so the zone is set after the calendar has
    // been exchanged; set earlier, it would go with the old one.
    formatter->setTimeZone(*zone);
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970: 1700000000000000000 nanoseconds are 1700000000 seconds
    // above and 1700000000000 milliseconds here.
    formatter->format(seconds * 1000.0, text);
    return rulesFromIcu(text);
}

// A kept group is named alone, since its files go nowhere; the other two kinds add the folder,
// which selectedDestination has already cut down to its last component.
QString AuditSelectedDetailPresentation::destinationText(const Destination &destination,
                                                         const AuditDockLocalization::Context &context)
{
    using Key = AuditDockLocalization::Key;
    switch (destination.kind) {
    case Destination::Kind::Keep:
        return AuditDockLocalization::format(Key::DetailDestinationKeep, {destination.groupName}, context);
    case Destination::Kind::ExplicitDest:
        return AuditDockLocalization::format(Key::DetailDestinationArrow, {destination.groupName, destination.dest},
                                             context);
    case Destination::Kind::DefaultDest:
        return AuditDockLocalization::format(Key::DetailDestinationDefault,
                                             {destination.groupName, destination.dest}, context);
    }
    return QString();
}

// Joins what decides whether a loaded image still fits: the file, its path, its status, its
// modification time and the scale. A file edited in place gets a new time and so a new key.
QString AuditSelectedDetailPresentation::thumbnailTaskID(const FileRefRecord &ref, qreal displayScale)
{
    // An unknown time is written as -1, and 17 significant digits write a double without loss, so
    // two scales that differ at all give different keys.
    return QStringList{ref.id, ref.currentPath, statusName(ref.status),
                       QString::number(ref.mtime.value_or(-1)), QString::number(displayScale, 'g', 17)}
        .join(QLatin1Char('|'));
}

// The plan page ---------------------------------------------------------------------------------------------------

QList<AuditDockPresentation::PlanRow> AuditDockPresentation::planRows(const CanvasSnapshot &snapshot,
                                                                     const QHash<QString, QString> &defaults)
{
    // The sections decide which groups appear and in what order: containers with their leaves
    // first, then the leaves that stand in no container.
    const GroupHierarchy::OverviewSections sections = GroupHierarchy::overviewSections(snapshot.groups, snapshot.cards);
    // Looks up without inserting, and keeps a group with no entry apart from one whose entry is an
    // empty text.
    auto defaultOf = [&](const QString &id) -> std::optional<QString> {
        const auto it = defaults.constFind(id);
        return it == defaults.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    // Each group's own cards, counted in one pass over the cards.
    QHash<QString, int> directCounts;
    for (const CardRecord &card : snapshot.cards) {
        // A card outside every group adds to no count and so appears in no row.
        if (card.groupId)
            ++directCounts[*card.groupId];
    }
    QList<PlanRow> rows;
    for (const GroupHierarchy::OverviewSections::Container &container : sections.containers) {
        // A container missing from the counts gives 0 and gets no row of its own, though its
        // leaves are still listed.
        const int direct = directCounts.value(container.group.id);
        const bool ownRow = direct > 0;
        if (ownRow) {
            rows.append(PlanRow{container.group.id, container.group.name, direct, container.group.suggestedDest,
                                defaultOf(container.group.id), container.group.action, false, true});
        }
        for (const GroupHierarchy::OverviewSections::LeafChip &leaf : container.leaves) {
            // With no row for the container above it, a leaf has to carry the container's name:
            // when Work holds no cards itself, its leaf Invoices reads "Work · Invoices"; when
            // Work has a row, the leaf reads "Invoices".
            const QString name = ownRow ? leaf.group.name
                                        : container.group.name + QStringLiteral(" · ") + leaf.group.name;
            rows.append(PlanRow{leaf.group.id, name, leaf.count, leaf.group.suggestedDest, defaultOf(leaf.group.id),
                                leaf.group.action, ownRow, false});
        }
    }
    for (const GroupHierarchy::OverviewSections::LeafChip &leaf : sections.looseLeaves) {
        rows.append(PlanRow{leaf.group.id, leaf.group.name, leaf.count, leaf.group.suggestedDest,
                            defaultOf(leaf.group.id), leaf.group.action, false, false});
    }
    return rows;
}

// Looks only at groups set to move that have no folder of their own. A single one without even a
// default outweighs any number that have one, so one row with a default and one without give
// GroupsNeedDestination.
std::optional<AuditDockPresentation::Key> AuditDockPresentation::planNote(const QList<PlanRow> &rows)
{
    bool anyWithoutDefault = false;
    bool anyWithDefault = false;
    for (const PlanRow &row : rows) {
        if (row.action != GroupRecord::Action::Move || row.hasDestination())
            continue;
        if (row.defaultDest)
            anyWithDefault = true;
        else
            anyWithoutDefault = true;
    }
    if (anyWithoutDefault)
        return Key::GroupsNeedDestination;
    if (anyWithDefault)
        return Key::GroupsUseDefaultDestination;
    return std::nullopt;
}

AuditDockPresentation::Key AuditDockPresentation::headerTitle(const HeaderState &state)
{
    switch (state.page) {
    case AuditPage::Result:
        return state.lastAuditWasDirectoryMove ? Key::HeaderMoveResult : Key::HeaderOrganizeResult;
    case AuditPage::Preflight:
        return state.isDirectMoveReview ? Key::HeaderDirectoryMoveReview : Key::HeaderPreflight;
    case AuditPage::Plan:
        break;
    }
    // Only the plan page gets this far. A running organize job keeps its own title until there is
    // a proposal; from then on the page is titled as the plan, even if the job still counts as
    // running.
    return state.organizing && !state.proposal ? Key::HeaderOrganizing : Key::HeaderPlan;
}

QString AuditDockPresentation::abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    // With the root as home folder nothing is shortened; otherwise the root itself would read as a
    // tilde.
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The slash belongs to the test: with the home folder /home/me, the path /home/me/x becomes
    // ~/x, while /home/media/x stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// Trailing slashes go first, because the file name after one is empty: /data/photos/ gives photos.
// The loop stops at one character, so the root survives it and comes back as a slash, as does an
// empty path.
QString AuditDockPresentation::lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? QStringLiteral("/") : name;
}

// The group's action is tested first, then its own folder, then the default, and the request to
// choose one comes last. Moving a test changes which button a row gets, since a kept group may
// still have a folder and a group with a folder may also have a default.
std::optional<AuditDockPresentation::DestinationButton>
AuditDockPresentation::destinationButton(const PlanRow &row, const AuditDockLocalization::Context &context)
{
    using Tone = DestinationButton::Tone;
    using Action = DestinationButton::Action;
    if (row.action == GroupRecord::Action::CleanupSuggest)
        return std::nullopt;
    // Here the button brings the move back instead of opening a folder dialog. A destination the
    // group still has is named in the help text, so one can see beforehand where its files would
    // go.
    if (row.action == GroupRecord::Action::Keep) {
        const QString help = row.hasDestination()
            ? AuditDockLocalization::format(Key::RestoreMoveTo, {abbreviatedPath(*row.dest)}, context)
            : AuditDockLocalization::text(Key::RestoreMove, context);
        return DestinationButton{AuditDockLocalization::text(Key::KeepInPlace, context), Tone::Secondary, help,
                                 Action::RestoreMove};
    }
    if (row.hasDestination()) {
        return DestinationButton{QStringLiteral("→ ") + lastComponent(*row.dest), Tone::Secondary,
                                 AuditDockLocalization::text(Key::ChangeDestination, context), Action::PickFolder};
    }
    if (row.defaultDest) {
        // The button has room for the folder's name alone; the help text carries the path,
        // shortened by the home folder.
        return DestinationButton{
            AuditDockLocalization::format(Key::DefaultDestination, {lastComponent(*row.defaultDest)}, context),
            Tone::Tertiary,
            AuditDockLocalization::format(Key::DefaultMoveTo, {abbreviatedPath(*row.defaultDest)}, context),
            Action::PickFolder};
    }
    // Reached when the group is to move and neither a folder nor a default is known, the one case
    // that gets the accent tone.
    return DestinationButton{AuditDockLocalization::text(Key::ChooseDestination, context), Tone::Accent,
                             AuditDockLocalization::text(Key::ChooseDestinationHelp, context), Action::PickFolder};
}

// Answers where the plan would take this one file. No value means that it would not be moved, or
// that there is no folder to name yet; a kept group does give a value, which says that the file
// stays.
std::optional<AuditSelectedDetailPresentation::Destination>
AuditDockPresentation::selectedDestination(const CardRecord &card, const FileRefRecord &ref,
                                           const QList<GroupRecord> &groups, const QHash<QString, QString> &defaults,
                                           const std::function<bool(const QString &)> &isInTrash)
{
    using Destination = AuditSelectedDetailPresentation::Destination;
    // The status is tested before the trash, so the predicate is asked only about files whose
    // status does not settle the matter. The predicate may be empty, and then the status decides
    // alone.
    if (ref.status == FileRefRecord::Status::Missing || ref.status == FileRefRecord::Status::Excluded
        || ref.status == FileRefRecord::Status::Trashed || (isInTrash && isInTrash(ref.currentPath)))
        return std::nullopt;
    if (!card.groupId)
        return std::nullopt;
    const GroupRecord *group = findGroup(groups, *card.groupId);
    // A card may name a group that is not in the list; it is then treated like a card without a
    // group.
    if (!group)
        return std::nullopt;
    switch (group->action) {
    case GroupRecord::Action::Keep:
        return Destination::keep(group->name);
    case GroupRecord::Action::CleanupSuggest:
        return std::nullopt;
    case GroupRecord::Action::Move:
        break;
    }
    // The group's own folder wins over the default. An empty text counts as no folder and falls
    // through to the default below.
    if (group->suggestedDest && !group->suggestedDest->isEmpty())
        return Destination::explicitDest(group->name, lastComponent(*group->suggestedDest));
    const auto fallback = defaults.constFind(group->id);
    if (fallback != defaults.constEnd())
        return Destination::defaultDest(group->name, lastComponent(*fallback));
    return std::nullopt;
}

int AuditDockPresentation::movableGroupCount(const CanvasSnapshot &snapshot, const QHash<QString, QString> &defaults)
{
    int count = 0;
    for (const GroupRecord &group : GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards)) {
        if (group.action == GroupRecord::Action::Move && defaults.contains(group.id))
            ++count;
    }
    return count;
}

// The footer and the result page --------------------------------------------------------------------------------

AuditDockPresentation::Footer AuditDockPresentation::footer(AuditPage page, bool organizeActive, bool hasDraft,
                                                           bool preflightLoading)
{
    switch (page) {
    case AuditPage::Plan:
        // While an organize run is active the plan page has no footer, so its buttons cannot be
        // used in the middle of the run.
        return organizeActive ? Footer::None : Footer::Plan;
    case AuditPage::Preflight:
        // The buttons need a draft to act on, and one still being loaded does not count, even if
        // an earlier draft is there.
        return hasDraft && !preflightLoading ? Footer::Preflight : Footer::None;
    case AuditPage::Result:
        return Footer::Result;
    }
    return Footer::None;
}

// When no group can move, the note gives the reason: a single kept group is enough for the wording
// about kept groups. Without one, and also with no groups at all, it asks for a destination.
AuditDockPresentation::Key AuditDockPresentation::planFooterNote(int movable, const QList<GroupRecord> &groups)
{
    if (movable != 0)
        return Key::ReviewBeforeMove;
    const bool anyKept = std::any_of(groups.cbegin(), groups.cend(), [](const GroupRecord &group) {
        return group.action == GroupRecord::Action::Keep;
    });
    return anyKept ? Key::KeptGroupsExcluded : Key::DestinationRequired;
}

// The part about new folders appears from one folder upwards, while the part about undoing is
// always there; one overwriting item among many is enough to change its wording.
QString AuditDockPresentation::overwriteNote(const PlanBuilder::Draft &draft,
                                             const AuditDockLocalization::Context &context)
{
    QStringList parts;
    if (const int directories = draft.willCreateDirectoryCount(); directories >= 1)
        parts << AuditDockLocalization::format(Key::CreateDestinationDirectories, {qint64(directories)}, context);
    const bool overwrites = std::any_of(draft.items.cbegin(), draft.items.cend(),
                                        [](const PlanBuilder::DraftItem &item) { return item.overwrite; });
    parts << AuditDockLocalization::text(overwrites ? Key::OverwriteUndoNote : Key::UndoNote, context);
    return parts.join(AuditDockLocalization::text(Key::NoteSeparator, context));
}

// Skipped items and those already at their destination are not looked at, so a draft made up of
// these alone has nothing to execute, just like an empty one.
bool AuditDockPresentation::draftHasExecutableItems(const PlanBuilder::Draft &draft)
{
    return std::any_of(draft.items.cbegin(), draft.items.cend(),
                       [](const PlanBuilder::DraftItem &item) { return !item.blocked(); });
}

AuditDockPresentation::ResultFooter AuditDockPresentation::resultFooter(const std::optional<ApplyResultSummary> &summary,
                                                                       qint64 rollbackFailedCount,
                                                                       qint64 undoFailedCount, bool canUndoAudit)
{
    using Left = ResultFooter::Left;
    // Files stuck on the way back come before everything else: with failed rollbacks, failed undos
    // and failed moves together, the rollback is the one offered.
    if (rollbackFailedCount >= 1)
        return {Left::RetryRollback, true};
    if (undoFailedCount >= 1)
        return {Left::RetryUndo, true};
    if (summary && summary->failed >= 1)
        return {Left::RollbackAndRetryFailed, false};
    // Reached when no failure is known, with or without a summary; whether there is an undo is
    // then the caller's word.
    return {canUndoAudit ? Left::Undo : Left::Nothing, false};
}

QString AuditDockPresentation::resultHint(const ApplyResultSummary &summary, qint64 rollbackFailedCount,
                                          qint64 undoFailedCount, const AuditDockLocalization::Context &context)
{
    // Failures of both ways back are shown as one sum: 2 failed rollbacks and 1 failed undo read
    // as 3. They also hide failed moves, in keeping with the order in resultFooter.
    const qint64 back = rollbackFailedCount + undoFailedCount;
    if (back >= 1)
        return AuditDockLocalization::format(Key::ResultBackFailures, {back}, context);
    if (summary.failed >= 1)
        return AuditDockLocalization::format(Key::ResultMoveFailures, {qint64(summary.failed)}, context);
    // Success means at least one file done and none failed; with both counts at zero the hint says
    // that nothing was executed.
    if (summary.done != 0)
        return AuditDockLocalization::text(Key::ResultSuccess, context);
    return AuditDockLocalization::text(Key::ResultNothingExecuted, context);
}

// The preflight page -----------------------------------------------------------------------------------------------

namespace {

/// The last component of a path, as `QFileInfo::fileName` has it (empty after a trailing slash), without the file
/// info: a page of thousands asks it of every row.
QStringView preflightFileName(const QString &path)
{
    // Without a slash the search gives -1 and the whole text is the name; in /a/b.txt the last
    // slash is at 2 and the name starts at 3. The view points into the path and must not outlive
    // it.
    return QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString AuditDockPresentation::PreflightRowModel::sourceName() const
{
    return preflightFileName(item.fromPath).toString();
}

QString AuditDockPresentation::PreflightRowModel::targetName() const
{
    return preflightFileName(item.toPath).toString();
}

bool AuditDockPresentation::PreflightRowModel::nameChanges() const
{
    // Asked of every row when a page of thousands is laid out: equal names need no copy and no normalizing.
    const QStringView source = preflightFileName(item.fromPath);
    const QStringView target = preflightFileName(item.toPath);
    if (source == target)
        return false;
    // Names that differ only in how a letter is composed, such as é as one character or as e
    // followed by an accent, count as the same name.
    return source.toString().normalized(QString::NormalizationForm_C)
        != target.toString().normalized(QString::NormalizationForm_C);
}

// Both ways of dealing with an occupied name count: replacing the file that is there, or taking
// another name to avoid it.
bool AuditDockPresentation::PreflightRowModel::isCollision() const
{
    return item.overwrite || item.has(PlanBuilder::Issue::Kind::RenamedToAvoidCollision);
}

QList<AuditDockPresentation::PreflightRowModel> AuditDockPresentation::preflightRows(const PlanBuilder::Draft &draft)
{
    QList<PreflightRowModel> rows;
    rows.reserve(qsizetype(draft.items.size() + draft.skippedItems.size() + draft.alreadyAtDestinationItems.size()));
    // The two flags tell the lists apart once they are mixed: neither is set for planned items,
    // the first for skipped ones, and both for items already at their destination.
    for (const PlanBuilder::DraftItem &item : draft.items)
        rows.append(PreflightRowModel{item, false, false});
    for (const PlanBuilder::DraftItem &item : draft.skippedItems)
        rows.append(PreflightRowModel{item, true, false});
    for (const PlanBuilder::DraftItem &item : draft.alreadyAtDestinationItems)
        rows.append(PreflightRowModel{item, true, true});
    // NFC forms compared by UTF-16 code unit order would misplace characters outside the basic plane; compare code
    // points. A path already composed is its own key, shared rather than copied.
    QList<QString> keys;
    keys.reserve(rows.size());
    // The keys are made once for each row, so that sorting thousands of rows does not normalize
    // the same path at every comparison.
    for (const PreflightRowModel &row : rows)
        keys.append(row.item.fromPath.normalized(QString::NormalizationForm_C));
    // Positions are sorted instead of rows, because keys and rows belong together by index; moving
    // the rows during the sort would leave a key beside the wrong row.
    QList<qsizetype> order(rows.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // A stable sort keeps rows with the same source path in the order in which the lists were
    // appended.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return codePointLess(keys[a], keys[b]); });
    QList<PreflightRowModel> sorted;
    sorted.reserve(rows.size());
    // The sorted positions hold each index once, so no row is moved from twice.
    for (qsizetype index : order)
        sorted.append(std::move(rows[index]));
    return sorted;
}

QString AuditDockPresentation::fileSetDisposition(const RelationPrecheck::FileSetNotice &notice,
                                                  const AuditDockLocalization::Context &context)
{
    // The cases are tested by rank: a split set is reported as such even if it also has followed
    // or retracted names, and followed names hide retracted ones. The last wording is for a set
    // with neither.
    if (notice.isSplit)
        return AuditDockLocalization::text(Key::FileSetSplit, context);
    if (const QStringList followed = notice.followedNames(); !followed.isEmpty())
        return AuditDockLocalization::format(Key::FileSetFollowing, {AuditDockLocalization::list(followed, context)},
                                             context);
    if (!notice.retractedNames.isEmpty())
        return AuditDockLocalization::format(Key::FileSetRetracted,
                                             {AuditDockLocalization::list(notice.retractedNames, context)}, context);
    return AuditDockLocalization::text(Key::FileSetPartiallySplit, context);
}

// The selection move dialog ---------------------------------------------------------------------------------------

SelectionMovePresentation::Key SelectionMovePresentation::title(bool hasResult, bool reviewing)
{
    // A result outranks the review, so the title stays on the result even if the review flag is
    // still set.
    if (hasResult)
        return Key::ResultTitle;
    return reviewing ? Key::ConfirmTitle : Key::MoveTitle;
}

QString SelectionMovePresentation::destinationName(const SelectionMove::Destination &destination,
                                                   const AuditViewsLocalization::Context &context)
{
    if (destination.name)
        return *destination.name;
    // Without a name the kind of the target decides: files get the wording for selected files, and
    // every other kind gets the one for unstaged.
    return AuditViewsLocalization::text(
        destination.id.kind == SelectionMove::Target::Kind::Files ? Key::SelectedFiles : Key::Unstaged, context);
}

// What is left after header, footer and a fixed 51: with 700 available, a header of 60 and a
// footer of 80, the body gets 509. In a very low window the result is 0, not a negative height.
qreal SelectionMovePresentation::bodyMaxHeight(qreal availableHeight, qreal headerHeight, qreal footerHeight)
{
    return std::max<qreal>(0, availableHeight - headerHeight - footerHeight - 50 - 1);
}

QString SelectionMovePresentation::scopeTitle(const SelectionMove &move, const AuditViewsLocalization::Context &context)
{
    if (move.selectedItemCount == 1 && !move.rootGroupIds.isEmpty()) {
        // The set holds one id here: the selection is that one group.
        const QString id = *move.rootGroupIds.cbegin();
        for (const GroupRecord &group : move.groups) {
            if (group.id == id)
                return group.name;
        }
    }
    // Also the answer for a single selected item that is no group, or whose group is not in the
    // list.
    return AuditViewsLocalization::format(Key::SelectedItems, {qint64(move.selectedItemCount)}, context);
}

// Walks from the file's card up through its groups and puts every name in front of those found so
// far. A card in the stage Draft of the flow Release, which lies in the group Work, gives "Work /
// Release / Draft". A file without a scoped card gives no value, while a card outside every group
// gives an empty text.
std::optional<QString> SelectionMovePresentation::fileContext(const SelectionMove &move, const QString &fileRefId,
                                                              const AuditViewsLocalization::Context &context)
{
    // Held in a local because the iterator found below points into it until the end of the walk.
    const std::vector<CardRecord> scoped = move.scopedCards();
    const auto card = std::find_if(scoped.cbegin(), scoped.cend(),
                                   [&](const CardRecord &c) { return c.fileRefId == fileRefId; });
    if (card == scoped.cend())
        return std::nullopt;
    QHash<QString, const GroupRecord *> byId;
    for (const GroupRecord &group : move.groups)
        byId.insert(group.id, &group);
    QStringList names;
    QSet<QString> visited;
    std::optional<QString> groupId = card->groupId;
    std::optional<QString> slot = card->slot;
    while (groupId) {
        // Parent links that form a circle would keep the loop going forever; a group seen before
        // ends it. A parent missing from the list ends it too, and the names found so far are
        // kept.
        if (visited.contains(*groupId))
            break;
        visited.insert(*groupId);
        const GroupRecord *group = byId.value(*groupId);
        if (!group)
            break;
        if (group->kind == GroupRecord::Kind::Flow) {
            // The unstaged wording stays when the member has no slot, when the flow has no stages,
            // or when the slot names a stage that is not among them.
            QString stageName = AuditViewsLocalization::text(Key::Unstaged, context);
            if (slot && group->blockConfig) {
                for (const BlockConfig::Stage &stage : group->blockConfig->stages) {
                    if (stage.id == *slot) {
                        stageName = stage.name;
                        break;
                    }
                }
            }
            // The stage goes in front before the group's name does, so that it ends up behind that
            // name in the finished path.
            names.prepend(stageName);
        }
        names.prepend(group->name);
        // From here on the slot is this group's own place in its parent, so if the parent is a
        // flow, the next round finds the stage the whole group stands in.
        slot = group->slot;
        groupId = group->parentId;
    }
    return names.join(QStringLiteral(" / "));
}

bool SelectionMovePresentation::isConflict(const PlanBuilder::DraftItem &item,
                                           const QHash<QString, PlanBuilder::ConflictPolicy> &policies)
{
    // A stored choice to skip is enough by itself, even for an item with neither mark. Any other
    // stored policy leaves the answer to the item's own overwrite flag or rename issue.
    const auto stored = policies.constFind(item.fileRefId);
    if (stored != policies.constEnd() && *stored == PlanBuilder::ConflictPolicy::Skip)
        return true;
    return item.overwrite || item.has(PlanBuilder::Issue::Kind::RenamedToAvoidCollision);
}

QList<FileRefRecord> SelectionMovePresentation::skippedRefs(const std::optional<SelectionMove> &move,
                                                            const std::optional<SelectionMove::Resolution> &pending,
                                                            const PlanBuilder::Draft &draft,
                                                            const QHash<QString, FileRefRecord> &refsById)
{
    // Two sets are joined: files for which no folder was chosen, and files the draft dropped. The
    // result follows the order of the scoped cards, not that of the sets.
    QSet<QString> left = pending ? pending->unboundRefIds : QSet<QString>();
    for (const QString &id : draft.droppedRefIds)
        left.insert(id);
    QList<FileRefRecord> refs;
    if (!move)
        return refs;
    for (const CardRecord &card : move->scopedCards()) {
        if (!left.contains(card.fileRefId))
            continue;
        // An id without a record is passed over, since there would be nothing to show for it.
        const auto ref = refsById.constFind(card.fileRefId);
        if (ref != refsById.constEnd())
            refs.append(*ref);
    }
    return refs;
}

// Uses the same test as draftHasExecutableItems, so a count of 0 and its answer false mean the
// same for one draft; no draft counts as 0.
int SelectionMovePresentation::executableCount(const std::optional<PlanBuilder::Draft> &draft)
{
    if (!draft)
        return 0;
    return int(std::count_if(draft->items.cbegin(), draft->items.cend(),
                             [](const PlanBuilder::DraftItem &item) { return !item.blocked(); }));
}

// An entry holds either a draft item or a file record, not both. The draft's three lists come
// first, and the files that never made it into the draft follow at the end.
QList<SelectionMovePresentation::ReviewEntry>
SelectionMovePresentation::reviewEntries(const PlanBuilder::Draft &draft, const QList<FileRefRecord> &skipped,
                                         const std::optional<SelectionMove::Resolution> &pending)
{
    QList<ReviewEntry> entries;
    for (const PlanBuilder::DraftItem &item : draft.items) {
        // A planned item carries a reason only when it is blocked; one without a reason is due to
        // be moved.
        entries.append(ReviewEntry{item, std::nullopt,
                                   item.blocked() ? std::optional<Key>(Key::FolderNotWritable) : std::nullopt});
    }
    for (const PlanBuilder::DraftItem &item : draft.skippedItems)
        entries.append(ReviewEntry{item, std::nullopt, Key::SkippedByChoice});
    for (const PlanBuilder::DraftItem &item : draft.alreadyAtDestinationItems)
        entries.append(ReviewEntry{item, std::nullopt, Key::AlreadyThere});
    for (const FileRefRecord &ref : skipped) {
        // A file left out for want of a folder is told apart from one whose source could not be
        // used by looking it up among the unbound ids; without a resolution the source is given as
        // the reason.
        const bool unbound = pending && pending->unboundRefIds.contains(ref.id);
        entries.append(ReviewEntry{std::nullopt, ref, unbound ? Key::NoFolderChosen : Key::SourceUnavailable});
    }
    return entries;
}

std::optional<QString> SelectionMovePresentation::skippedDestination(const SelectionMove &move,
                                                                     const std::optional<SelectionMove::Resolution> &pending,
                                                                     const FileRefRecord &ref)
{
    if (!pending)
        return std::nullopt;
    for (const CardRecord &card : move.scopedCards()) {
        if (card.fileRefId != ref.id)
            continue;
        // The file's first scoped card settles the answer: if it has no folder, there is no
        // destination to show.
        const auto folder = pending->directoriesByCardId.constFind(card.id);
        if (folder == pending->directoriesByCardId.constEnd())
            return std::nullopt;
        // Keeps the file's present name: the folder /data/out and the source /tmp/a.txt give
        // /data/out/a.txt.
        return QDir(*folder).filePath(QFileInfo(ref.currentPath).fileName());
    }
    return std::nullopt;
}

// Tests in the same order as resultFooter, so the dialog and the dock lead out of the same failure
// in the same way; a change to one belongs in the other.
SelectionMovePresentation::Recovery SelectionMovePresentation::recovery(const ApplyResultSummary &summary,
                                                                        qint64 rollbackFailedCount,
                                                                        qint64 undoFailedCount)
{
    if (rollbackFailedCount >= 1)
        return Recovery::RetryRollback;
    if (undoFailedCount >= 1)
        return Recovery::RetryUndo;
    if (summary.failed >= 1)
        return Recovery::RollbackOrRetry;
    return Recovery::Nothing;
}

// The history dock -------------------------------------------------------------------------------------------------

QString HistoryDockPresentation::symbol(CanvasOperationKind kind)
{
    // Related kinds share a symbol, for instance moving and copying to the shelf, so a symbol
    // cannot be turned back into the kind it came from.
    switch (kind) {
    case CanvasOperationKind::CreateGroup:
        return QStringLiteral("folder.badge.plus");
    case CanvasOperationKind::CreateFile:
        return QStringLiteral("doc.badge.plus");
    case CanvasOperationKind::RenameGroup:
        return QStringLiteral("pencil");
    case CanvasOperationKind::DissolveGroup:
        return QStringLiteral("square.dashed");
    case CanvasOperationKind::RemoveGroup:
    case CanvasOperationKind::RemoveCards:
        return QStringLiteral("minus.rectangle");
    case CanvasOperationKind::MoveCards:
        return QStringLiteral("arrow.right");
    case CanvasOperationKind::CopyReferences:
        return QStringLiteral("arrow.triangle.branch");
    case CanvasOperationKind::MoveCardsToShelf:
    case CanvasOperationKind::CopyCardsToShelf:
        return QStringLiteral("tray.and.arrow.down");
    case CanvasOperationKind::MoveShelfItemsToCanvas:
    case CanvasOperationKind::CopyShelfItemsToCanvas:
        return QStringLiteral("tray.and.arrow.up");
    case CanvasOperationKind::CopyCardsToSpace:
        return QStringLiteral("doc.on.doc");
    case CanvasOperationKind::MoveCardsToSpace:
        return QStringLiteral("arrowshape.turn.up.right");
    case CanvasOperationKind::AlignCards:
        return QStringLiteral("align.horizontal.left");
    case CanvasOperationKind::MoveGroups:
        return QStringLiteral("arrow.up.and.down.and.arrow.left.and.right");
    case CanvasOperationKind::ArrangeGroup:
    case CanvasOperationKind::Partition:
        return QStringLiteral("square.grid.2x2");
    case CanvasOperationKind::ResizeGroup:
    case CanvasOperationKind::TogglePreview:
        return QStringLiteral("arrow.up.left.and.arrow.down.right");
    case CanvasOperationKind::ToggleCollapse:
        return QStringLiteral("chevron.up.chevron.down");
    case CanvasOperationKind::StowGroups:
        return QStringLiteral("tray.full");
    case CanvasOperationKind::SetGroupDest:
        return QStringLiteral("folder");
    case CanvasOperationKind::SetGroupAction:
        return QStringLiteral("arrow.uturn.left.circle");
    case CanvasOperationKind::AcceptSuggestions:
        return QStringLiteral("checkmark.circle");
    case CanvasOperationKind::Organize:
        return QStringLiteral("sparkles");
    case CanvasOperationKind::Subdivide:
        return QStringLiteral("square.split.2x2");
    case CanvasOperationKind::CreateAssociation:
        return QStringLiteral("link.badge.plus");
    case CanvasOperationKind::EditAssociation:
        return QStringLiteral("link");
    case CanvasOperationKind::RemoveAssociation:
        return QStringLiteral("minus.circle");
    }
    return QString();
}

// These words stay the same in every language, unlike title, so they are what a command can be
// recognized by.
QString HistoryDockPresentation::LandedAction::commandId() const
{
    switch (kind) {
    case Kind::Undo:
        return QStringLiteral("undoApply");
    case Kind::Retry:
        return QStringLiteral("retry");
    case Kind::Rollback:
        return QStringLiteral("rollback");
    }
    return QString();
}

QString HistoryDockPresentation::LandedAction::title() const
{
    using Key = AuditDockLocalization::Key;
    switch (kind) {
    case Kind::Undo:
        return AuditDockLocalization::text(Key::UndoMove);
    case Kind::Retry:
        return AuditDockLocalization::text(Key::RetryFailures);
    case Kind::Rollback:
        return AuditDockLocalization::text(Key::RollbackAll);
    }
    return QString();
}

// Works on the plan behind the chosen step, not on the step alone: a plan that can be undone gets
// undo, and otherwise its newest run decides. A step without a plan offers nothing.
QList<HistoryDockPresentation::LandedAction>
HistoryDockPresentation::landedActions(const LandedTimelineStep &step, const QList<LandedTimelineStep> &landed,
                                       const QSet<QString> &undoable)
{
    using Kind = LandedTimelineStep::Kind;
    using Action = LandedAction::Kind;
    if (!step.planId)
        return {};
    const QString &planId = *step.planId;
    // Undo then stands alone, whatever failures the plan's runs have reported.
    if (undoable.contains(planId))
        return {LandedAction{Action::Undo, planId}};
    // The plan's newest run says how it stands now, whichever of its rows was chosen.
    const LandedTimelineStep *newest = nullptr;
    for (const LandedTimelineStep &other : landed) {
        // The highest id counts as the newest, in whatever order the list comes. If run 4 left 2
        // failures and run 7 of the same plan left none, choosing the row of run 4 offers nothing.
        if (other.planId == step.planId && (!newest || other.id > newest->id))
            newest = &other;
    }
    if (!newest || !newest->result || newest->result->failed < 1)
        return {};
    switch (newest->kind) {
    case Kind::Apply:
    case Kind::RetryApply:
        // After a failed move both ways are open: trying the failed files again, or taking back
        // what was moved.
        return {LandedAction{Action::Retry, planId}, LandedAction{Action::Rollback, planId}};
    case Kind::RollbackApply:
        // Once a rollback has begun, it can be continued, but the moves are not offered for a
        // retry.
        return {LandedAction{Action::Rollback, planId}};
    case Kind::Undo:
    case Kind::RetryUndo:
        // The same retry action is used as for moves; it is the plan's newest run that makes it
        // concern the undo.
        return {LandedAction{Action::Retry, planId}};
    case Kind::Export:
    case Kind::RetryExport:
    case Kind::RollbackExport:
        break;
    }
    return {};
}

QString HistoryDockPresentation::landedSymbol(LandedTimelineStep::Kind kind)
{
    using Kind = LandedTimelineStep::Kind;
    // Retries share one symbol and rollbacks another, whatever they repeat or take back; the three
    // first runs each have their own.
    switch (kind) {
    case Kind::Apply:
        return QStringLiteral("arrow.down.to.line");
    case Kind::Export:
        return QStringLiteral("square.and.arrow.up");
    case Kind::Undo:
        return QStringLiteral("arrow.uturn.backward");
    case Kind::RetryApply:
    case Kind::RetryExport:
    case Kind::RetryUndo:
        return QStringLiteral("arrow.clockwise");
    case Kind::RollbackApply:
    case Kind::RollbackExport:
        return QStringLiteral("arrow.uturn.backward.circle");
    }
    return QString();
}

HistoryDockLocalization::Key HistoryDockPresentation::actionDescription(bool isCurrent, bool isRedoable)
{
    using Key = HistoryDockLocalization::Key;
    // Tested first, so a step marked both current and redoable is described as the current one.
    if (isCurrent)
        return Key::CurrentStep;
    return isRedoable ? Key::RedoToStep : Key::JumpBackToStep;
}

HistoryDockPresentation::ScrollTarget HistoryDockPresentation::scrollTarget(const QList<OperationHistoryEntry> &entries,
                                                                           qsizetype timelineCount,
                                                                           std::optional<qsizetype> currentIndex)
{
    // With 5 steps the latest is index 4. Without a current step, an empty timeline alone counts
    // as being at the latest: if there are steps but none is current, the view is not at the end.
    const bool atLatest = currentIndex ? *currentIndex == timelineCount - 1 : timelineCount == 0;
    ScrollTarget target;
    target.atLatest = atLatest;
    if (atLatest) {
        // At the latest step the target is the end of the list, whether or not the last entry is
        // marked current. An empty list leaves the id as it was initialized.
        if (!entries.isEmpty())
            target.id = entries.last().id;
        return target;
    }
    // Further back the first entry marked current is the target; if none is marked, the id stays
    // as initialized.
    for (const OperationHistoryEntry &entry : entries) {
        if (entry.isCurrent) {
            target.id = entry.id;
            break;
        }
    }
    return target;
}

} // namespace zelvo
