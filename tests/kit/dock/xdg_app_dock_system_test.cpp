/*
 * Exercises XdgAppDockSystem against a small desktop built in a temporary directory: entries,
 * association lists and a stub program that records how it was started. The first tests ask which
 * files count as applications, which ones are defaults, and when an answer comes from the cache.
 * The later ones expand Exec lines, start the stub and compare the recorded arguments with the
 * files handed over. A derived fixture adds terminals for entries that need one. Entries are
 * written before the system object asks about them, since answers are cached until they are
 * invalidated.
 */
#include "kit/dock/xdg_app_dock_system.h"

#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// A desktop of its own: a user data folder, a system one, their association lists, and a stub program whose entry
/// records the arguments of every run.
class XdgAppDockSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set directly and not through the environment, so the associations of the machine that
        // runs the test play no part.
        paths.configHome = dir.filePath("config");
        paths.configDirs = {dir.filePath("etc")};
        paths.dataHome = dir.filePath("home");
        paths.dataDirs = {dir.filePath("usr")};
        // Writes one argument per line under a name with its own process id, so that runs at the
        // same time do not mix. The file is created even without arguments, which makes an empty
        // run visible. Renaming it at the end means that a ".done" file is complete as soon as it
        // can be seen.
        stub = dir.writeFile("bin/stub", "#!/bin/sh\n: > \"$0.$$.args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.$$.args\"; done\n"
                                         "mv \"$0.$$.args\" \"$0.$$.done\"\n");
        QFile::setPermissions(stub, QFile::permissions(stub) | QFile::ExeOwner);
        // The look-up counts are read through a static function and tests build their own objects,
        // so state could carry over from one test to the next. It is dropped before and after each
        // test.
        system.invalidateDefaultApplicationCache();
    }
    void TearDown() override { system.invalidateDefaultApplicationCache(); }

    QString entry(const QString &relative, const QString &name, const QString &exec, const QString &mimeTypes,
                  const QString &extra = {})
    {
        return dir.writeFile(relative, ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec
                                        + "\nIcon=stub-icon\nMimeType=" + mimeTypes + "\n" + extra)
                                           .toUtf8());
    }

    /// The argument lists the stub's runs recorded, in the order the runs were started (waits for them).
    QList<QStringList> runs(int expected)
    {
        // Polls for up to ten seconds and then returns whatever is there, so a caller has to check
        // the size before it uses an element.
        QDeadlineTimer deadline(10000);
        QStringList done;
        while (!deadline.hasExpired()) {
            // Sorting by time puts the newest first; reversing it gives the oldest first.
            done = QDir(dir.filePath("bin")).entryList({"stub.*.done"}, QDir::Files, QDir::Time | QDir::Reversed);
            if (done.size() >= expected)
                break;
            QThread::msleep(10);
        }
        QList<QStringList> recorded;
        for (const QString &name : std::as_const(done)) {
            QFile file(dir.filePath("bin/" + name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // Skipping empty parts removes the one after the last line feed. It would also hide an
            // empty argument, so these tests use none.
            recorded.append(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts));
        }
        return recorded;
    }

    TempDir dir;
    MimeAssociations::Paths paths;
    QString stub;
    XdgAppDockSystem system{std::nullopt};
    // Builds an object from the folders set in SetUp, so it must not be called before that has
    // run.
    XdgAppDockSystem desktop() const { return XdgAppDockSystem(paths); }
};

TEST_F(XdgAppDockSystemTest, OnlyTheInstalledEntryOfAnIdIsAnApplication)
{
    const QString installed = entry("home/applications/org.stub.desktop", "Stub", stub + " %F", "text/plain;");
    // The folder below "applications" becomes part of the id, joined with a hyphen:
    // "vendor/tool.desktop" is known as "vendor-tool.desktop".
    const QString nested = entry("usr/applications/vendor/tool.desktop", "Tool", stub, "");
    // Has the same id as the entry in the user's folder, which takes precedence, so this file is
    // not the installed one.
    const QString shadowed = entry("usr/applications/org.stub.desktop", "Old stub", stub, "");
    // The same entry, dropped from an ordinary folder: whatever its Exec says is never run from the dock.
    const QString loose = entry("Downloads/org.stub.desktop", "Stub", stub + " %F", "text/plain;");
    const QString hidden = entry("home/applications/org.hidden.desktop", "Hidden", stub, "", "Hidden=true\n");
    const QString unnamed = entry("home/applications/org.unnamed.desktop", "", stub, "");
    // Writing a file below it makes "folder.desktop" a directory: a name with the right ending
    // that is no entry.
    dir.writeFile("home/applications/folder.desktop/x", "");
    const QString link = dir.writeFile("home/applications/org.link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
    dir.writeFile("home/applications/notes.txt", "[Desktop Entry]\nType=Application\nName=N\nExec=n\n");
    const XdgAppDockSystem xdg = desktop();

    EXPECT_EQ(xdg.application(QUrl::fromLocalFile(installed)),
              (AppDockResolvedApplication{"org.stub.desktop", "Stub", QUrl::fromLocalFile(installed), "stub-icon"}));
    ASSERT_TRUE(xdg.application(QUrl::fromLocalFile(nested)));
    EXPECT_EQ(xdg.application(QUrl::fromLocalFile(nested))->bundleIdentifier, "vendor-tool.desktop");
    // An empty name falls back to the id without its ".desktop" ending.
    EXPECT_EQ(xdg.application(QUrl::fromLocalFile(unnamed))->displayName, "org.unnamed");
    // Seven ways not to be an application: outside the data folders, hidden by another entry of
    // the same id, marked hidden, a directory, an entry of type Link, a wrong file ending, and no
    // file at all.
    for (const QString &path : {loose, shadowed, hidden, dir.filePath("home/applications/folder.desktop"), link,
                                dir.filePath("home/applications/notes.txt"), dir.filePath("home/applications/none.desktop")})
        EXPECT_EQ(xdg.application(QUrl::fromLocalFile(path)), std::nullopt) << path.toStdString();
    // "." and ".." are resolved first: one entry, one look-up.
    const int before = XdgAppDockSystem::lookupCounts().byPath;
    EXPECT_TRUE(xdg.application(QUrl::fromLocalFile(dir.filePath("home/./applications/../applications/org.stub.desktop"))));
    // The cleaned path equals that of the installed entry, which was asked for above, so the
    // answer comes from the cache and the count stands still.
    EXPECT_EQ(XdgAppDockSystem::lookupCounts().byPath, before);
    // Knowing an entry's path must not be enough to run it: opening files with it and starting it
    // are both refused.
    EXPECT_FALSE(xdg.open({QUrl::fromLocalFile(dir.filePath("a.txt"))}, QUrl::fromLocalFile(loose)));
    EXPECT_FALSE(xdg.activateApplication(QUrl::fromLocalFile(loose)));
}

TEST_F(XdgAppDockSystemTest, InstalledApplicationByIdThenByLastKnownPath)
{
    const QString installed = entry("home/applications/org.stub.desktop", "Stub", stub, "");
    const QString other = entry("usr/applications/org.other.desktop", "Other", stub, "");
    const XdgAppDockSystem xdg = desktop();
    EXPECT_EQ(xdg.installedApplication("org.stub.desktop", std::nullopt)->path(), installed);
    EXPECT_EQ(xdg.installedApplication("org.unknown.desktop", std::nullopt), std::nullopt);
    // The path leads to a valid entry, but one with another id, and the id asked for has to match.
    EXPECT_EQ(xdg.installedApplication("org.unknown.desktop", other), std::nullopt) << "the entry there is another";
    EXPECT_EQ(xdg.installedApplication("org.other.desktop", other)->displayName, "Other");
    // No path and an empty path are one question.
    const int asked = XdgAppDockSystem::lookupCounts().byIdentifier;
    EXPECT_EQ(xdg.installedApplication("org.unknown.desktop", QString()), std::nullopt);
    // The question was asked before with no path at all. The count stays the same, so the earlier
    // answer is reused, even though that answer was "none".
    EXPECT_EQ(XdgAppDockSystem::lookupCounts().byIdentifier, asked);
}

TEST_F(XdgAppDockSystemTest, DefaultsComeFromTheAssociationsAndStayCachedUntilInvalidated)
{
    entry("home/applications/org.stub.desktop", "Stub", stub + " %F", "text/plain;");
    dir.writeFile("config/mimeapps.list", "[Default Applications]\ntext/plain=org.stub.desktop;\n");
    const XdgAppDockSystem xdg = desktop();
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("txt")->bundleIdentifier, "org.stub.desktop");
    // A C source is a kind of plain text: its default comes from the type it inherits.
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("c")->bundleIdentifier, "org.stub.desktop");
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("pdf"), std::nullopt);
    // Taken after the first question about "pdf", so that the second one must add nothing to it.
    const XdgAppDockSystem::LookupCounts counts = XdgAppDockSystem::lookupCounts();
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("pdf"), std::nullopt);
    EXPECT_EQ(XdgAppDockSystem::lookupCounts().byExtension, counts.byExtension) << "a cached none";

    // A new entry on disk does not change an answer already cached; the next two steps show that
    // only the invalidation does.
    entry("home/applications/org.viewer.desktop", "Viewer", stub + " %U", "application/pdf;");
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("pdf"), std::nullopt) << "still the cached answer";
    xdg.invalidateDefaultApplicationCache();
    ASSERT_TRUE(xdg.defaultApplicationForFileExtension("pdf"));
    EXPECT_EQ(xdg.defaultApplicationForFileExtension("pdf")->displayName, "Viewer");
    // The associations were also loaded before the invalidation, so 1 means that the count starts
    // again there and that the two questions since then shared one load.
    EXPECT_EQ(XdgAppDockSystem::lookupCounts().associationLoads, 1);

    const QString file = dir.writeFile("notes.txt", "hello");
    // Asking by file has to agree with asking by extension.
    EXPECT_EQ(xdg.defaultApplicationForFile(QUrl::fromLocalFile(file))->bundleIdentifier, "org.stub.desktop");
}

TEST_F(XdgAppDockSystemTest, AbleToOpenAsksOneFilePerExtension)
{
    const QString text = entry("home/applications/org.text.desktop", "Text", stub, "text/plain;");
    const QString pdf = entry("home/applications/org.pdf.desktop", "Pdf", stub, "application/pdf;");
    const QString none = entry("home/applications/org.none.desktop", "None", stub, "image/png;");
    const XdgAppDockSystem xdg = desktop();
    // The first candidate is spelled with "./", while the result is expected to hold the plain
    // path, so candidates are cleaned before they are returned.
    const QList<QUrl> candidates{QUrl::fromLocalFile(dir.filePath("home/applications/./org.text.desktop")),
                                 QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(none)};
    // "txt" and "TXT" are the same extension. The files do not exist, so the answer has to come
    // from their names.
    const QList<QUrl> files{QUrl::fromLocalFile("/d/a.txt"), QUrl::fromLocalFile("/d/b.TXT"),
                            QUrl::fromLocalFile("/d/c.pdf")};
    // Being able to open one of the files is enough: the text application cannot open the PDF, and
    // the other way round, yet both are returned. The image application matches none.
    EXPECT_EQ(xdg.applicationURLsAbleToOpen(files, candidates),
              (QSet<QUrl>{QUrl::fromLocalFile(text), QUrl::fromLocalFile(pdf)}));
    // Without files, or without candidates, nothing can match.
    EXPECT_TRUE(xdg.applicationURLsAbleToOpen({}, candidates).isEmpty());
    EXPECT_TRUE(xdg.applicationURLsAbleToOpen(files, {}).isEmpty());
}

TEST_F(XdgAppDockSystemTest, ExecFieldCodesBecomeArgumentsWithoutAShell)
{
    // A space and a semicolon would split these names if a shell or a second round of parsing took
    // part.
    const QList<QUrl> files{QUrl::fromLocalFile("/d/a b.txt"), QUrl::fromLocalFile("/d/c;d.txt")};
    struct ExecCase
    {
        QString exec;
        QList<QUrl> files;
        QStringList expected;
    };
    // %F gives one argument per file and %U one URL per file, with the space encoded as %20. %f
    // takes the first file, also inside a longer argument. %i becomes the two arguments "--icon"
    // and "ic", %% a percent sign, and %d disappears. "$HOME" stays as text because nothing
    // expands it. An empty result means that the line cannot be run.
    const QList<ExecCase> cases{
        {"prog %F", files, {"prog", "/d/a b.txt", "/d/c;d.txt"}},
        {"prog %U", files, {"prog", "file:///d/a%20b.txt", "file:///d/c;d.txt"}},
        {"prog --file=%f", files, {"prog", "--file=/d/a b.txt"}},
        {"prog %f", {}, {"prog"}},
        {"\"/opt/my app/prog\" --name \"%c\" %i %k 100%% %d", {}, {"/opt/my app/prog", "--name", "Stub", "--icon",
                                                                    "ic", "/e.desktop", "100%"}},
        {"sh -c \"echo \\\"$HOME\\\"\"", {}, {"sh", "-c", "echo \"$HOME\""}},
        {"prog \"unclosed", files, {}},
        // The program itself never comes from a field code: a dropped file is never what runs.
        {"%F", files, {}},
        {"%f --x", files, {}},
        {"%k", {}, {}},
        {"pre%fpost", files, {}},
        {"", files, {}},
    };
    for (const ExecCase &test : cases)
        EXPECT_EQ(XdgAppDockSystem::expandExec(test.exec, test.files, "ic", "Stub", "/e.desktop"), test.expected)
            << test.exec.toStdString();
}

TEST_F(XdgAppDockSystemTest, OpeningHandsTheFilesToTheEntrysProgramInOrder)
{
    // A name a shell would take apart: it must reach the program as it is.
    const QString tricky = dir.writeFile("docs/$(touch pwned) ;x.txt", "3");
    const QList<QUrl> files{QUrl::fromLocalFile(dir.writeFile("docs/one.txt", "1")),
                            QUrl::fromLocalFile(dir.writeFile("docs/two words.txt", "2")), QUrl::fromLocalFile(tricky)};
    const QString many = entry("home/applications/org.many.desktop", "Many", stub + " --from-dock %F", "");
    const XdgAppDockSystem xdg = desktop();
    // Opening needs at least one file; starting an application without files is left to
    // activateApplication.
    EXPECT_FALSE(xdg.open({}, QUrl::fromLocalFile(many)));
    ASSERT_TRUE(xdg.open(files, QUrl::fromLocalFile(many)));
    const QList<QStringList> recorded = runs(1);
    ASSERT_EQ(recorded.size(), 1);
    // One run receives the files together, after the fixed argument from the Exec line and in the
    // order given.
    EXPECT_EQ(recorded[0], (QStringList{"--from-dock", files[0].toLocalFile(), files[1].toLocalFile(), tricky}));
    // If a shell had read the tricky name, it would have run the `touch` inside it. The file would
    // then appear in the documents folder or in the current one, so both are checked.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("docs/pwned")));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

TEST_F(XdgAppDockSystemTest, OneFileAtATimeAndActivationWithoutFiles)
{
    const QString single = entry("home/applications/org.single.desktop", "Single", stub + " %u", "");
    const XdgAppDockSystem xdg = desktop();
    // %u takes a single URL, so two files need two runs of the program.
    ASSERT_TRUE(xdg.open({QUrl::fromLocalFile("/d/a.txt"), QUrl::fromLocalFile("/d/b.txt")},
                         QUrl::fromLocalFile(single)));
    QList<QStringList> recorded = runs(2);
    ASSERT_EQ(recorded.size(), 2);
    // The two programs run side by side and may finish in either order, so the records are sorted
    // before they are compared.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (QList<QStringList>{{"file:///d/a.txt"}, {"file:///d/b.txt"}}));

    // The records of the first two runs have to go, or runs(1) would be content with them and not
    // wait for the new one.
    for (const QString &name : QDir(dir.filePath("bin")).entryList({"stub.*.done"}))
        QFile::remove(dir.filePath("bin/" + name));
    ASSERT_TRUE(xdg.activateApplication(QUrl::fromLocalFile(single)));
    recorded = runs(1);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_TRUE(recorded[0].isEmpty()) << "started without files";
}

TEST_F(XdgAppDockSystemTest, AProgramThatCannotStartIsReportedAsAFailure)
{
    // The three entries fail in different ways: a program that does not exist given a list of
    // files, an Exec line that names no program, and a missing program that is started once per
    // file.
    const QString missing = entry("home/applications/org.gone.desktop", "Gone", dir.filePath("bin/no-such-program") + " %F", "");
    const QString empty = entry("home/applications/org.empty.desktop", "Empty", "%F", "");
    const QString single = entry("home/applications/org.half.desktop", "Half", dir.filePath("bin/no-such-program") + " %f", "");
    const XdgAppDockSystem xdg = desktop();
    const QList<QUrl> file{QUrl::fromLocalFile(dir.writeFile("docs/a.txt", "a"))};
    for (const QString &application : {missing, empty, single}) {
        EXPECT_FALSE(xdg.open(file, QUrl::fromLocalFile(application))) << application.toStdString();
        // Starting without files has to report the failure too. The line "%F" then has nothing
        // left to run.
        EXPECT_FALSE(xdg.activateApplication(QUrl::fromLocalFile(application))) << application.toStdString();
    }
}

/// A folder of stub terminals: each records its arguments as the stub program does.
class XdgAppDockTerminalTest : public XdgAppDockSystemTest
{
protected:
    // The script just exits. It is looked up and named in a command line but not started, so an
    // executable file of the right name is enough.
    QString terminal(const QString &name)
    {
        const QString path = dir.writeFile("terms/" + name, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }
    // The first folder does not exist and has to be passed over without ending the search.
    XdgAppDockSystem::TerminalSearch search(const QString &preferred = {}) const
    {
        return {preferred, {dir.filePath("nowhere"), dir.filePath("terms")}};
    }
};

TEST_F(XdgAppDockTerminalTest, TheDesktopsTerminalThenTheUsersThenACommonOne)
{
    const QStringList command{"/usr/bin/htop", "--tree", "two words"};
    // No terminal has been written yet, so even the search folder is missing.
    EXPECT_FALSE(XdgAppDockSystem::inTerminal(command, search())) << "no terminal at all";
    EXPECT_FALSE(XdgAppDockSystem::inTerminal(command, search("missing-term"))) << "a preferred one that is not there";

    const QString xterm = terminal("xterm");
    // xterm wants "-e" before the command. The command's arguments follow one by one, so "two
    // words" stays a single argument.
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search()), (QStringList{xterm, "-e"} + command));
    const QString kitty = terminal("kitty");
    // Written after xterm and kitty but chosen before them: the order of preference counts, not
    // the order in which they appeared. It takes "--" in place of "-e".
    const QString gnome = terminal("gnome-terminal");
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search()), (QStringList{gnome, "--"} + command))
        << "the most common first";
    // The user's choice, by name or by path, keeps the option a known terminal wants; an unknown one gets "-e".
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search("kitty")), (QStringList{kitty} + command));
    // Lies outside the search folders, so it can be found only by its full path.
    const QString own = dir.writeFile("elsewhere/myterm", "#!/bin/sh\n");
    QFile::setPermissions(own, QFile::permissions(own) | QFile::ExeOwner);
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search(own)), (QStringList{own, "-e"} + command));
    // Without the right to execute it, a preferred file counts as absent and the search goes on to
    // the common terminals.
    const QString notRunnable = dir.writeFile("elsewhere/plain", "");
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search(notRunnable)), (QStringList{gnome, "--"} + command));

    const QString debian = terminal("x-terminal-emulator");
    // Once this name exists it wins even over the user's preference, which was followed while it
    // was missing.
    EXPECT_EQ(XdgAppDockSystem::inTerminal(command, search("kitty")), (QStringList{debian, "-e"} + command));
    // Several terminals are available by now, so the empty command is the reason for the refusal.
    EXPECT_FALSE(XdgAppDockSystem::inTerminal({}, search()));
}

TEST_F(XdgAppDockTerminalTest, ATerminalEntryRunsInTheTerminalAndFailsWithoutOne)
{
    const QString tool = entry("home/applications/org.tui.desktop", "Tui", stub + " --tui %F", "", "Terminal=true\n");
    const QString file = dir.writeFile("docs/a.txt", "a");
    {
        // The folder of terminals has not been written at this point. An entry that asks for a
        // terminal must then fail and not run without one.
        const XdgAppDockSystem without(paths, search());
        EXPECT_FALSE(without.open({QUrl::fromLocalFile(file)}, QUrl::fromLocalFile(tool)));
        EXPECT_FALSE(without.activateApplication(QUrl::fromLocalFile(tool)));
    }
    // The stub stands in for the terminal: what it records is the terminal's command line.
    const QString record = dir.filePath("bin/stub.$$");
    // `$$` stands inside double quotes in the script, so the shell puts in its process id. The
    // record ends up as "bin/stub.<id>.done", the pattern that runs looks for.
    const QString xterm = dir.writeFile("terms/xterm", ("#!/bin/sh\n: > \"" + record + ".args\"\nfor a in \"$@\"; do printf '%s\\n' "
                                                        "\"$a\" >> \"" + record + ".args\"; done\nmv \"" + record + ".args\" \""
                                                        + record + ".done\"\n").toUtf8());
    QFile::setPermissions(xterm, QFile::permissions(xterm) | QFile::ExeOwner);
    const XdgAppDockSystem with(paths, search());
    ASSERT_TRUE(with.open({QUrl::fromLocalFile(file)}, QUrl::fromLocalFile(tool)));
    const QList<QStringList> recorded = runs(1);
    ASSERT_EQ(recorded.size(), 1);
    // The terminal gets its option first and then the entry's own command line with the file in
    // place of %F. This terminal only records and does not run the command, so the stub leaves no
    // record of its own and one is the right count.
    EXPECT_EQ(recorded[0], (QStringList{"-e", stub, "--tui", file}));
}

} // namespace
} // namespace zelvo::test
