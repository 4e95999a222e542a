// kitctl run as a process, the way scripts and reviewers use it: exit statuses and the error reports on stderr.

#include "tests/support/source_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using nlohmann::json;

// What one run of kitctl left behind: its exit status and both streams as raw bytes. The helpers
// fill it by position, as status, stdout, stderr, so the order of the fields must stay as it is.
struct KitctlRun
{
    int status = -1;
    QByteArray out;
    QByteArray err;

    /// The error report printed on stderr (its last line).
    json error() const
    {
        // Trimming drops the final newline, so the last piece of the split is the last line
        // printed and not an empty one. Empty output still splits into one empty piece, so last()
        // has something to return; it parses to a discarded value instead of throwing, because the
        // third argument turns exceptions off.
        const QList<QByteArray> lines = err.trimmed().split('\n');
        return json::parse(lines.last().toStdString(), nullptr, false);
    }
};

/// Runs kitctl with its data and Trash folders inside `home`.
KitctlRun kitctl(const test::TempDir &home, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Both variables are set: with HOME alone, an inherited XDG_DATA_HOME would still point the
    // run at the user's own data folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), args);
    // A timeout is recorded with EXPECT and not ASSERT, because GoogleTest's ASSERT macros return
    // without a value and so cannot be used in a function that returns a run. QProcess keeps both
    // streams buffered while it waits, so they can be read after the end.
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(u' ').toStdString();
    return KitctlRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Takes the list by value, so the shared table of commands keeps its "DB" words while the copy
// gets the path. The comparison is exact and minds the case: in {"db", "schema", "DB"} the first
// word stays the name of the command and only the last becomes the file.
QStringList withDatabase(QStringList args, const QString &database)
{
    // Every word "DB" stands for the database file.
    for (QString &arg : args) {
        if (arg == QLatin1String("DB"))
            arg = database;
    }
    return args;
}

/// Every command line that uses a database, with "DB" for its file; the ones that create a database come last.
const QList<QStringList> &databaseCommands()
{
    // Built once and handed out by reference. The missing-database test runs the list as it
    // stands, so a command that creates a database must not be added here; the newer-version test
    // appends such commands to a copy. S, T, P, C and R name nothing that exists: both tests
    // expect the database to be refused, whatever the ids are.
    static const QList<QStringList> commands = {
        {"space", "list", "--db", "DB"},
        {"space", "rename", "--db", "DB", "S", "N"},
        {"space", "archive", "--db", "DB", "S"},
        {"space", "reactivate", "--db", "DB", "S"},
        {"space", "delete", "--db", "DB", "S"},
        {"space", "move", "--db", "DB", "S", "--before", "T"},
        {"plan", "list", "S", "--db", "DB"},
        {"plan", "items", "P", "--db", "DB"},
        {"plan", "trash", "S", "C", "--db", "DB"},
        {"plan", "move", "S", "/tmp", "C", "--db", "DB"},
        {"plan", "retry", "P", "--db", "DB"},
        {"plan", "rollback", "P", "--db", "DB"},
        {"plan", "undo", "P", "--db", "DB"},
        {"plan", "recover", "--db", "DB"},
        {"db", "migrate", "--to", "v41", "DB"},
        {"db", "schema", "DB"},
        {"watch", "S", "--db", "DB"},
        {"import", "preserve", "list", "--db", "DB"},
        {"import", "preserve", "save", "R", "--db", "DB"},
        {"render", "--db", "DB", "--space", "S", "--size", "10x10", "-o", "never.png"},
    };
    return commands;
}

// All the commands share one path that must stay absent. The check after each run matters to the
// next one too: a file left by one command would let the following commands get past the refusal
// that is tested here.
TEST(KitctlProcess, AMissingDatabaseIsRefusedByEveryCommandThatDoesNotCreateOne)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("absent.sqlite"));
    for (const QStringList &command : databaseCommands()) {
        const KitctlRun run = kitctl(home, withDatabase(command, database));
        EXPECT_EQ(run.status, 1) << command.join(u' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(run.error()["error"]["kind"], "missingDatabase") << command.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(database)) << command.join(u' ').toStdString() << " created the file";
    }
}

TEST(KitctlProcess, DbOpenInitialisesAnEmptyOrMissingDataFolderAsStartUpDoes)
{
    test::TempDir home;
    const QString empty = home.makeDir(QStringLiteral("empty"));
    // The parent folder "not" is missing as well, so the command has to make both levels and not
    // just the last one.
    const QString missing = home.filePath(QStringLiteral("not/yet"));
    // The two folders go through the same checks, except for the mode of the folder itself, which
    // is compared only where the command had to make it.
    for (const QString &folder : {empty, missing}) {
        const KitctlRun open =
            kitctl(home, {QStringLiteral("db"), QStringLiteral("open"), QStringLiteral("--data-dir"), folder});
        ASSERT_EQ(open.status, 0) << folder.toStdString() << "\n" << open.err.toStdString();
        const QString database = QDir(folder).filePath(QStringLiteral("db.sqlite"));
        EXPECT_EQ(json::parse(open.out.trimmed().toStdString())["path"], database.toStdString());
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &info), 0) << folder.toStdString();
        // st_mode also carries the file type, so the mask keeps just the permission bits: 0100600,
        // a regular file, becomes 0600, which is read and write for the owner and nothing for
        // group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new database is private to its user";
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The empty folder got its mode from makeDir and not from kitctl, so only the folder made
        // by the command is held to 0700.
        if (folder == missing)
            EXPECT_EQ(info.st_mode & 0777, 0700u) << "a new data folder is private to its user";
        // The database is at the current schema: the commands that need an existing one accept it.
        const KitctlRun list = kitctl(home, {QStringLiteral("space"), QStringLiteral("list"), QStringLiteral("--db"),
                                             database});
        EXPECT_EQ(list.status, 0) << list.err.toStdString();
    }
    // A path that is a file cannot become the data folder; nothing is written.
    const QString file = home.writeFile(QStringLiteral("plain"), "x");
    const KitctlRun refused =
        kitctl(home, {QStringLiteral("db"), QStringLiteral("open"), QStringLiteral("--data-dir"), file});
    // The refusal may have any non-zero status. The check below then tells that the plain file was
    // not replaced by a folder of the same name.
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// Saves one picture under several names and asks for the hash of each. A name that stands for an
// image must give a hash, and the others must be refused, although the bytes would decode as a
// picture every time.
TEST(KitctlProcess, PhashHashesOnlyImagesAndDocumentsByTheirRecordedType)
{
    test::TempDir home;
    // The upper 32 of the 64 rows are painted blue below and the rest stays white, so the picture
    // is not one flat colour.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(20, 40, 200));
    struct Case
    {
        const char *name;
        bool hashed;
    };
    // The same picture bytes under each name: only the name decides the type, as it does for a file's record.
    const QList<Case> cases{{"photo.png", true}, {"clip.mp4", false}, {"song.mp3", false}, {"setup.zip", false},
                            {"noextension", false}};
    for (const Case &item : cases) {
        const QString path = home.filePath(QString::fromLatin1(item.name));
        // The format is named because QImage::save otherwise takes it from the suffix, and then
        // "setup.zip" or "noextension" could not be written as a PNG at all.
        ASSERT_TRUE(picture.save(path, "PNG")) << item.name;
        const KitctlRun run = kitctl(home, {QStringLiteral("relations"), QStringLiteral("phash"), path});
        if (item.hashed) {
            EXPECT_EQ(run.status, 0) << item.name << "\n" << run.err.toStdString();
            // Only the length of the hash is fixed here, not its value, so the test does not
            // depend on how the picture is reduced to a hash.
            EXPECT_EQ(json::parse(run.out.trimmed().toStdString())["hash"].get<std::string>().size(), 16u) << item.name;
        } else {
            EXPECT_EQ(run.status, 1) << item.name;
            EXPECT_EQ(run.error()["error"]["kind"], "unsupportedType") << item.name << "\n" << run.err.toStdString();
            // A refusal prints nothing on stdout, so a script that reads the hash from there
            // cannot take an error report for one.
            EXPECT_TRUE(run.out.isEmpty()) << item.name;
        }
    }
}

TEST(KitctlProcess, TheCommandsThatMakeADatabaseCreateIt)
{
    test::TempDir home;
    // The folder stays empty: from-folder has to create its database even when there is no file to
    // make a card of.
    const QString folder = home.makeDir(QStringLiteral("photos"));
    const QList<QStringList> creators = {
        {"db", "init", "DB"},
        {"space", "create", "--db", "DB", "--name", "Trip"},
        {"space", "from-folder", "--db", "DB", folder},
    };
    int index = 0;
    for (const QStringList &command : creators) {
        // Each command gets an absent file of its own, new-0.sqlite, new-1.sqlite and
        // new-2.sqlite. On a shared path the second command would find the database of the first
        // and show nothing about creating one.
        const QString database = home.filePath(QStringLiteral("new-%1.sqlite").arg(index++));
        const KitctlRun run = kitctl(home, withDatabase(command, database));
        EXPECT_EQ(run.status, 0) << command.join(u' ').toStdString() << "\n" << run.err.toStdString();
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &info), 0) << command.join(u' ').toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new database is private to its user";
    }
}

// Makes a current database, marks it as written by a later version, and expects every command to
// refuse it, those that create a database when there is none included.
TEST(KitctlProcess, ADatabaseOfANewerVersionIsRefusedEverywhere)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("newer.sqlite"));
    ASSERT_EQ(kitctl(home, {QStringLiteral("db"), QStringLiteral("init"), database}).status, 0);
    // One more row in the migrations table, "v99", names a step this kitctl does not know;
    // everything else in the file is as `db init` left it. The test's handle on the queue is a
    // temporary, dropped at the end of the statement and so before the first command runs.
    DatabaseQueue::open(database)->write(
        [](Database &db) { db.execute(QStringLiteral("INSERT INTO grdb_migrations (identifier) VALUES ('v99')")); });

    // This is a copy, so the appended commands do not reach the shared list, whose other user
    // needs it without them.
    QList<QStringList> commands = databaseCommands();
    commands.append({"space", "create", "--db", "DB", "--name", "Trip"});
    commands.append({"space", "from-folder", "--db", "DB", home.makeDir(QStringLiteral("photos"))});
    for (const QStringList &command : commands) {
        const KitctlRun run = kitctl(home, withDatabase(command, database));
        EXPECT_EQ(run.status, 1) << command.join(u' ').toStdString();
        // The kind of the error is left open, but its text has to name the unknown migration,
        // which tells the user what the file holds that this kitctl lacks.
        EXPECT_NE(run.err.indexOf("v99"), -1) << command.join(u' ').toStdString() << "\n" << run.err.toStdString();
    }
}

// The file is a valid SQLite database with a table that is not kitctl's. Besides the refusal, the
// test compares the whole file before and after, since a command could report an error and still
// have written something first.
TEST(KitctlProcess, AnotherApplicationsDatabaseIsRefusedAndLeftUnchanged)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("notes.sqlite"));
    DatabaseQueue::open(database)->write(
        [](Database &db) { db.execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")); });
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read after the writing queue has been let go and before the first command runs. Comparing
    // all bytes, rather than the list of tables, also catches a change to the file's header.
    const QByteArray before = file.readAll();
    file.close();

    // The three commands stand for three ways in: one that may create a database, one that changes
    // the schema and one that only reads.
    for (const QStringList &command : {QStringList{"space", "create", "--db", "DB", "--name", "Trip"},
                                       QStringList{"db", "migrate", "--to", "v41", "DB"}, QStringList{"space", "list", "--db", "DB"}}) {
        const KitctlRun run = kitctl(home, withDatabase(command, database));
        EXPECT_EQ(run.status, 1) << command.join(u' ').toStdString();
        EXPECT_EQ(run.error()["error"]["kind"], "foreignDatabase") << run.err.toStdString();
    }
    // The file was closed above, so opening it again starts at the beginning and readAll returns
    // the whole content and not just what follows an old position.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// Each command line breaks the usage in its own way: an option left out or without its value, an
// unknown command, option or version, a missing argument. They must give 2, which scripts can tell
// from the 1 of a well-formed command that is refused.
TEST(KitctlProcess, UsageErrorsExitWithTheUsageStatus)
{
    test::TempDir home;
    // No database "x" is made by the test, yet the expected kind is "usage" and not
    // "missingDatabase": the words are checked before the file is looked for.
    const QList<QStringList> commands = {
        {"space", "list"},
        {"space", "list", "--db"},
        {"space", "bogus", "--db", "x"},
        {"plan", "list", "--db", "x"},
        {"plan", "list", "S", "--db", "x", "--force", "1"},
        {"db", "migrate", "--to", "v999", "x"},
        {"meta"},
        {"nosuchcommand"},
    };
    for (const QStringList &command : commands) {
        const KitctlRun run = kitctl(home, command);
        EXPECT_EQ(run.status, 2) << command.join(u' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(run.error()["error"]["kind"], "usage") << command.join(u' ').toStdString();
    }
}

// `kitctl` runs the plan commands itself and hands every other command line to kitctl-full beside it.
TEST(KitctlProcess, ThePlanCommandsRunOnTheirOwnAndTheOthersAreHandedOver)
{
    test::TempDir home;
    const KitctlRun help = kitctl(home, {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    // The help goes to stderr. The two spaces before the name match an entry in its list of
    // commands rather than a mention of the word inside a sentence.
    for (const char *command : {"plan", "render", "space", "version"})
        EXPECT_TRUE(help.err.contains(QByteArray("  ") + command)) << command << "\n" << help.err.toStdString();
    const KitctlRun version = kitctl(home, {QStringLiteral("version")});
    EXPECT_EQ(version.status, 0);

    // Alone, without kitctl-full: the plan commands and the version still run; the others say what is missing.
    const QString alone = home.makeDir(QStringLiteral("alone")) + QStringLiteral("/kitctl");
    ASSERT_TRUE(QFile::copy(test::kitctlPath(), alone));
    // Set explicitly, so that the owner can run the copy whatever mode the original has.
    ASSERT_TRUE(QFile::setPermissions(alone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Starts the copy in the empty folder, where no kitctl-full lies beside it. Unlike kitctl(),
    // it passes on the test's own environment without moving HOME, so the command lines given to
    // it must name their database themselves.
    const auto runAlone = [&](const QStringList &args) {
        QProcess process;
        process.start(alone, args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return KitctlRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    const QString database = home.filePath(QStringLiteral("absent.sqlite"));
    // The same output with and without kitctl-full beside it shows that kitctl answers this one by
    // itself.
    EXPECT_EQ(runAlone({QStringLiteral("version")}).out, version.out);
    const KitctlRun plan = runAlone({QStringLiteral("plan"), QStringLiteral("list"), QStringLiteral("S"),
                                     QStringLiteral("--db"), database});
    EXPECT_EQ(plan.status, 1);
    // This error is the proof that the plan command ran: had it been handed over, the answer would
    // be "missingExecutable", as for the commands in the loop below.
    EXPECT_EQ(plan.error()["error"]["kind"], "missingDatabase");
    // An empty command line and "--help" are in the list because they too are handed over, so
    // without kitctl-full there is no help text, only the error.
    for (const QStringList &args : QList<QStringList>{{"space", "list", "--db", database}, {}, {"--help"}}) {
        const KitctlRun other = runAlone(args);
        EXPECT_EQ(other.status, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(other.error()["error"]["kind"], "missingExecutable") << other.err.toStdString();
        // The message has to give the path in the copy's own folder. That shows the program is
        // looked for beside the running kitctl and not beside the one the copy was made from.
        EXPECT_NE(other.error()["error"]["message"].get<std::string>().find("/alone/kitctl-full"), std::string::npos)
            << other.err.toStdString();
    }
}

/// The libraries the dynamic loader maps for an executable (their file names, "libQt6Core.so.6"), everything it needs
/// included: the list `ldd` prints, asked of the loader itself, which maps them and stops before the program runs.
QStringList loadedLibraries(const QString &executable)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The loader prints its list and exits before the program's own code runs, so the argument is
    // not acted on while the variable is set.
    process.start(executable, {QStringLiteral("version")});
    EXPECT_TRUE(process.waitForFinished(60000)) << executable.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList libraries;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // A line such as "libQt6Core.so.6 => /usr/lib/libQt6Core.so.6 (0x7f00)" is cut at the
        // spaces and its first piece kept, here "libQt6Core.so.6". The prefix check then drops
        // entries that are no ordinary library, such as linux-vdso or the loader itself, which is
        // listed by its full path, and also the empty piece after the last newline.
        const QString name = QString::fromUtf8(line.trimmed().split(' ').value(0));
        if (name.startsWith(QLatin1String("lib")))
            libraries.append(name);
    }
    return libraries;
}

// The anchor is needed because filter keeps a name when the expression matches anywhere in it.
QStringList loadedQtLibraries(const QString &executable)
{
    return loadedLibraries(executable).filter(QRegularExpression(QStringLiteral("^libQt")));
}

// `kitctl` starts as fast as a small tool only while it maps QtCore and no other Qt library: QtGui alone brings some
// thirty libraries (X11, GL, fonts, D-Bus, ...). kitctl-full, which reads images, is the listing's counterpart.
TEST(KitctlProcess, TheLeanKitctlLoadsNoQtLibraryButQtCore)
{
    const QString lean = test::kitctlPath();
    // kitctl-full is expected in the same folder as kitctl, which is also where kitctl looks for
    // it.
    const QString full = QFileInfo(lean).dir().filePath(QStringLiteral("kitctl-full"));

    const QStringList leanQt = loadedQtLibraries(lean);
    ASSERT_FALSE(leanQt.isEmpty()) << "the loader listed nothing: the check would pass whatever kitctl links";
    // The dot at the end of the prefix matters: without it a different library whose name merely
    // begins the same, such as libQt6Core5Compat, would pass as QtCore.
    for (const QString &library : leanQt)
        EXPECT_TRUE(library.startsWith(QLatin1String("libQt6Core."))) << library.toStdString();

    const QStringList fullQt = loadedQtLibraries(full);
    // This half checks the check: the listing has to show QtGui for a program that uses it, or its
    // absence from the lean list would mean nothing.
    EXPECT_TRUE(std::any_of(fullQt.begin(), fullQt.end(),
                            [](const QString &library) { return library.startsWith(QLatin1String("libQt6Gui.")); }))
        << fullQt.join(u' ').toStdString();
}

// Nor does it map libcrypto, which only a relation scan needs (through its digest module) and which took about as
// long to load as the schema of a new database takes to write. kitctl-full hashes with it directly.
TEST(KitctlProcess, TheLeanKitctlLoadsNoLibcrypto)
{
    const QString lean = test::kitctlPath();
    const QString full = QFileInfo(lean).dir().filePath(QStringLiteral("kitctl-full"));
    // The dot ends the library's name, so "libcrypto.so.3" matches in whatever version is
    // installed, while a longer name that starts with the same letters does not.
    const auto crypto = [](const QString &library) { return library.startsWith(QLatin1String("libcrypto.")); };

    const QStringList leanLibraries = loadedLibraries(lean);
    // none_of is true for an empty list, so without this the check below would pass even if the
    // loader had printed nothing.
    ASSERT_FALSE(leanLibraries.isEmpty()) << "the loader listed nothing: the check would pass whatever kitctl links";
    EXPECT_TRUE(std::none_of(leanLibraries.begin(), leanLibraries.end(), crypto))
        << leanLibraries.join(u' ').toStdString();
    const QStringList fullLibraries = loadedLibraries(full);
    // As with QtGui above, kitctl-full shows that the library turns up in the listing when a
    // program does link it.
    EXPECT_TRUE(std::any_of(fullLibraries.begin(), fullLibraries.end(), crypto))
        << fullLibraries.join(u' ').toStdString();
}

// Goes through three cases: no file, a file that may not be read, and a readable file with nothing
// to tell. The first two are errors with kinds of their own; the third is a success.
TEST(KitctlProcess, MetaSaysWhenTheFileIsMissingOrUnreadable)
{
    test::TempDir home;
    const KitctlRun missing = kitctl(home, {QStringLiteral("meta"), home.filePath(QStringLiteral("gone.jpg"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.error()["error"]["kind"], "missingFile");
    EXPECT_NE(missing.err.indexOf("it does not exist"), -1) << missing.err.toStdString();
    EXPECT_EQ(missing.out.trimmed(), QByteArray());

    // Root may read a file whatever its mode, so no denial would come and this part is left out
    // when the tests run as root.
    if (::geteuid() != 0) {
        // The file exists and has content; mode 0, set on the next line, takes the right to read
        // it away from its owner as well.
        const QString locked = home.writeFile(QStringLiteral("locked.jpg"), "not really a jpeg");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        const KitctlRun unreadable = kitctl(home, {QStringLiteral("meta"), locked});
        EXPECT_EQ(unreadable.status, 1);
        EXPECT_EQ(unreadable.error()["error"]["kind"], "unreadableFile");
        EXPECT_NE(unreadable.err.indexOf("permission is denied"), -1) << unreadable.err.toStdString();
    }

    // A readable file without native metadata is no error.
    const KitctlRun plain = kitctl(home, {QStringLiteral("meta"), home.writeFile(QStringLiteral("notes.txt"), "text")});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    // "null" rather than empty output keeps stdout valid JSON, so a caller can parse the answer
    // without a special case.
    EXPECT_EQ(plain.out.trimmed(), QByteArray("null"));
}

/// A space made from a folder with the given files; returns its id and the card id of each file, by name.
struct FolderSpace
{
    QString id;
    // The key is the bare file name, without its folder. Two files of the same name in different
    // subfolders would share one entry, the later card replacing the earlier, so the folders used
    // with this helper must be flat.
    QHash<QString, QString> cardByName;
};

// Runs `space from-folder` and turns its answer into a FolderSpace. The "--cards" option is
// essential: without it the command prints only the number of cards, and there would be no ids to
// collect.
FolderSpace spaceFromFolder(const test::TempDir &home, const QString &database, const QString &folder)
{
    const KitctlRun run = kitctl(home, {QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"),
                                  database, QStringLiteral("--cards"), folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // This parse throws when the output is not JSON. The check above has then already recorded
    // stderr, so the reason for a failed run is shown before the test ends.
    const json answer = json::parse(run.out.toStdString());
    FolderSpace space{QString::fromStdString(answer["id"].get<std::string>()), {}};
    for (const json &card : answer["cards"]) {
        space.cardByName.insert(QFileInfo(QString::fromStdString(card["path"].get<std::string>())).fileName(),
                                QString::fromStdString(card["id"].get<std::string>()));
    }
    return space;
}

/// A space made from a folder of `names`, each holding "x".
FolderSpace spaceOfFiles(test::TempDir &home, const QString &database, const QString &folderName,
                         const QStringList &names)
{
    // makeDir returns the full path, which kitctl needs, while writeFile takes a path relative to
    // `home`; that is why the files are written through the folder's name and not through this
    // variable.
    const QString folder = home.makeDir(folderName);
    for (const QString &name : names)
        home.writeFile(folderName + u'/' + name, "x");
    return spaceFromFolder(home, database, folder);
}

// Copies cards of one source space into a new destination for every way of writing the list. The
// mode is "copy", as the later cases name the same source cards again.
TEST(KitctlProcess, SpaceTransferTakesTheCardsAsItsUsageSays)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const FolderSpace source = spaceOfFiles(home, database, QStringLiteral("source"), {"a.txt", "b.txt", "c.txt"});
    const QString a = source.cardByName.value("a.txt");
    const QString b = source.cardByName.value("b.txt");
    const QString c = source.cardByName.value("c.txt");
    struct Case
    {
        const char *name;
        QStringList cards;
        qsizetype transferred;
        /// The cards come before the other options rather than last.
        bool cardsFirst = false;
    };
    // The cases give the same option in different shapes. The comma list is a single word holding
    // two ids, so a and c make 2 cards; the repeated option must add up to 2 and not keep just its
    // last value.
    const Case cases[] = {
        {"ids after one option", {"--cards", a, b, c}, 3},
        {"a comma list", {"--cards", a + u',' + c}, 2},
        {"the option given twice", {"--cards", b, "--cards", c}, 2},
        {"ids, then the other options", {"--cards", a, b}, 2, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Every case gets a destination of its own, so the cards of one case cannot be mixed up
        // with those of another.
        const KitctlRun made = kitctl(home, {QStringLiteral("space"), QStringLiteral("create"), QStringLiteral("--db"),
                                             database, QStringLiteral("--name"), QString::fromLatin1(test.name)});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const QString destination =
            QString::fromStdString(json::parse(made.out.toStdString())["id"].get<std::string>());
        const QStringList others{QStringLiteral("--from"), source.id,    QStringLiteral("--to"),
                                 destination,             QStringLiteral("--mode"), QStringLiteral("copy")};
        QStringList args{QStringLiteral("space"), QStringLiteral("transfer"), QStringLiteral("--db"), database};
        // In the last case the words are "--cards a b --from ...": the list has to end at the next
        // option, which must be read as an option and not as a third card.
        args << (test.cardsFirst ? test.cards + others : others + test.cards);
        const KitctlRun run = kitctl(home, args);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const json answer = json::parse(run.out.toStdString());
        EXPECT_EQ(answer["destination"], destination.toStdString());
        EXPECT_EQ(answer["createdCards"].size(), size_t(test.transferred)) << answer.dump();
    }
    // Nothing after the option is no list of cards.
    const KitctlRun empty = kitctl(home, {QStringLiteral("space"), QStringLiteral("transfer"), QStringLiteral("--db"),
                                          database, QStringLiteral("--from"), source.id, QStringLiteral("--to"),
                                          source.id, QStringLiteral("--mode"), QStringLiteral("copy"),
                                          QStringLiteral("--cards")});
    // Status 2 marks this as a usage error, so an option with nothing after it is not taken for a
    // transfer of no cards that succeeds.
    EXPECT_EQ(empty.status, 2) << empty.err.toStdString();
}

// The lean kitctl reads no image; a command that makes references is handed over to kitctl-full, which records each
// image's aspect ratio as the application does.
TEST(KitctlProcess, ASpaceMadeThroughKitctlHasTheAspectRatiosOfItsImages)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    struct Case
    {
        const char *name;
        QSize size;
        // Width divided by height, as 40 / 20 = 2.0 and 10 / 30 = 1/3; nothing for a file that is
        // not an image.
        std::optional<double> aspect;
    };
    const Case cases[] = {
        {"wide.png", QSize(40, 20), 2.0},
        {"tall.png", QSize(10, 30), 1.0 / 3.0},
        {"notes.txt", QSize(), std::nullopt},
    };
    for (const Case &c : cases) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(c.name));
        // A default QSize is -1 by -1 and therefore not valid, which is how the text file is told
        // from the images.
        if (c.size.isValid()) {
            QImage image(c.size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(path, "PNG"));
        } else {
            home.writeFile(QStringLiteral("photos/") + QString::fromUtf8(c.name), "text");
        }
    }
    const FolderSpace space = spaceFromFolder(home, database, folder);
    // The text file gets a card like the pictures; only its aspect ratio is missing.
    ASSERT_EQ(space.cardByName.size(), 3);

    const auto queue = zelvo::DatabaseQueue::open(database);
    // An ASSERT that fails in here leaves only the lambda and not the test. Nothing follows the
    // call, so that is enough; code added after it would still run.
    queue->read([&](zelvo::Database &db) {
        for (const Case &c : cases) {
            const QString path = QDir(folder).filePath(QString::fromUtf8(c.name));
            const auto value =
                db.fetchScalar(QStringLiteral("SELECT aspect_ratio FROM file_refs WHERE current_path = ?"), {path});
            // Two kinds of absence are kept apart: an empty optional means that no row has this
            // path, which fails the test, while a null inside it means that the file is recorded
            // without an aspect ratio.
            ASSERT_TRUE(value.has_value()) << c.name;
            if (c.aspect) {
                ASSERT_FALSE(value->isNull()) << c.name;
                // 1/3 has no exact binary form, so the stored value is compared within a small
                // tolerance.
                EXPECT_NEAR(value->toDouble(), *c.aspect, 1e-9) << c.name;
            } else {
                EXPECT_TRUE(value->isNull()) << c.name;
            }
        }
    });
}

TEST(KitctlProcess, SpaceFromFolderCountsNamesThatAreNotUtf8)
{
    test::TempDir home;
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    // The byte E9 is an accented e in Latin-1 but no valid UTF-8 when a dot follows it. The name
    // is put together as bytes, since a QString would be encoded again on its way to the file
    // system. The dot also ends the hex escape, which would swallow a following hex digit.
    const QByteArray latin1Name = QFile::encodeName(folder) + "/caf\xe9.txt";
    // The file is made with the system call, which takes the bytes as they are. O_EXCL makes it
    // fail if the name is already there.
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const KitctlRun run = kitctl(home, {QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"),
                                        home.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--cards"), folder});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    // The file is counted but gets no card, so a.txt is the only one in the list, and the command
    // still succeeds.
    EXPECT_EQ(answer["undecodableNames"], 1);
    EXPECT_EQ(answer["cards"].size(), 1u);
}

// A space is made from a folder by the lean kitctl itself, kitctl-full not needed; it prints the number of cards, and
// every card only when asked for them, of the same space either way.
TEST(KitctlProcess, SpaceFromFolderRunsInTheLeanKitctlAndListsTheCardsOnlyWhenAsked)
{
    test::TempDir home;
    const QString folder = home.makeDir(QStringLiteral("notes"));
    for (int i = 0; i < 5; ++i)
        home.writeFile(QStringLiteral("notes/n-%1.txt").arg(i), "x");
    // The copy is alone in its folder, so a command line that had to be handed over would fail and
    // could not pass unnoticed.
    const QString alone = home.makeDir(QStringLiteral("alone")) + QStringLiteral("/kitctl");
    ASSERT_TRUE(QFile::copy(test::kitctlPath(), alone));
    ASSERT_TRUE(QFile::setPermissions(alone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const struct
    {
        const char *name;
        // Whether "--cards" is given; it also decides which of the two forms of the answer is
        // expected.
        bool cards;
    } cases[] = {{"summary", false}, {"cards", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A database for each form, summary.sqlite and cards.sqlite, so both runs start without
        // one and the second does not add to the first.
        const QString database = home.filePath(QStringLiteral("%1.sqlite").arg(QLatin1String(c.name)));
        QStringList args{QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"), database};
        if (c.cards)
            args << QStringLiteral("--cards");
        QProcess process;
        // The folder is appended here, after the optional "--cards", and so stays the last word in
        // both cases.
        process.start(alone, args << folder);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitCode(), 0) << err.toStdString();
        const json answer = json::parse(process.readAllStandardOutput().toStdString());
        EXPECT_EQ(answer["undecodableNames"], 0);
        // The answer holds either the list or the number, never both, so each key is checked for
        // being there in one case and for being absent in the other.
        EXPECT_EQ(answer.contains("cards"), c.cards) << answer.dump();
        EXPECT_EQ(answer.contains("cardCount"), !c.cards) << answer.dump();
        if (c.cards)
            EXPECT_EQ(answer["cards"].size(), 5u);
        else
            EXPECT_EQ(answer["cardCount"], 5);
        // The printed answer is checked against the database itself: whichever form was asked for,
        // five rows must belong to the id it gives. The tables keep that id as session_id.
        const auto queue = zelvo::DatabaseQueue::open(database);
        queue->read([&](zelvo::Database &db) {
            EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?"),
                                     {QString::fromStdString(answer["id"].get<std::string>())})
                          ->toInt64(),
                      5);
            // Made without a write-ahead log, the database is left with one, as kitctl leaves every database.
            EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA journal_mode"))->toText(), QStringLiteral("wal"));
        });
    }
}

// A detection pass is run by the lean kitctl itself, kitctl-full not needed: files without pictures need nothing more,
// and the pictures of date-stamped versions are hashed by the image module beside it, with the same answer and the
// same stored groups as kitctl-full gives for a copy of the same database.
TEST(KitctlProcess, RelationsScanRunsInTheLeanKitctlAndHashesPicturesThroughItsImageModule)
{
    test::TempDir home;
    const QString folder = home.makeDir(QStringLiteral("receipts"));
    for (const char *name : {"a.txt", "b.txt"})
        home.writeFile(QStringLiteral("receipts/") + QString::fromUtf8(name), "the same bytes");
    // Two pictures alike but not the same, one a month after the other.
    for (const auto &[name, shade] : {std::pair{"receipt 2024-01-05.png", 0}, std::pair{"receipt 2024-02-10.png", 3}}) {
        // Both pictures are the same grey ramp from left to right, so they look alike, and the
        // shade makes their bytes differ.
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // With 64 columns, x * 4 runs from 0 to 252, so the remainder changes nothing, and
                // a shade of 3 ends at 255, so the limit cuts nothing either. The second picture
                // is simply 3 levels lighter in every column.
                const int grey = std::min(255, (x * 4) % 256 + shade);
                image.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
        ASSERT_TRUE(image.save(QDir(folder).filePath(QString::fromUtf8(name)), "PNG"));
    }
    const QString lean = home.filePath(QStringLiteral("lean.sqlite"));
    // The returned ids are not needed here; the call is made for the database it leaves.
    spaceFromFolder(home, lean, folder);
    const QString full = home.filePath(QStringLiteral("full.sqlite"));
    // Copied before either scan, so both programs start from the same rows with the same ids and
    // their answers can be compared word for word.
    ASSERT_TRUE(QFile::copy(lean, full));

    // kitctl-full is not copied into this folder, so the scan below has to be done by the lean
    // kitctl and its modules.
    const QString aloneFolder = home.makeDir(QStringLiteral("alone"));
    const QString alone = aloneFolder + QStringLiteral("/kitctl");
    ASSERT_TRUE(QFile::copy(test::kitctlPath(), alone));
    ASSERT_TRUE(QFile::setPermissions(alone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Its modules beside it: the image module for the pictures, the digest module for the contents of the others.
    for (const QString &module : {QStringLiteral("kitctl-image-reader.so"), QStringLiteral("kitctl-digest.so")}) {
        ASSERT_TRUE(
            QFile::copy(QFileInfo(test::kitctlPath()).dir().filePath(module), QDir(aloneFolder).filePath(module)));
    }
    QProcess process;
    process.start(alone, {QStringLiteral("relations"), QStringLiteral("scan"), QStringLiteral("--db"), lean});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    ASSERT_EQ(process.exitCode(), 0) << err.toStdString();
    // The exit status alone is not trusted: stderr must not mention either module, as a run with a
    // complaint about one could still end with 0.
    EXPECT_EQ(err.indexOf("image module"), -1) << err.toStdString();
    EXPECT_EQ(err.indexOf("digest module"), -1) << err.toStdString();
    const json answer = json::parse(process.readAllStandardOutput().toStdString());
    // Four files are scanned. The two texts hold the same bytes and make the one duplicate group;
    // the two receipts, alike but dated a month apart, make the one proposed version cluster and
    // no second duplicate group.
    EXPECT_EQ(answer["scannedRefs"], 4) << answer.dump();
    EXPECT_EQ(answer["duplicateGroups"], 1) << answer.dump();
    EXPECT_EQ(answer["proposedVersionClusters"], 1) << answer.dump();

    const KitctlRun byFull = kitctl(home, {QStringLiteral("relations"), QStringLiteral("scan"), QStringLiteral("--db"),
                                           full});
    ASSERT_EQ(byFull.status, 0) << byFull.err.toStdString();
    // The JSON values are compared as a whole, so a field that only one of the programs prints
    // fails the test as well.
    EXPECT_EQ(json::parse(byFull.out.toStdString()), answer);
    // Reads the groups a scan stored as one line of text each. The query fixes their order, since
    // SQLite promises none without ORDER BY and the two lists are compared position by position.
    // Evidence may be null and then counts as empty text.
    const auto storedGroups = [](const QString &database) {
        QStringList groups;
        zelvo::DatabaseQueue::open(database)->read([&](zelvo::Database &db) {
            for (const zelvo::Row &row : db.fetchAll(QStringLiteral("SELECT kind, status, natural_key, evidence FROM "
                                                                    "relation_groups ORDER BY kind, natural_key")))
                groups.append(row.text(u"kind") + u' ' + row.text(u"status") + u' ' + row.text(u"natural_key") + u' '
                              + row.optionalText(u"evidence").value_or(QString()));
        });
        return groups;
    };
    EXPECT_EQ(storedGroups(lean), storedGroups(full));
}

// The command prints the space before its commit is copied from the write-ahead log into the database file, and copies
// it before it ends: the file alone, as a backup of it would take, holds the whole space.
TEST(KitctlProcess, SpaceFromFolderLeavesTheSpaceInTheDatabaseFile)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    for (int i = 0; i < 200; ++i)
        home.writeFile(QStringLiteral("photos/f-%1.txt").arg(i), "x");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    // The printed list must be complete first, so that the count read from the copy is compared
    // with what the command claimed.
    ASSERT_EQ(space.cardByName.size(), 200);

    const QString copy = home.filePath(QStringLiteral("copy.sqlite"));
    // Only the main file is copied. A commit still waiting in db.sqlite-wal would not be in the
    // copy, and the count below would fall short of 200.
    ASSERT_TRUE(QFile::copy(database, copy));
    const auto reopened = zelvo::DatabaseQueue::open(copy);
    reopened->read([&](zelvo::Database &db) {
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?"), {space.id})
                      ->toInt64(),
                  200);
    });
}

// Makes a plan of which one item can be done and the other cannot, then one that can be done in
// full, and compares their exit statuses.
TEST(KitctlProcess, APlanThatEndsPartialExitsNonZero)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    home.writeFile(QStringLiteral("photos/b.txt"), "b");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    const QString destination = home.makeDir(QStringLiteral("sorted"));

    // b.txt is replaced by another file of the same name: the plan must not move it, so it ends partial.
    QFile::remove(home.filePath(QStringLiteral("photos/b.txt")));
    // The old file was removed first and not overwritten, so this is a different file under the
    // same path and not the recorded one with new content.
    home.writeFile(QStringLiteral("photos/b.txt"), "another file");

    const KitctlRun run = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, destination,
                                  space.cardByName.value(QStringLiteral("a.txt")),
                                  space.cardByName.value(QStringLiteral("b.txt")), QStringLiteral("--db"), database});
    // Status 3 sets a plan that ran and finished only in part apart from the 1 of a refusal. The
    // report is on stdout as for a full success, so it is parsed below.
    EXPECT_EQ(run.status, 3) << run.out.toStdString() << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    EXPECT_EQ(answer["report"]["status"], "partial");
    // The one item done is a.txt; b.txt is the one left out.
    EXPECT_EQ(answer["report"]["done"], 1);
    EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral("/a.txt")));

    // A run that does everything exits 0: a.txt goes back where it came from.
    const KitctlRun back = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, folder,
                                         space.cardByName.value(QStringLiteral("a.txt")), QStringLiteral("--db"),
                                         database});
    EXPECT_EQ(back.status, 0) << back.out.toStdString() << back.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/a.txt"))));
}

// Brings the database into the states that a running plan and a running rollback leave, without
// running either, and checks that archive and delete refuse the space until the work is recorded
// as ended.
TEST(KitctlProcess, ASpaceWhosePlanRunsIsNeitherArchivedNorDeleted)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    // Opens the database for one statement and lets go of it on return, so the test holds no
    // connection of its own while the next kitctl runs.
    const auto sql = [&](const QString &statement, const SqlArguments &arguments = {}) {
        const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(database);
        queue->write([&](Database &db) { db.execute(statement, arguments); });
    };
    // Reads the space's status as stored. A space without a row gives "gone", which the end of the
    // test uses to tell a deleted space from one in any stored state.
    const auto status = [&] {
        const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(database);
        return queue->read([&](Database &db) {
            const std::optional<SqlValue> value
                = db.fetchScalar(QStringLiteral("SELECT status FROM sessions WHERE id = ?"), {space.id});
            return value ? value->toText() : QStringLiteral("gone");
        });
    };
    // Both commands must fail with the same error case, so a refusal for some other reason, such
    // as an unknown id, does not count.
    const auto refused = [&](const char *command) {
        const KitctlRun run = kitctl(
            home, {QStringLiteral("space"), QString::fromLatin1(command), QStringLiteral("--db"), database, space.id});
        EXPECT_NE(run.status, 0) << command << ": " << run.out.toStdString();
        EXPECT_EQ(run.error()["error"]["kind"], "store") << command << ": " << run.err.toStdString();
        EXPECT_EQ(run.error()["error"]["case"], "sessionApplying") << command << ": " << run.err.toStdString();
    };

    // A run (here or in another program) holds the space applying: archiving it would leave the run unable to end.
    sql(QStringLiteral("UPDATE sessions SET status = 'applying' WHERE id = ?"), {space.id});
    refused("archive");
    // The refusal must also leave the status as it was, or the run that holds the space would find
    // it changed.
    EXPECT_EQ(status(), QStringLiteral("applying"));

    // A rollback under way leaves its plan's status alone; its last row tells it.
    sql(QStringLiteral("UPDATE sessions SET status = 'active' WHERE id = ?"), {space.id});
    const QString destination = home.makeDir(QStringLiteral("sorted"));
    // A real move gives a plan id that exists, to which the audit rows below are tied.
    const KitctlRun moved = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, destination,
                                          space.cardByName.value(QStringLiteral("a.txt")), QStringLiteral("--db"),
                                          database});
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    const QString planId
        = QString::fromStdString(json::parse(moved.out.toStdString())["report"]["planId"].get<std::string>());
    // Archived before the delete is tried, so the status gives no hint of work under way; what
    // stops the delete below is then the audit row alone.
    ASSERT_EQ(kitctl(home, {QStringLiteral("space"), QStringLiteral("archive"), QStringLiteral("--db"), database,
                            space.id})
                  .status,
              0);
    // Both rows get the same time, so only the order in which they are inserted puts "finished"
    // after "started".
    const QString audit = QStringLiteral("INSERT INTO audit_log (session_id, plan_id, event, ts) "
                                         "VALUES (?, ?, ?, '2024-05-01 10:00:00.000')");
    sql(audit, {space.id, planId, QStringLiteral("rollback_started")});
    refused("delete");
    // Still archived: the refused delete neither removed the space nor changed its status.
    EXPECT_EQ(status(), QStringLiteral("archived"));

    // With this row the rollback is over, and the very command that was refused above must
    // succeed.
    sql(audit, {space.id, planId, QStringLiteral("rollback_finished")});
    const KitctlRun deleted = kitctl(home, {QStringLiteral("space"), QStringLiteral("delete"), QStringLiteral("--db"),
                                            database, space.id});
    EXPECT_EQ(deleted.status, 0) << deleted.err.toStdString();
    EXPECT_EQ(status(), QStringLiteral("gone"));
}

// Checks which cards `plan move` accepts, first with lists that hold one it must refuse, then with
// a list that names a card twice. The lists that are refused must leave neither a plan nor a moved
// file.
TEST(KitctlProcess, PlanMoveReadsTheNamedCardsOfTheSpaceOnly)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    home.writeFile(QStringLiteral("photos/b.txt"), "b");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    const QString other = home.makeDir(QStringLiteral("other"));
    home.writeFile(QStringLiteral("other/c.txt"), "c");
    // The second space is in the same database, so its card is found when looked up and fails only
    // for belonging elsewhere.
    const FolderSpace otherSpace = spaceFromFolder(home, database, other);
    const QString destination = home.makeDir(QStringLiteral("sorted"));
    const QString a = space.cardByName.value(QStringLiteral("a.txt"));
    const QString b = space.cardByName.value(QStringLiteral("b.txt"));

    struct Refusal
    {
        QStringList cards;
        const char *errorCase;
    };
    // This id exists in the other space and gives "sessionMismatch"; an id that exists nowhere
    // gives "cardNotFound". The last two lists below hold both in opposite orders, so the answer
    // has to change with the order.
    const QString elsewhere = otherSpace.cardByName.value(QStringLiteral("c.txt"));
    // The first card in the order named that cannot be used is the one refused.
    for (const Refusal &c : {Refusal{{a, QStringLiteral("NO-SUCH-CARD")}, "cardNotFound"},
                             Refusal{{elsewhere, a}, "sessionMismatch"},
                             Refusal{{a, QStringLiteral("NO-SUCH-CARD"), elsewhere}, "cardNotFound"},
                             Refusal{{a, elsewhere, QStringLiteral("NO-SUCH-CARD")}, "sessionMismatch"}}) {
        SCOPED_TRACE(c.errorCase);
        const KitctlRun run = kitctl(home, QStringList{QStringLiteral("plan"), QStringLiteral("move"), space.id,
                                                       destination}
                                               + c.cards + QStringList{QStringLiteral("--db"), database});
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_EQ(run.error()["error"]["case"], c.errorCase) << run.err.toStdString();
    }
    // Nothing was planned or moved.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/a.txt"))));
    // An empty list means that no draft was stored either, even for the lists whose first card
    // could have been moved.
    EXPECT_EQ(kitctl(home, {QStringLiteral("plan"), QStringLiteral("list"), space.id, QStringLiteral("--db"), database})
                  .out.trimmed(),
              QByteArray("[]"));

    // A card named twice moves once; the report lists each item in the order the cards were named.
    qputenv("ZELVO_KITCTL_PHASES", "1");
    const KitctlRun run = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, destination, b, a, b,
                                        QStringLiteral("--db"), database});
    // kitctl() copies this process's environment into the child, which is how the variable reached
    // it. It is removed again at once, so that later runs print no timings.
    qunsetenv("ZELVO_KITCTL_PHASES");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    // The words b, a, b name two different cards and so give two items, with b first because it
    // was named first.
    ASSERT_EQ(answer["items"].size(), 2u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(answer["items"][0]["toPath"].get<std::string>())).fileName(),
              QStringLiteral("b.txt"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(answer["items"][1]["toPath"].get<std::string>())).fileName(),
              QStringLiteral("a.txt"));
    EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral("/b.txt")));
    // Asked for, the phase timings go to stderr only: stdout held the report alone.
    EXPECT_TRUE(run.err.contains("phase execute")) << run.err.toStdString();
}

// A long list is read in stretches side by side: whichever stretch holds it, the first card in the order named that
// cannot be used is the one refused, and the items keep the order the cards were first named in.
TEST(KitctlProcess, PlanMoveReadsALongListAsItReadsAShortOne)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    const FolderSpace space = spaceOfFiles(home, database, QStringLiteral("photos"), names);
    const QString elsewhere = spaceOfFiles(home, database, QStringLiteral("other"), {QStringLiteral("d.txt")})
                                  .cardByName.value(QStringLiteral("d.txt"));
    const QString a = space.cardByName.value(QStringLiteral("a.txt"));
    const QString b = space.cardByName.value(QStringLiteral("b.txt"));
    const QString c = space.cardByName.value(QStringLiteral("c.txt"));
    const QString destination = home.makeDir(QStringLiteral("sorted"));
    // Several thousand ids naming the space's three cards over and over, with a card put in at some places.
    const auto named = [&](const std::vector<std::pair<int, QString>> &putIn) {
        QStringList cards;
        // The remainders 0, 1 and 2 give c, a and b, so the list reads c, a, b, c, a, b and so on
        // through 6000 ids. That order differs from the alphabetical one, which lets the end of
        // the test tell the order of naming from an order by name.
        for (int i = 0; i < 6000; ++i)
            cards.append(i % 3 == 0 ? c : i % 3 == 1 ? a : b);
        // A card put in replaces the id at its position and does not push the others along, so the
        // list keeps its 6000 ids and position 5999 is the last.
        for (const auto &[at, card] : putIn)
            cards[at] = card;
        return QStringList{QStringLiteral("plan"), QStringLiteral("move"), space.id, destination} + cards
            + QStringList{QStringLiteral("--db"), database};
    };
    const QString missing = QStringLiteral("NO-SUCH-CARD");
    struct Refusal
    {
        // Positions in the list, counted from 0, each with the card to put there.
        std::vector<std::pair<int, QString>> putIn;
        const char *errorCase;
    };
    // The places are spread over the list: the very last id, two in the later half, one early and
    // one in the middle, and a pair close together at 2999 and 3001. In each pair the lower
    // position must win, so 4500 from another space beats the missing card at 5000.
    for (const Refusal &r : {Refusal{{{5999, missing}}, "cardNotFound"},
                             Refusal{{{4500, elsewhere}, {5000, missing}}, "sessionMismatch"},
                             Refusal{{{100, missing}, {3000, elsewhere}}, "cardNotFound"},
                             Refusal{{{2999, elsewhere}, {3001, missing}}, "sessionMismatch"}}) {
        SCOPED_TRACE(r.errorCase);
        const KitctlRun run = kitctl(home, named(r.putIn));
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_EQ(run.error()["error"]["case"], r.errorCase) << run.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/a.txt"))));

    // Nothing is put in, so every id is usable and the 6000 words come down to three items.
    const KitctlRun run = kitctl(home, named({}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    ASSERT_EQ(answer["items"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The first three ids of the list, by file name: the order of first naming, kept through
        // all the repeats.
        const QString expected = QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}
                                     .at(i);
        EXPECT_EQ(QFileInfo(QString::fromStdString(answer["items"][i]["toPath"].get<std::string>())).fileName(),
                  expected);
        EXPECT_TRUE(QFileInfo::exists(destination + u'/' + expected)) << expected.toStdString();
    }
}

// The named ids go to the database as one list: an id with quotes, backslashes, control characters or other
// scripts is looked up as the text it is.
TEST(KitctlProcess, PlanMoveFindsCardsWhoseIdsAreAnyText)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    const FolderSpace space = spaceOfFiles(home, database, QStringLiteral("photos"), names);
    // Each id has something that JSON escapes or that is not ASCII; the last one even looks like
    // the start of a JSON list within its text.
    const QStringList ids{QStringLiteral("quote\"d\\back"), QStringLiteral("tab\tline\n\u0001"),
                          QStringLiteral("卡片 \U0001F5C2 [\"x\"]")};
    // The ids are changed directly in the database after the space is made, names and ids paired
    // by position. From here on the ids in `space.cardByName` are out of date and only `ids` may
    // be used to name a card.
    DatabaseQueue::open(database)->write([&](Database &db) {
        for (int i = 0; i < names.size(); ++i)
            db.execute(QStringLiteral("UPDATE cards SET id = ? WHERE id = ?"), {ids.at(i), space.cardByName.value(names.at(i))});
    });
    const QString destination = home.makeDir(QStringLiteral("sorted"));

    // The second id is the first one cut off before "\back". It must not be found, so a lookup
    // that stops at the backslash or matches by the beginning of an id fails here.
    const KitctlRun missing = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, destination,
                                            ids.at(0), QStringLiteral("quote\"d"), QStringLiteral("--db"), database});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.error()["error"]["case"], "cardNotFound") << missing.err.toStdString();

    const KitctlRun run = kitctl(home, QStringList{QStringLiteral("plan"), QStringLiteral("move"), space.id, destination}
                                           + QStringList{ids.at(2), ids.at(0), ids.at(1)}
                                           + QStringList{QStringLiteral("--db"), database});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    ASSERT_EQ(answer["items"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The ids were named in the order 2, 0, 1, which (i + 2) % 3 repeats: i = 0 gives 2 and so
        // c.txt, i = 1 gives 0 and a.txt, i = 2 gives 1 and b.txt.
        const QString expected = names.at((i + 2) % 3);
        EXPECT_EQ(QFileInfo(QString::fromStdString(answer["items"][i]["toPath"].get<std::string>())).fileName(),
                  expected);
        EXPECT_TRUE(QFileInfo::exists(destination + u'/' + expected)) << expected.toStdString();
    }
}

// A report longer than the pieces it is written in is still one line: the whole object, its items as stored.
TEST(KitctlProcess, ALongPlanReportIsOneLineOfTheStoredItems)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("many"));
    const int count = 400; // about 160 KB of report
    // The numbers are padded to four digits, so 7 becomes "file-0007". The quotes and the Japanese
    // characters in each name put escapes and multi-byte text all through the report, where a cut
    // between two pieces could fall.
    for (int i = 0; i < count; ++i)
        home.writeFile(QStringLiteral("many/file-%1 \"名前\".txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    ASSERT_EQ(space.cardByName.size(), count);
    // QHash gives its values in no fixed order; sorting puts the ids in an order that depends on
    // nothing but the ids.
    QStringList cards = space.cardByName.values();
    cards.sort();
    const QString destination = home.makeDir(QStringLiteral("sorted"));

    const KitctlRun run = kitctl(home, QStringList{QStringLiteral("plan"), QStringLiteral("move"), space.id, destination}
                                           + cards + QStringList{QStringLiteral("--db"), database});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // 128 * 1024 is 131072 bytes. The check keeps the report long enough to matter: if it became
    // shorter, the test would fail here rather than pass without trying a long one.
    EXPECT_GT(run.out.size(), 128 * 1024);
    // One newline in all, and the next check finds it at the very end, so none stands between the
    // pieces.
    EXPECT_EQ(run.out.count('\n'), 1);
    EXPECT_TRUE(run.out.endsWith("}\n"));
    const json answer = json::parse(run.out.toStdString());
    ASSERT_EQ(answer["items"].size(), std::size_t(count));
    EXPECT_EQ(answer["report"]["done"], count);
    // A second process reads the same plan back from the database. Equal arrays mean the same
    // items with the same fields in the same order, so nothing was lost or repeated in the long
    // report.
    const KitctlRun stored = kitctl(home, {QStringLiteral("plan"), QStringLiteral("items"),
                                           QString::fromStdString(answer["report"]["planId"].get<std::string>()),
                                           QStringLiteral("--db"), database});
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_EQ(answer["items"], json::parse(stored.out.toStdString()));
}

TEST(KitctlProcess, PlanMoveLeavesAReferenceThatCannotBePlannedWhereItIs)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    home.writeFile(QStringLiteral("photos/b.txt"), "b");
    home.writeFile(QStringLiteral("photos/c.txt"), "c");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    const QString destination = home.makeDir(QStringLiteral("sorted"));
    const QString a = space.cardByName.value(QStringLiteral("a.txt"));
    const QString b = space.cardByName.value(QStringLiteral("b.txt"));
    const QString c = space.cardByName.value(QStringLiteral("c.txt"));
    // The statuses are written straight into the database while both files stay on disk. Even
    // c.txt, marked missing, is there, so it is the recorded status that must keep it out of the
    // plan.
    DatabaseQueue::open(database)->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE file_refs SET status = 'excluded' "
                                  "WHERE id = (SELECT file_ref_id FROM cards WHERE id = ?)"),
                   {b});
        db.execute(QStringLiteral("UPDATE file_refs SET status = 'missing' "
                                  "WHERE id = (SELECT file_ref_id FROM cards WHERE id = ?)"),
                   {c});
    });

    // The two cards that cannot be planned are named before the one that can, so they must be
    // passed over and not end the command.
    const KitctlRun run = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, destination, c, b, a,
                                        QStringLiteral("--db"), database});
    // Leaving them out is no failure: the status is 0, not the 3 of a partial plan, because they
    // never became items.
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json answer = json::parse(run.out.toStdString());
    ASSERT_EQ(answer["items"].size(), 1u) << run.out.toStdString();
    EXPECT_EQ(answer["items"][0]["toPath"], (destination + QStringLiteral("/a.txt")).toStdString());
    EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/b.txt"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/c.txt"))));
}

// Tries two destinations that cannot serve as a folder. The draft is then refused as a whole, and
// the error report must name the trouble under the item it concerns as well as count the items in
// its main message.
TEST(KitctlProcess, ABlockedDraftListsEachItemWithItsIssue)
{
    test::TempDir home;
    const QString database = home.filePath(QStringLiteral("db.sqlite"));
    const QString folder = home.makeDir(QStringLiteral("photos"));
    home.writeFile(QStringLiteral("photos/a.txt"), "a");
    const FolderSpace space = spaceFromFolder(home, database, folder);
    const QString card = space.cardByName.value(QStringLiteral("a.txt"));

    const QString file = home.writeFile(QStringLiteral("not-a-folder"), "x");
    const QString dangling = home.filePath(QStringLiteral("dangling"));
    // symlink does not look at its target, so the link is made although nothing is there.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dangling).constData()), 0);
    struct Case
    {
        QString destination;
        const char *words;
    };
    for (const Case &c : {Case{file, "is a file, not a folder"}, Case{dangling, "is a dangling link"}}) {
        const KitctlRun run = kitctl(home, {QStringLiteral("plan"), QStringLiteral("move"), space.id, c.destination, card,
                                      QStringLiteral("--db"), database});
        // The draft is stopped before anything runs, so the status is the 1 of a refusal and not
        // the 3 of a plan that ended partial.
        EXPECT_EQ(run.status, 1);
        const json error = run.error()["error"];
        EXPECT_EQ(error["case"], "draftBlocked");
        ASSERT_EQ(error["items"].size(), 1u) << run.err.toStdString();
        // The message is searched for the words only, as the text around them is left open.
        EXPECT_NE(error["items"][0]["issues"][0]["message"].get<std::string>().find(c.words), std::string::npos)
            << run.err.toStdString();
        EXPECT_NE(error["message"].get<std::string>().find("draft has 1 blocked item(s):"), std::string::npos);
    }
    // Nothing ran: the file is where it was and no plan was made.
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("photos/a.txt"))));
    const KitctlRun plans = kitctl(home, {QStringLiteral("plan"), QStringLiteral("list"), space.id, QStringLiteral("--db"), database});
    EXPECT_EQ(plans.out.trimmed(), QByteArray("[]"));
}

// Draws a stored snapshot, so no database is needed, and checks the two files the command leaves:
// the picture and a JSON log of what was drawn.
TEST(KitctlProcess, RenderDrawsASnapshotAndLogsBesideIt)
{
    test::TempDir home;
    const QString input = test::sourceFilePath(QStringLiteral("tests/kit/canvas_view/golden/gallery.input.json"));
    const QString out = home.filePath(QStringLiteral("gallery.png"));
    const KitctlRun run = kitctl(home, {QStringLiteral("render"), QStringLiteral("--snapshot"), input,
                                        QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--appearance"),
                                        QStringLiteral("dark"), QStringLiteral("-o"), out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage image(out);
    // No "--scale" is given, so the picture has as many pixels as the size asked for. A file that
    // cannot be read gives a null image of 0 by 0, which fails here too.
    EXPECT_EQ(image.size(), QSize(400, 300));
    // The log's name is the whole name of the picture with ".json" added, here gallery.png.json.
    QFile logFile(out + QStringLiteral(".json"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const json log = json::parse(logFile.readAll().toStdString());
    // The lists must only hold something; their exact content is left open, so this test need not
    // change with the snapshot's cards.
    EXPECT_FALSE(log["attachedCards"].empty());
    EXPECT_FALSE(log["thumbnailRequests"].empty());
}

TEST(KitctlProcess, RenderRefusesBadArguments)
{
    test::TempDir home;
    const QString input = test::sourceFilePath(QStringLiteral("tests/kit/canvas_view/golden/gallery.input.json"));
    const QString out = home.filePath(QStringLiteral("x.png"));
    struct Case
    {
        QStringList args;
        int status;
    };
    // The first five lines are usage errors: a width of 0, a width that is too large, no output
    // file, a negative scale and an unknown appearance. The last is well formed and fails only
    // because its snapshot is absent, hence 1 and not 2.
    const QList<Case> cases = {
        {{"render", "--snapshot", input, "--size", "0x10", "-o", out}, 2},
        {{"render", "--snapshot", input, "--size", "99999x10", "-o", out}, 2},
        {{"render", "--snapshot", input, "--size", "10x10"}, 2},
        {{"render", "--snapshot", input, "--size", "10x10", "--scale", "-1", "-o", out}, 2},
        {{"render", "--snapshot", input, "--size", "10x10", "--appearance", "sepia", "-o", out}, 2},
        {{"render", "--snapshot", home.filePath(QStringLiteral("absent.json")), "--size", "10x10", "-o", out}, 1},
    };
    for (const Case &c : cases) {
        const KitctlRun run = kitctl(home, c.args);
        EXPECT_EQ(run.status, c.status) << c.args.join(u' ').toStdString() << "\n" << run.err.toStdString();
        // All the cases share one output path, so a file left behind by any of them shows up at
        // once.
        EXPECT_FALSE(QFileInfo::exists(out)) << c.args.join(u' ').toStdString();
    }
}

TEST(KitctlProcess, ImportPolicyTellsWhichFilesWouldBeCopied)
{
    test::TempDir home;
    // The test makes none of these files, so the answer has to come from the paths alone. "--home"
    // names the folder against which the third path, inside an application's own data, is judged.
    const KitctlRun run = kitctl(home, {QStringLiteral("import"), QStringLiteral("policy"), QStringLiteral("--home"),
                                        home.path(), QStringLiteral("/tmp/drop.png"), QStringLiteral("/usr/share/a"),
                                        home.filePath(QStringLiteral(".var/app/org.example.Chat/cache/a.png"))});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const json paths = json::parse(run.out.trimmed().toStdString())["paths"];
    ASSERT_EQ(paths.size(), 3u);
    // The answers come in the order of the paths. The temporary file and the one in an
    // application's cache would have to be copied, while the one under /usr/share can stay where
    // it is.
    EXPECT_EQ(paths[0]["requiresCopy"], true);
    EXPECT_EQ(paths[1]["requiresCopy"], false);
    EXPECT_EQ(paths[2]["requiresCopy"], true);
}

TEST(KitctlProcess, ImportDropRefusesATemporaryDestinationAndBadInput)
{
    test::TempDir home;
    const QString dropped = home.writeFile(QStringLiteral("shot.png"), "shot");
    const QString dest = home.filePath(QStringLiteral("imports"));
    // Feeds one drop to `import drop` as JSON on its input. Closing the write channel gives the
    // command its end of input; kitctl() writes nothing to the child, so this needs a process of
    // its own.
    const auto drop = [&](const QByteArray &input) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.start(test::kitctlPath(), {QStringLiteral("import"), QStringLiteral("drop"), QStringLiteral("--dest"), dest});
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return KitctlRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    // The file lies in the temporary folder, so it must be copied, and the destination is temporary too.
    const KitctlRun temporary = drop(QByteArray("{\"uriList\":\"")
                                     + QUrl::fromLocalFile(dropped).toEncoded() + QByteArray("\\r\\n\"}"));
    EXPECT_EQ(temporary.status, 1) << temporary.err.toStdString();
    EXPECT_NE(temporary.err.indexOf("temporaryDestination"), -1) << temporary.err.toStdString();
    // The refusal comes before the destination is made, so no empty folder is left behind.
    EXPECT_FALSE(QFileInfo::exists(dest));

    // The address is well formed but does not name a local file, so the drop is understood and
    // refused with 1.
    const KitctlRun unsupported = drop(QByteArray("{\"uriList\":\"ftp://example.com/a\"}"));
    EXPECT_EQ(unsupported.status, 1);
    EXPECT_NE(unsupported.err.indexOf("unsupportedItem"), -1) << unsupported.err.toStdString();
    // Input that is not JSON cannot be read as a drop at all and counts as wrong usage, with
    // status 2.
    EXPECT_EQ(drop("not json").status, 2);
}

} // namespace
} // namespace zelvo
