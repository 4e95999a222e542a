/*
 * Checks how a space's source folders are added, replaced, removed and filtered by file type.
 * Paths are compared as folders, so a tilde form or a link finds the same source, while the record
 * keeps one text per source and uses it as the key of the filter. A change may also pin the base
 * folder to the first source held before the call. The fixture supplies real folders, because new
 * sources have to exist on disk.
 */
#include "tests/kit/store/store_fixture.h"

#include "tests/support/scoped_environment.h"

#include <QFile>

namespace zelvo {
namespace {

using test::expectStoreError;
using StoreError = SessionStore::StoreError;

/// A space whose home folder is a temporary one holding the folders "Projects", "Music" and "Photos" and the file
/// "notes.txt", with a link "ProjectsLink" to "Projects".
class SessionStoreSources : public test::StoreFixture
{
protected:
    // The folders are made before the space, and a failed link ends the set-up, in which case
    // GoogleTest skips the test body.
    void SetUp() override
    {
        StoreFixture::SetUp();
        projects = home.dir().makeDir("Projects");
        music = home.dir().makeDir("Music");
        photos = home.dir().makeDir("Photos");
        notes = home.dir().writeFile("notes.txt", "x");
        ASSERT_TRUE(QFile::link(projects, home.home() + "/ProjectsLink"));
        id = createSpace("S");
    }

    // Writes the record directly, without the checks of the store, so a test can begin with an
    // unexpanded "~/Projects" or a folder that does not exist. The defaults also clear the base
    // folder and the filters.
    void storeSources(const QStringList &paths, const std::optional<QString> &baseDir = std::nullopt,
                      const QMap<QString, QSet<FileType>> &fileTypes = {})
    {
        queue->write([&](Database &db) {
            SessionRecord record = *SessionRecord::fetchOne(db, id);
            record.sourcePaths = paths;
            record.baseDir = baseDir;
            record.sourceFileTypes = fileTypes;
            record.update(db);
        });
    }

    test::TemporaryHome home;
    QString projects, music, photos, notes, id;
};

TEST_F(SessionStoreSources, AddStoresTheStandardizedPathAndPinsTheBaseFolder)
{
    // Surrounding blanks and the last slash are dropped and the tilde is expanded.
    store.addSourcePath(id, "  ~/Music/ \n");
    SessionRecord record = store.session(id);
    EXPECT_EQ(record.sourcePaths, QStringList({music}));
    EXPECT_FALSE(record.baseDir) << "no source to pin before the first one";

    // The ".." and "." parts are resolved. A source now exists, so the base folder is pinned to
    // it, Music, and not to the one being added.
    store.addSourcePath(id, projects + "/../Photos/./");
    record = store.session(id);
    EXPECT_EQ(record.sourcePaths, QStringList({music, photos}));
    EXPECT_EQ(record.baseDir, std::optional<QString>(music));
}

TEST_F(SessionStoreSources, AddOfTheSameFolderInAnotherFormWritesNothing)
{
    storeSources({projects});
    countSessionWrites();
    // The last entry is blank text, which is passed over without an error and without a write.
    for (const QString &same : {QString("~/Projects/"), home.home() + "/ProjectsLink", QString("   ")})
        store.addSourcePath(id, same);
    EXPECT_EQ(sessionWrites(), 0);
    EXPECT_EQ(store.session(id).sourcePaths, QStringList({projects}));
}

TEST_F(SessionStoreSources, AddRefusesWhatIsNoFolder)
{
    // A file and a missing folder give the same error, which carries the expanded path instead of
    // the text given.
    expectStoreError([&] { store.addSourcePath(id, "~/notes.txt"); }, StoreError::notADirectory(notes));
    expectStoreError([&] { store.addSourcePath(id, " ~/Gone/ "); }, StoreError::notADirectory(home.home() + "/Gone"));
    EXPECT_TRUE(store.session(id).sourcePaths.isEmpty());
}

TEST_F(SessionStoreSources, SetReplacesTheListDroppingDuplicatesAndCarryingFiltersOver)
{
    // A source whose folder has vanished is stored as the user gave it and may be kept.
    const QString vanished = home.home() + "/Vanished";
    storeSources({"~/Projects", vanished, music}, std::nullopt,
                 {{"~/Projects", {FileType::Image}}, {music, {FileType::Audio}}, {vanished, {FileType::Doc}}});

    // The first form and the link both mean the first stored source, so one entry remains. The
    // empty text is skipped, the vanished folder passes because it is already a source, and Photos
    // counts once. Music is left out and loses its filter.
    store.setSourcePaths(id, {projects + "/", "", home.home() + "/ProjectsLink", vanished, photos, " ~/Photos "});

    const SessionRecord record = store.session(id);
    EXPECT_EQ(record.sourcePaths, QStringList({projects, vanished, photos}));
    // The base folder takes the old first source in its stored text, tilde included, whereas the
    // list and the filter key take the new text.
    EXPECT_EQ(record.baseDir, std::optional<QString>("~/Projects"));
    const QMap<QString, QSet<FileType>> expected = {{projects, {FileType::Image}}, {vanished, {FileType::Doc}}};
    EXPECT_EQ(record.sourceFileTypes, expected);
}

TEST_F(SessionStoreSources, SetWithOneBadPathChangesNothing)
{
    storeSources({music}, std::nullopt, {{music, {FileType::Audio}}});
    const SessionRecord before = store.session(id);
    // Photos comes before the bad path, so an unchanged record shows that nothing is stored until
    // the whole list has passed.
    expectStoreError([&] { store.setSourcePaths(id, {photos, "~/notes.txt", projects}); },
                     StoreError::notADirectory(notes));
    EXPECT_EQ(store.session(id), before);
}

TEST_F(SessionStoreSources, RemovePinsTheBaseFolderAndDropsTheFilter)
{
    storeSources({projects, music}, std::nullopt, {{projects, {FileType::Doc}}, {music, {FileType::Audio}}});
    // The link finds the source Projects. It was first in the list, so it becomes the base folder
    // even as it is removed.
    store.removeSourcePath(id, "~/ProjectsLink/");
    SessionRecord record = store.session(id);
    EXPECT_EQ(record.sourcePaths, QStringList({music}));
    EXPECT_EQ(record.baseDir, std::optional<QString>(projects));
    EXPECT_EQ(record.sourceFileTypes, (QMap<QString, QSet<FileType>>{{music, {FileType::Audio}}}));

    // A path that is no source is no error.
    store.removeSourcePath(id, photos);
    EXPECT_EQ(store.session(id), record);
}

TEST_F(SessionStoreSources, RemoveOfANonSourceStillPinsTheBaseFolder)
{
    storeSources({music, photos});
    // Blank text removes nothing, yet the missing base folder is still filled in from the first
    // source.
    store.removeSourcePath(id, "");
    const SessionRecord record = store.session(id);
    EXPECT_EQ(record.sourcePaths, QStringList({music, photos}));
    EXPECT_EQ(record.baseDir, std::optional<QString>(music));
}

TEST_F(SessionStoreSources, FileTypeFiltersAreStoredUnderTheSourceText)
{
    storeSources({"~/Projects", music});

    // The source is found by its folder, but the filter is stored under "~/Projects", the text in
    // the source list.
    store.setSourceFileTypes(id, projects, {FileType::Image, FileType::Video});
    EXPECT_EQ(store.session(id).sourceFileTypes,
              (QMap<QString, QSet<FileType>>{{"~/Projects", {FileType::Image, FileType::Video}}}));

    const QList<FileType> all = allFileTypes();
    store.setSourceFileTypes(id, "~/ProjectsLink", QSet<FileType>(all.begin(), all.end()));
    EXPECT_TRUE(store.session(id).sourceFileTypes.isEmpty()) << "every type means no filter";

    // An empty set is refused, as it would let no file through. An unknown source is reported with
    // the text exactly as passed, blanks and tilde included.
    expectStoreError([&] { store.setSourceFileTypes(id, music, {}); }, StoreError::invalidSourceFileTypes());
    expectStoreError([&] { store.setSourceFileTypes(id, " ~/Photos", {FileType::Doc}); },
                     StoreError::sourcePathNotMonitored(" ~/Photos"));
    expectStoreError([&] { store.setSourceFileTypes(id, photos, {FileType::Doc}); },
                     StoreError::sourcePathNotMonitored(photos));
    EXPECT_TRUE(store.session(id).sourceFileTypes.isEmpty());
}

} // namespace
} // namespace zelvo
