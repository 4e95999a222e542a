// The open space's typed search: which of the space's files are hits and in which order.

#include "tests/kit/search/cross_space_search_fixture.h"

#include "kit/search/space_keyword_search.h"

namespace zelvo::test {
namespace {

class SpaceKeywordSearchTest : public CrossSpaceSearchFixture
{
protected:
    void SetUp() override
    {
        CrossSpaceSearchFixture::SetUp();
        here = space("Here", 0);
        other = space("Other", 1);
        names[file("/w/trip/Beach photo.jpg", {here}, here, "image")] = "Beach photo.jpg";
        names[file("/w/trip/itinerary.pdf", {here}, here)] = "itinerary.pdf";
        const QString taxes = file("/w/tax/receipt.pdf", {here}, here);
        names[taxes] = "receipt.pdf";
        understand(taxes, {.summary = QStringLiteral("Hotel receipt from the beach trip"),
                           .tags = QStringLiteral(R"(["报销", "hotel"])")});
        const QString stale = file("/w/old/notes.txt", {here}, here);
        names[stale] = "notes.txt";
        understand(stale, {.summary = QStringLiteral("beach plans"), .note = QStringLiteral("ask about 报销"),
                           .stale = true});
        names[file("/w/trip/beach-trashed.jpg", {here}, here, "image", "trashed")] = "beach-trashed.jpg";
        names[file("/w/trip/beach elsewhere.jpg", {other}, other, "image")] = "beach elsewhere.jpg";
    }

    QStringList search(const QString &query)
    {
        const QStringList ids = queue->read(
            [&](Database &db) { return SpaceKeywordSearch::rankedHits(db, here, query, 0); });
        QStringList found;
        for (const QString &id : ids)
            found.append(names.value(id, id));
        return found;
    }

    QString here, other;
    QHash<QString, QString> names;
};

TEST_F(SpaceKeywordSearchTest, TheSpacesFilesThatHoldEveryWordComeBackRanked)
{
    const struct
    {
        const char *query;
        QStringList hits;
    } cases[] = {
        // A name hit ranks before a summary hit; the Trash and other spaces stay out; case does not count.
        {"BEACH", {"Beach photo.jpg", "receipt.pdf"}},
        // Every word must hit, each in any field: the folder's name counts.
        {"trip beach", {"Beach photo.jpg", "receipt.pdf"}},
        {"trip pdf", {"itinerary.pdf", "receipt.pdf"}},
        // Tags and the user's note count; a stale analysis counts only for what the user wrote.
        {"报销", {"receipt.pdf", "notes.txt"}},
        {"plans", {}},
        {"nothing-like-it", {}},
        {"   ", {}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.query);
        EXPECT_EQ(search(QString::fromUtf8(item.query)), item.hits);
    }
}

} // namespace
} // namespace zelvo::test
