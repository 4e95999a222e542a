/*
 * Exercises the step that turns a draft into a folder on disk with a JSON manifest, and the link
 * that passes it to the client application. Real files, bookmarks and inodes are made under a
 * temporary directory, since finding moved or replaced files depends on the file system. A draft
 * goes to prepare, which resolves the files, writes the manifest and can check a prompt's link,
 * and the resulting materials build the final link. Refused or cancelled hand-offs must leave no
 * folder behind, so most failure checks also look at the root. The link tests need no disk and use
 * made-up paths.
 */
#include "kit/database/file_stat.h"
#include "kit/database/volume_identity.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/fileref/bookmark_ref.h"
#include "tests/kit/dock/agent_context_file_reference.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdio>

namespace zelvo {
namespace {

// Reports the same volume for every path, so a test can make a reference match or mismatch through
// its own volumeUUID, whatever disk the tests run on.
class FixedVolumeResolver final : public VolumeIdentityResolver
{
public:
    std::optional<QString> uuid(const QString &) const override { return QStringLiteral("VOL-1"); }
};

class MaterialsFixture : public ::testing::Test
{
protected:
    // Building root reads dir, and members are initialised in order of declaration, so dir must
    // stay declared before root. The directory itself is not created here, which lets tests see
    // whether prepare made it.
    MaterialsFixture() : root(dir.filePath(QStringLiteral("Documents/Zelvo Materials"))) {}

    /// A reference to a new file at `relative`, as the canvas recorded it.
    FileRefRecord reference(const QString &id, const QString &relative)
    {
        return test::agentContextFileReference(dir, id, relative);
    }

    // Groups stay empty unless a test fills them in. The space name mixes Chinese characters with
    // a slash so that the manifest test can check how both are written.
    AgentContextDraft draftOf(QList<AgentContextDraft::File> files,
                              AgentContextClient client = AgentContextClient::Codex)
    {
        AgentContextDraft draft;
        draft.id = QUuid::createUuid();
        draft.client = client;
        draft.applicationURL = QStringLiteral("/apps/codex.desktop");
        draft.spaceName = QStringLiteral("空间 / One");
        draft.files = std::move(files);
        return draft;
    }

    // QDir lists nothing for a directory that does not exist, so an empty result covers both a
    // root that was never made and one that holds no folders.
    QStringList foldersUnderRoot() const
    {
        return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Call this before any successful prepare in the same test: it expects the root to hold no
    // folder at all, and one from an earlier success would count against it.
    void expectFailure(const AgentContextDraft &draft, const AgentContextTarget &target,
                       const AgentContextFailure &expected,
                       const AgentContextMaterials::PromptBuilder &promptFor = {})
    {
        try {
            AgentContextMaterials::prepare(draft, target, root, promptFor);
            ADD_FAILURE() << "prepared";
        } catch (const AgentContextFailure &failure) {
            EXPECT_EQ(failure, expected) << failure.what();
        }
        EXPECT_TRUE(foldersUnderRoot().isEmpty()) << foldersUnderRoot().join(u',').toStdString();
    }

    test::TempDir dir;
    QString root;
};

TEST_F(MaterialsFixture, ManifestReferencesFilesInPlaceSortedIndentedWithSlashesAsTheyAre)
{
    const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("in/a.txt"));
    const FileRefRecord b = reference(QStringLiteral("B"), QStringLiteral("in/b c.txt"));
    AgentContextDraft draft = draftOf({{a, std::nullopt, std::nullopt}, {b, QStringLiteral("G2"), QStringLiteral("n")}});
    draft.groups = {{QStringLiteral("G1"), std::nullopt, QStringLiteral("Root"), std::nullopt},
                    {QStringLiteral("G2"), QStringLiteral("G1"), QStringLiteral("Child"), QStringLiteral("gn")}};

    // Guards the starting point: prepare has to create the root itself, together with its parent
    // "Documents".
    ASSERT_FALSE(QFileInfo::exists(root));
    const AgentContextMaterials materials =
        AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), root);

    EXPECT_EQ(QFileInfo(materials.directory).path(), root);
    // The folder is named by a UUID. Since fromString gives a null id for text it cannot parse, a
    // non-null result shows that the name is well formed, and the next check demands upper case.
    EXPECT_TRUE(QUuid::fromString(QFileInfo(materials.directory).fileName()).isNull() == false);
    EXPECT_EQ(QFileInfo(materials.directory).fileName(), QFileInfo(materials.directory).fileName().toUpper());
    EXPECT_EQ(materials.manifestURL, materials.directory + QStringLiteral("/Zelvo Context.json"));
    EXPECT_EQ(materials.fileURLs, (QList<QString>{a.currentPath, b.currentPath}));
    // The manifest is the sole entry, so the files were referenced where they are and not copied
    // into the folder.
    EXPECT_EQ(QDir(materials.directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Zelvo Context.json"});

    QFile file(materials.manifestURL);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // A newline followed by exactly two spaces proves the indentation. JSON also permits a slash
    // to be written with a backslash, which the next check rules out so that paths stay readable.
    EXPECT_TRUE(text.contains("\n  \"contentPolicy\""));
    EXPECT_FALSE(text.contains("\\/"));
    EXPECT_TRUE(text.contains(QFile::encodeName(a.currentPath)));
    const nlohmann::json manifest = nlohmann::json::parse(text.toStdString());
    EXPECT_TRUE(manifest["formatVersion"].is_number_integer());
    EXPECT_EQ(manifest["formatVersion"], 1);
    EXPECT_EQ(manifest["spaceName"], "空间 / One");
    EXPECT_EQ(manifest["contentPolicy"],
              "Original file references. Membership and notes are fixed; file contents may change.");
    // Members in sorted order, and none written as null.
    const auto keys = [](const nlohmann::json &object) {
        // nlohmann::json keeps object members in a sorted map, so this list comes out sorted
        // whatever the text looked like. It proves which members exist; their order in the file is
        // checked on the raw text further down.
        std::vector<std::string> names;
        for (auto it = object.begin(); it != object.end(); ++it)
            names.push_back(it.key());
        return names;
    };
    EXPECT_EQ(keys(manifest), (std::vector<std::string>{"contentPolicy", "files", "formatVersion", "groups",
                                                        "spaceName"}));
    // The first file has neither group nor note, so both members are absent; the second has both.
    EXPECT_EQ(keys(manifest["files"][0]), (std::vector<std::string>{"id", "name", "path"}));
    EXPECT_EQ(keys(manifest["files"][1]), (std::vector<std::string>{"groupID", "id", "name", "note", "path"}));
    EXPECT_EQ(manifest["files"][1]["name"], "b c.txt");
    EXPECT_EQ(keys(manifest["groups"][0]), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(keys(manifest["groups"][1]), (std::vector<std::string>{"id", "name", "note", "parentID"}));
    // Positions in the raw bytes show the written order, which parsing has lost.
    const qsizetype sorted = text.indexOf("\"contentPolicy\"");
    EXPECT_LT(sorted, text.indexOf("\"files\""));
    EXPECT_LT(text.indexOf("\"formatVersion\""), text.indexOf("\"groups\""));
}

TEST_F(MaterialsFixture, AMovedFileIsFoundByItsBookmarkAndListedWhereItIsNow)
{
    const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("in/a.txt"));
    // A rename within the directory keeps the inode, so the bookmark can still lead to the file
    // although currentPath in the draft is out of date.
    ASSERT_TRUE(QFile::rename(a.currentPath, dir.filePath(QStringLiteral("in/renamed.txt"))));
    const AgentContextMaterials materials =
        AgentContextMaterials::prepare(draftOf({{a, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(), root);
    EXPECT_EQ(materials.fileURLs, QList<QString>{dir.filePath(QStringLiteral("in/renamed.txt"))});
}

TEST_F(MaterialsFixture, FilesThatCannotBeHandedOverFailBeforeAnyFolderExists)
{
    using Case = AgentContextFailure::Case;
    {
        // The path exists again but holds a different file, so finding something at the recorded
        // path is not enough to accept it.
        SCOPED_TRACE("replaced by another file at the same path");
        const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("r/a.txt"));
        // Written beside it first, so the new file cannot reuse the old one's inode.
        const QString other = dir.writeFile(QStringLiteral("r/a.new"), "new");
        // The C function is used because it replaces an existing target, whereas QFile::rename
        // refuses to.
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(a.currentPath).constData()), 0);
        expectFailure(draftOf({{a, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(),
                      AgentContextFailure(Case::UnavailableFile, a.currentPath));
    }
    {
        SCOPED_TRACE("a folder");
        const QString folder = dir.makeDir(QStringLiteral("f/folder"));
        // Built by hand because the shared helper writes a regular file. With a bookmark made for
        // the folder itself, the refusal concerns what lies at the path and not a failed lookup.
        FileRefRecord ref;
        ref.id = QStringLiteral("F");
        ref.currentPath = folder;
        ref.bookmarkData = BookmarkRef::create(folder).data();
        expectFailure(draftOf({{ref, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(),
                      AgentContextFailure(Case::UnsupportedFile, folder));
    }
    {
        // Files are judged in draft order: the good one passes, then gone.txt is named, and
        // also.txt goes unreported although it is missing too.
        SCOPED_TRACE("gone, reported for the first bad file only");
        const FileRefRecord good = reference(QStringLiteral("G"), QStringLiteral("g/good.txt"));
        const FileRefRecord gone = reference(QStringLiteral("X"), QStringLiteral("g/gone.txt"));
        const FileRefRecord alsoGone = reference(QStringLiteral("Y"), QStringLiteral("g/also.txt"));
        ASSERT_TRUE(QFile::remove(gone.currentPath));
        ASSERT_TRUE(QFile::remove(alsoGone.currentPath));
        expectFailure(draftOf({{good, std::nullopt, std::nullopt},
                               {gone, std::nullopt, std::nullopt},
                               {alsoGone, std::nullopt, std::nullopt}}),
                      AgentContextTarget::newTask(), AgentContextFailure(Case::UnavailableFile, gone.currentPath));
    }
    {
        SCOPED_TRACE("on another volume");
        // The replacement resolver lasts until the end of this block. The file now appears to be
        // on VOL-1 while the reference claims VOL-2, so it is refused although its path, inode and
        // bookmark all fit.
        const ScopedVolumeIdentityResolver volumes(std::make_shared<FixedVolumeResolver>());
        FileRefRecord a = reference(QStringLiteral("V"), QStringLiteral("v/a.txt"));
        a.volumeUUID = QStringLiteral("VOL-2");
        expectFailure(draftOf({{a, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(),
                      AgentContextFailure(Case::UnavailableFile, a.currentPath));
        // With only the volume corrected the same reference passes, which pins the refusal above
        // on the volume. This block must come last, because its success leaves a folder that would
        // upset expectFailure.
        a.volumeUUID = QStringLiteral("VOL-1");
        EXPECT_NO_THROW(
            AgentContextMaterials::prepare(draftOf({{a, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(), root));
    }
    // The one folder belongs to the successful call just above.
    EXPECT_EQ(foldersUnderRoot().size(), 1);
}

TEST_F(MaterialsFixture, SymbolicLinkIsUnsupported)
{
    const QString target = dir.writeFile(QStringLiteral("t.txt"), "t");
    const QString path = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, path));
    FileRefRecord ref;
    ref.id = QStringLiteral("L");
    ref.currentPath = path;
    ref.bookmarkData = BookmarkRef::create(path).data();
    // Checks the premise first. If the bookmark led to t.txt instead, the draft would end at a
    // regular file and the expected refusal would say nothing about links.
    const BookmarkRef::Resolution resolution = BookmarkRef::fromData(ref.bookmarkData).resolve();
    ASSERT_EQ(resolution.path, path) << "the bookmark names the link itself";
    expectFailure(draftOf({{ref, std::nullopt, std::nullopt}}), AgentContextTarget::newTask(),
                  AgentContextFailure(AgentContextFailure::Case::UnsupportedFile, path));
}

// The target is refused before any disk work, so not even the root appears. This goes further than
// expectFailure, which accepts an empty root.
TEST_F(MaterialsFixture, CoworkTakesNoExistingTaskAndNothingIsWritten)
{
    const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("a.txt"));
    const AgentContextTarget existing =
        AgentContextTarget::existingTask({QUuid::createUuid(), std::nullopt, QStringLiteral("/w")});
    expectFailure(draftOf({{a, std::nullopt, std::nullopt}}, AgentContextClient::Cowork), existing,
                  AgentContextFailure(AgentContextFailure::Case::InvalidTarget));
    EXPECT_FALSE(QFileInfo::exists(root));
}

// The prompt may contain the manifest's path, which is known once the folder has its name. The
// length check therefore comes after the folder is made, and a failure has to remove it again.
// Here 8192 extra characters on top of the path exceed the 8192 bytes a whole link may take.
TEST_F(MaterialsFixture, ALinkTooLongForThePromptRemovesTheNewFolder)
{
    const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("a.txt"));
    const AgentContextDraft draft = draftOf({{a, std::nullopt, std::nullopt}});
    expectFailure(draft, AgentContextTarget::newTask(), AgentContextFailure(AgentContextFailure::Case::LinkTooLong),
                  [](const QString &manifest) { return manifest + QString(8192, u'x'); });
    // The root was made, the hand-off folder taken back.
    EXPECT_TRUE(QFileInfo(root).isDir());
    // The prompt the caller will send is the one checked.
    QString seen;
    AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), root, [&seen](const QString &manifest) {
        seen = manifest;
        return QStringLiteral("材料清单：") + manifest;
    });
    EXPECT_TRUE(seen.endsWith(QStringLiteral("/Zelvo Context.json")));
}

TEST_F(MaterialsFixture, CancelledAfterWritingRemovesTheFolderAndBeforeWritesNothing)
{
    const FileRefRecord a = reference(QStringLiteral("A"), QStringLiteral("a.txt"));
    const AgentContextDraft draft = draftOf({{a, std::nullopt, std::nullopt}});
    int asked = 0;
    // The callback is polled at several points. It answers false the first time and true the
    // second, by which time there is a folder to take back.
    EXPECT_THROW(AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), root, {},
                                                [&asked] { return ++asked == 2; }),
                 AgentContextCancelled);
    EXPECT_TRUE(foldersUnderRoot().isEmpty());
    // Cancelled at the first poll. The root may still be there from the call above, so the check
    // that follows allows it to exist as long as it is empty.
    EXPECT_THROW(AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), root, {}, [] { return true; }),
                 AgentContextCancelled);
    EXPECT_FALSE(QFileInfo::exists(root) && !foldersUnderRoot().isEmpty());
}

// Splits a link's query into decoded pairs, keeping order and repeated names, since a Cowork link
// carries "file" several times. Splitting comes before decoding, so an encoded separator stays
// inside its value: "prompt=a%26b" gives prompt and "a&b". A plain "+" is not turned into a space.
QList<std::pair<QString, QString>> linkQuery(const QString &link)
{
    QList<std::pair<QString, QString>> items;
    const QString query = link.section(u'?', 1);
    for (const QString &item : query.split(u'&', Qt::SkipEmptyParts))
        items.append({QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8()),
                      QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8())});
    return items;
}

TEST(AgentContextLink, ShapesPerClientAndTarget)
{
    // The names and the prompt are full of characters that have a meaning in a URL, such as "&",
    // "=", "#", "%" and "+". Any of them left unencoded would cut a value short or split it when
    // the query is read back.
    const AgentContextMaterials materials{QStringLiteral("/home/u/Documents/Zelvo Materials/ID"),
                                          QStringLiteral("/home/u/Documents/Zelvo Materials/ID/Zelvo Context.json"),
                                          {QStringLiteral("/d/a+b&c=d.txt"), QStringLiteral("/d/文件 #1%.txt")}};
    const QString prompt = QStringLiteral("材料清单：x+y /a?b&c=d#e%\n检查");
    const QString codexNew = materials.link(AgentContextClient::Codex, AgentContextTarget::newTask(), prompt);
    EXPECT_TRUE(codexNew.startsWith(QStringLiteral("codex://new?prompt=")));
    // Many readers of a query take a bare "+" for a space, so the plus sign must be encoded.
    EXPECT_TRUE(codexNew.contains(QStringLiteral("x%2By")));
    EXPECT_FALSE(codexNew.contains(u' '));
    EXPECT_EQ(linkQuery(codexNew), (QList<std::pair<QString, QString>>{{"prompt", prompt}, {"path", materials.directory}}));

    // A link to an existing task holds nothing but its id, in lower case and without braces.
    // Neither the prompt nor the directory is part of it.
    const AgentContextTarget existing = AgentContextTarget::existingTask(
        {QUuid(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678")), std::nullopt, QStringLiteral("/w")});
    EXPECT_EQ(materials.link(AgentContextClient::Codex, existing, prompt),
              QStringLiteral("codex://threads/abcdef01-2345-4678-9abc-def012345678"));

    // Cowork gets the manifest first and then the files in their order, one "file" item each. The
    // prompt does not appear in this link.
    const QString cowork = materials.link(AgentContextClient::Cowork, AgentContextTarget::newTask(), prompt);
    EXPECT_TRUE(cowork.startsWith(QStringLiteral("claude://cowork/new?file=")));
    EXPECT_EQ(linkQuery(cowork), (QList<std::pair<QString, QString>>{{"file", materials.manifestURL},
                                                                     {"file", materials.fileURLs.at(0)},
                                                                     {"file", materials.fileURLs.at(1)}}));
    EXPECT_THROW(materials.link(AgentContextClient::Cowork, existing, prompt), AgentContextFailure);
}

TEST(AgentContextLink, AcceptsExactly8192Bytes)
{
    // Everything in the link except the directory, 26 bytes in all, and plain ASCII, so its size
    // in characters equals its size in bytes.
    const QString fixed = QStringLiteral("codex://new?prompt=p&path=");
    for (const auto &[length, accepted] : {std::pair{8192, true}, std::pair{8193, false}}) {
        SCOPED_TRACE(length);
        // "é" takes six bytes once encoded ("%C3%A9"): a mix of both reaches each length exactly.
        const qsizetype room = length - fixed.size();
        // For 8192 the room is 8166, which is 1361 times "é" and no "a". For 8193 it is 8167,
        // which adds one "a". The limit must therefore count encoded bytes: the directory has just
        // 1361 or 1362 characters before encoding.
        const QString directory = QString(room % 6, u'a') + QString(room / 6, QChar(0xE9));
        const AgentContextMaterials materials{directory, directory + QStringLiteral("/m"), {}};
        if (accepted) {
            EXPECT_EQ(materials.link(AgentContextClient::Codex, AgentContextTarget::newTask(), QStringLiteral("p"))
                          .toUtf8()
                          .size(),
                      8192);
        } else {
            try {
                materials.link(AgentContextClient::Codex, AgentContextTarget::newTask(), QStringLiteral("p"));
                ADD_FAILURE() << "accepted";
            } catch (const AgentContextFailure &failure) {
                EXPECT_EQ(failure.failureCase(), AgentContextFailure::Case::LinkTooLong);
            }
        }
    }
}

} // namespace
} // namespace zelvo
