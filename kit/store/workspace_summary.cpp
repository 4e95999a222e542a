/*
 * Builds the rows of the space lists from the session store. loadAll() and load() each open a
 * SessionStore on the given queue and hand session records to summaryOf(), which copies the
 * settings and adds the card counts and a source text. The pending count is worked out here from
 * cards, groups and file references, while the texts come through a localization context made anew
 * for each use. Nothing is cached, so a summary is a snapshot that does not follow later changes.
 */
#include "kit/store/workspace_summary.h"

#include "kit/base/path_normalization.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/plan/pending_semantics.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace zelvo {

namespace WorkspaceSummaryLocalization {

namespace {

// QT_TRANSLATE_NOOP only marks the literals for extraction and returns them unchanged, so the
// pointers stay valid for the whole run. A translation of the last text must keep "%lld", which
// sourceTextOf() replaces.
const char *sourceTextUtf8(Key key)
{
    switch (key) {
    case Key::FallbackSpaceName:
        return QT_TRANSLATE_NOOP("Kit", "空间");
    case Key::NoSource:
        return QT_TRANSLATE_NOOP("Kit", "无来源");
    case Key::MultipleSources:
        return QT_TRANSLATE_NOOP("Kit", "%lld 个来源");
    }
    return "";
}

} // namespace

QString sourceText(Key key)
{
    return QString::fromUtf8(sourceTextUtf8(key));
}

Context Context::current()
{
    // The core catalogs in the interface language, as every other text of the space lists.
    const KitTextContext text = KitTextContext::current();
    Context context;
    context.locale = text.locale;
    // The lambda holds its own copy of the text context, so the returned Context outlives this
    // call and keeps the language it was made with.
    context.localized = [text](Key key) { return text.text(sourceTextUtf8(key)); };
    return context;
}

} // namespace WorkspaceSummaryLocalization

namespace {

using Localization = WorkspaceSummaryLocalization::Key;

qint64 pendingCountOf(const SessionStore &store, const QString &sessionId, const std::vector<CardRecord> &cards,
                      const std::vector<GroupRecord> &groups)
{
    const bool anyMoveDestination = std::any_of(groups.begin(), groups.end(), [](const GroupRecord &group) {
        return group.action == GroupRecord::Action::Move && group.suggestedDest && !group.suggestedDest->isEmpty();
    });
    // Without a destination nothing can be pending, and the file references (the largest read) are skipped.
    if (!anyMoveDestination)
        return 0;

    QHash<QString, FileRefRecord> refsById;
    for (FileRefRecord &ref : store.refsForCards(sessionId))
        refsById.insert(ref.id, std::move(ref));

    std::vector<CardRecord> candidates;
    for (const CardRecord &card : cards) {
        // A card is dropped only when its reference is known to be trashed. One without a
        // reference stays a candidate, and PendingSemantics decides about it.
        const auto ref = refsById.constFind(card.fileRefId);
        if (ref != refsById.constEnd() && ref->status == FileRefRecord::Status::Trashed)
            continue;
        candidates.push_back(card);
    }
    return PendingSemantics::pendingCardIds(candidates, groups, refsById).size();
}

QString sourceTextOf(const QStringList &sourcePaths)
{
    const WorkspaceSummaryLocalization::Context context = WorkspaceSummaryLocalization::Context::current();
    if (sourcePaths.size() == 1)
        return abbreviateWithTilde(sourcePaths.first());
    if (sourcePaths.isEmpty())
        return context.localized(Localization::NoSource);
    QString text = context.localized(Localization::MultipleSources);
    // The marker is replaced by hand because QString::arg() does not know "%lld". Three paths turn
    // the Chinese source text into "3 个来源".
    return text.replace(QLatin1String("%lld"), context.locale.toString(qint64(sourcePaths.size())));
}

// Each read is a transaction of its own, as the space lists need no common snapshot.
WorkspaceSummary summaryOf(const SessionStore &store, const SessionRecord &session)
{
    const std::vector<CardRecord> cards = store.cards(session.id);
    const std::vector<GroupRecord> groups = store.groups(session.id);

    WorkspaceSummary summary;
    summary.id = session.id;
    summary.name = session.name;
    summary.count = store.visibleCardCount(session.id);
    summary.pendingCount = pendingCountOf(store, session.id, cards, groups);
    summary.source = sourceTextOf(session.sourcePaths);
    summary.status = session.status;
    summary.createdAt = session.createdAt;
    summary.color = session.color;
    summary.spaceDescription = session.spaceDescription;
    summary.baseDir = session.baseDir;
    // Stays unset for a space without sources, as first() must not be called on an empty list.
    if (!session.sourcePaths.isEmpty())
        summary.defaultBaseDir = session.sourcePaths.first();
    summary.sourcePaths = session.sourcePaths;
    summary.sourceFileTypes = session.sourceFileTypes;
    return summary;
}

} // namespace

std::vector<WorkspaceSummary> WorkspaceSummary::loadAll(const std::shared_ptr<DatabaseQueue> &db)
{
    const SessionStore store(db);
    std::vector<WorkspaceSummary> summaries;
    for (const SessionRecord &session : store.listSessions())
        summaries.push_back(summaryOf(store, session));
    return summaries;
}

WorkspaceSummary WorkspaceSummary::load(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    const SessionStore store(db);
    // An unknown identifier fails in session(), before any cards or groups are read.
    return summaryOf(store, store.session(sessionId));
}

QString WorkspaceSummary::railInitial(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary, not after one QChar, so that a surrogate pair or a letter with
    // combining marks stays whole: "  app" gives "A". Upper-casing can lengthen the result, as "ß"
    // becomes "SS".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

QString WorkspaceSummary::fallbackSpaceName()
{
    return WorkspaceSummaryLocalization::Context::current().localized(Localization::FallbackSpaceName);
}

} // namespace zelvo
