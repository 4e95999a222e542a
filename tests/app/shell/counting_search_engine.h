#pragma once

#include "kit/search/cross_space_searching.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zelvo::test {

/// A search engine that counts what it is asked and answers from a function. Answers are ready at once unless
/// `hold` is set: then they wait in `pending` until the test releases them.
class CountingSearchEngine final : public CrossSpaceSearching
{
public:
    struct Call
    {
        QString query;
        QString excluding;
    };

    QList<Call> searches;
    int databaseChecks = 0;
    bool databaseChanged = true;
    bool hold = false;
    bool failSearches = false;
    /// The answer to a search; the default makes one section in a space named after the query with one hit.
    std::function<CrossSpaceSearchResult(const QString &, const QString &)> answer;

    struct Pending
    {
        std::shared_ptr<QPromise<CrossSpaceSearchResult>> promise;
        Call call;
    };
    QList<Pending> pending;

    static CrossSpaceSearchResult resultOf(const QList<std::pair<QString, int>> &sections)
    {
        CrossSpaceSearchResult result;
        for (const auto &[space, count] : sections) {
            CrossSpaceSearchResult::Section section;
            section.space.id = space;
            section.space.name = space;
            for (int i = 0; i < count; ++i) {
                CrossSpaceSearchResult::Hit hit;
                hit.id = space + QStringLiteral("-hit-%1").arg(i);
                hit.name = QStringLiteral("file%1.txt").arg(i);
                hit.directory = space;
                section.hits.append(hit);
            }
            result.sections.append(section);
        }
        return result;
    }

    QFuture<bool> databaseHasChanged() override
    {
        ++databaseChecks;
        QPromise<bool> promise;
        promise.start();
        promise.addResult(databaseChanged);
        promise.finish();
        return promise.future();
    }

    QFuture<CrossSpaceSearchResult> search(const QString &query, const QString &excluding) override
    {
        searches.append({query, excluding});
        auto promise = std::make_shared<QPromise<CrossSpaceSearchResult>>();
        promise->start();
        QFuture<CrossSpaceSearchResult> future = promise->future();
        if (hold) {
            pending.append({promise, {query, excluding}});
            return future;
        }
        settle(*promise, {query, excluding});
        return future;
    }

    /// Answers the oldest held search.
    void releaseOne()
    {
        if (pending.isEmpty())
            return;
        const Pending first = pending.takeFirst();
        settle(*first.promise, first.call);
    }

private:
    void settle(QPromise<CrossSpaceSearchResult> &promise, const Call &call)
    {
        if (failSearches) {
            promise.setException(std::make_exception_ptr(std::runtime_error("database is locked")));
        } else {
            promise.addResult(answer ? answer(call.query, call.excluding)
                                     : resultOf({{call.query.trimmed() + QStringLiteral("-space"), 1}}));
        }
        promise.finish();
    }
};

} // namespace zelvo::test
