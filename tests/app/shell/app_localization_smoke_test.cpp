// The sample-text dump: the flag, the snapshot's encoding, its three tables, the probes' edge cases, and the
// application binary itself run with the flag in an empty home.

#include "app/shell/app_localization_probe.h"
#include "app/shell/app_localization_smoke.h"
#include "kit/base/canonical_language.h"
#include "kit/command_bar/kit_localization_probe.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zelvo {
namespace {

// Checks the dump of sample interface texts from the flag up to the finished program. A Snapshot
// is a language and a map from keys to texts, gathered from three tables whose keys must not
// overlap, and its JSON form must decode back to an equal value. Tests that need a certain
// language in this process replace it, take the snapshot and put the old one back before checking
// anything. The last test runs the real binary and chooses the language through the environment.
// The helper here puts a program path before the arguments, as in a real argv.
bool smokeFlagIn(std::vector<const char *> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/zelvo");
    return AppLocalizationSmoke::isRequested(int(arguments.size()), arguments.data());
}

TEST(AppLocalizationSmoke, TheFlagCountsOnlyAsAWholeArgumentInItsOwnCase)
{
    // The rows that must fail are near misses: a value after an equals sign, capitals, a missing
    // last letter and a leading space. They rule out matching by prefix, by substring or without
    // regard to case.
    const struct
    {
        std::vector<const char *> arguments;
        bool requested;
    } cases[] = {
        {{"--vossel-i18n-smoke"}, true},
        {{"-platform", "offscreen", "--vossel-i18n-smoke", "--verbose"}, true},
        {{"--other", "--vossel-i18n-smoke"}, true},
        {{}, false},
        {{"--vossel-i18n-smoke=1"}, false},
        {{"--VOSSEL-I18N-SMOKE"}, false},
        {{"--vossel-i18n-smok"}, false},
        {{" --vossel-i18n-smoke"}, false},
    };
    for (const auto &testCase : cases) {
        // Collected only so that a failure shows which arguments were used.
        QStringList shown;
        for (const char *argument : testCase.arguments)
            shown.append(QString::fromUtf8(argument));
        EXPECT_EQ(smokeFlagIn(testCase.arguments), testCase.requested) << shown.join(u' ').toStdString();
    }
    // The program path itself is not an argument.
    const char *onlyProgram[] = {"--vossel-i18n-smoke"};
    EXPECT_FALSE(AppLocalizationSmoke::isRequested(1, onlyProgram));
}

// Encodes values that need escaping, looks at the raw bytes, and then parses them back, so both
// the written form and its meaning are held.
TEST(AppLocalizationSmoke, TheEncodedSnapshotDecodesToItselfWithEscapedSolidusAndRawChinese)
{
    AppLocalizationSmoke::Snapshot snapshot;
    snapshot.language = QStringLiteral("zh-Hans");
    snapshot.values.insert(QStringLiteral("a.slash"), QStringLiteral("甲 / A"));
    snapshot.values.insert(QStringLiteral("a.lines"), QStringLiteral("一\n二\t\"三\""));
    snapshot.values.insert(QStringLiteral("a.control"), QString(QChar(0x01)));
    const std::string encoded = AppLocalizationSmoke::encode(snapshot);
    // The dump is printed as one line, so a line break inside a text has to be written as an
    // escape and not as itself.
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_NE(encoded.find("\\/"), std::string::npos);
    EXPECT_NE(encoded.find("\\n"), std::string::npos);
    EXPECT_NE(encoded.find("\\u0001"), std::string::npos);
    EXPECT_NE(encoded.find("甲"), std::string::npos);
    // The search starts at the end of the sample 甲 / A, the only value here with spaces in it. A
    // space found after that point would be padding between JSON tokens.
    EXPECT_EQ(encoded.find(' ', encoded.find("A\"")), std::string::npos) << encoded;
    EXPECT_EQ(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(encoded)), snapshot);

    // Repeats the round trip with the real texts, which may hold characters that the three samples
    // do not.
    const AppLocalizationSmoke::Snapshot full = AppLocalizationSmoke::snapshot();
    EXPECT_EQ(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(AppLocalizationSmoke::encode(full))), full);
}

TEST(AppLocalizationSmoke, DecodingNeedsBothMembersAndIgnoresOthers)
{
    // The four bad inputs are a missing map, a missing language, a language that is a number, and
    // a text that is a number. Each must throw invalid_argument and not give a half-filled
    // snapshot.
    EXPECT_THROW(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(R"({"language":"en"})")),
                 std::invalid_argument);
    EXPECT_THROW(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(R"({"values":{}})")),
                 std::invalid_argument);
    EXPECT_THROW(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(R"({"language":1,"values":{}})")),
                 std::invalid_argument);
    EXPECT_THROW(AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(R"({"language":"en","values":{"a":1}})")),
                 std::invalid_argument);
    // An unknown member is passed over, so a decoder of this kind still reads a dump that has
    // gained one.
    const auto decoded = AppLocalizationSmoke::Snapshot::fromJson(
        nlohmann::json::parse(R"({"extra":true,"language":"en","values":{"a":"b"}})"));
    EXPECT_EQ(decoded.language, QStringLiteral("en"));
    EXPECT_EQ(decoded.values.value(QStringLiteral("a")), QStringLiteral("b"));
}

TEST(AppLocalizationSmoke, TheSnapshotHolds224KeysFromThreeDisjointTables)
{
    const QMap<QString, QString> application = AppLocalizationSmoke::applicationTable();
    const QMap<QString, QString> core = KitLocalizationProbe::snapshot();
    const QMap<QString, QString> second = AppLocalizationProbe::snapshot();
    // The three sizes add up to the total checked below: 121 + 21 + 82 = 224. Adding a text means
    // changing its table's number, that total, and the one in the test that runs the application.
    EXPECT_EQ(application.size(), 121);
    EXPECT_EQ(core.size(), 21);
    EXPECT_EQ(second.size(), 82);
    // The tables end up in a single map, where a shared key could keep only one of its two texts.
    // This loop and the next compare all three pairs of tables.
    for (const QString &key : application.keys()) {
        EXPECT_FALSE(core.contains(key)) << key.toStdString();
        EXPECT_FALSE(second.contains(key)) << key.toStdString();
    }
    for (const QString &key : core.keys())
        EXPECT_FALSE(second.contains(key)) << key.toStdString();
    const AppLocalizationSmoke::Snapshot snapshot = AppLocalizationSmoke::snapshot();
    EXPECT_EQ(snapshot.values.size(), 224);
    // A key needs at least two parts joined by dots, each starting with a small letter:
    // trash.title matches, while trash or Trash.title does not.
    static const QRegularExpression keyShape(QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[a-z][A-Za-z0-9]*)+$"));
    for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it)
        EXPECT_TRUE(keyShape.match(it.key()).hasMatch()) << it.key().toStdString();
}

// Finds each key ending in .one that has a partner ending in .other, and checks that the first
// text shows 1 and the second its own larger sample count.
TEST(AppLocalizationSmoke, CountPairsCarryTheirSampleCounts)
{
    const AppLocalizationSmoke::Snapshot snapshot = AppLocalizationSmoke::snapshot();
    // Lists only the stems whose plural sample is not 2. A new pair with another count needs a row
    // here, or its text is searched for a 2.
    const QMap<QString, int> otherCounts = {
        {QStringLiteral("trash.title"), 3},       {QStringLiteral("group.removeTitle"), 7},
        {QStringLiteral("group.removeMessage"), 7}, {QStringLiteral("appDock.help"), 3},
        {QStringLiteral("appDock.dropOpen"), 3},   {QStringLiteral("kit.command.bulkOpen"), 10},
        {QStringLiteral("kit.command.subdivide.undetermined"), 3}, {QStringLiteral("inspector.overview"), 2},
    };
    int pairs = 0;
    for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it) {
        if (!it.key().endsWith(QStringLiteral(".one")))
            continue;
        // Takes off the four characters of .one, so trash.title.one becomes trash.title, whose
        // partner is trash.title.other and whose count is 3.
        const QString stem = it.key().chopped(4);
        const QString other = stem + QStringLiteral(".other");
        // A key may end in .one without being half of a pair, so a missing partner is no failure.
        if (!snapshot.values.contains(other))
            continue;
        ++pairs;
        // The agent's trace samples count steps, not a number in the text.
        if (stem == u"kit.agent.trace")
            continue;
        const QString many = QString::number(otherCounts.value(stem, 2));
        EXPECT_TRUE(it.value().contains(u'1')) << it.key().toStdString() << ": " << it.value().toStdString();
        EXPECT_TRUE(snapshot.values.value(other).contains(many)) << other.toStdString() << ": "
                                                                 << snapshot.values.value(other).toStdString();
        // Equal texts would mean that the singular and the plural are not told apart.
        EXPECT_NE(it.value(), snapshot.values.value(other)) << stem.toStdString();
    }
    // Guards against a loop that finds nothing to check: if the suffixes changed, the test would
    // otherwise pass without comparing a single pair.
    EXPECT_GE(pairs, 25);
}

TEST(AppLocalizationSmoke, FactsAndFixedTextsHoldInEveryLanguage)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh-Hans-CN")}) {
        // The override reaches beyond this test, so it covers only the taking of the snapshot and
        // is undone before the checks.
        const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{language});
        const AppLocalizationSmoke::Snapshot snapshot = AppLocalizationSmoke::snapshot();
        KitLocalization::replaceUiLanguagesForTesting(previous);
        const std::string where = language.toStdString();
        // The value depends on the system's settings, so only its form, true or false, can be
        // held.
        for (const char *key : {"archive.locale.followsSystemHourCycle", "history.locale.followsSystemHourCycle"}) {
            const QString fact = snapshot.values.value(QString::fromLatin1(key));
            EXPECT_TRUE(fact == u"true" || fact == u"false") << where << " " << key << ": " << fact.toStdString();
        }
        EXPECT_EQ(snapshot.values.value(QStringLiteral("menu.direction.dynamic")), QStringLiteral("甲 / A → 乙 / B"));
        // These names follow the language they were generated for, not the interface: the first
        // two stay Chinese under English, and the two with .en. stay English under Chinese.
        EXPECT_EQ(snapshot.values.value(QStringLiteral("kit.generated.unknown")), QStringLiteral("未知时间")) << where;
        EXPECT_EQ(snapshot.values.value(QStringLiteral("kit.generated.unnamed")), QStringLiteral("未命名组")) << where;
        EXPECT_EQ(snapshot.values.value(QStringLiteral("kit.generated.en.unknown")), QStringLiteral("Undated")) << where;
        EXPECT_EQ(snapshot.values.value(QStringLiteral("kit.generated.en.unnamed")), QStringLiteral("Untitled Group"))
            << where;
        EXPECT_EQ(snapshot.values.value(QStringLiteral("locale.existingAnchor")), QStringLiteral("zh-Hans")) << where;
        EXPECT_EQ(snapshot.values.value(QStringLiteral("licenses.cmark")), QStringLiteral("bundled")) << where;
        const QString detail = snapshot.values.value(QStringLiteral("settings.startupDetail"));
        // Three line breaks make four lines, and the sample error text has to be the end of the
        // last one.
        EXPECT_EQ(detail.count(u'\n'), 3) << detail.toStdString();
        EXPECT_TRUE(detail.endsWith(QStringLiteral("权限不足 / errno=13"))) << detail.toStdString();
        // Here only the bare language is given, so zh-Hans-CN becomes zh, whereas the snapshot's
        // own language below keeps the script as zh-Hans.
        EXPECT_EQ(snapshot.values.value(QStringLiteral("archive.locale.language")),
                  language == u"en" ? QStringLiteral("en") : QStringLiteral("zh"))
            << where;
        EXPECT_EQ(snapshot.language, language == u"en" ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
    }
}

// The sample names are Chinese on purpose; a value that still holds Han characters once they are taken out is a
// text shown in Chinese to an English reader.
TEST(AppLocalizationSmoke, UnderEnglishEveryTextIsEnglish)
{
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
    const AppLocalizationSmoke::Snapshot snapshot = AppLocalizationSmoke::snapshot();
    KitLocalization::replaceUiLanguagesForTesting(previous);
    // Each sample is cut out literally, so a text that merely quotes a sample name passes. A new
    // Chinese sample in any table has to be added here, or the text that shows it is reported as
    // untranslated.
    const QStringList samples = {QStringLiteral("客户 / A"), QStringLiteral("研发 / 2026"), QStringLiteral("甲 / A"),
                                 QStringLiteral("乙 / B"), QStringLiteral("Flow Block / 区块"), QStringLiteral("~/测试"),
                                 QStringLiteral("\"草案\""), QStringLiteral("草案"), QStringLiteral("密钥"),
                                 QStringLiteral("红色"), QStringLiteral("导出 Project A"), QStringLiteral("/插件"),
                                 QStringLiteral("/Users/测试/A"), QStringLiteral("/备份/"), QStringLiteral("权限不足"),
                                 QStringLiteral("视频与其字幕文件，按格式约定成套")};
    // Names made for a Chinese anchor on purpose.
    const QStringList chineseByDesign = {QStringLiteral("kit.generated.type"), QStringLiteral("kit.generated.month"),
                                         QStringLiteral("kit.generated.unknown"), QStringLiteral("kit.generated.unnamed")};
    // Matches Chinese characters by script, so punctuation alone does not count as a Chinese text.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it) {
        // The command bar's texts are looked up by their source texts; their catalog entries come with its view.
        if (chineseByDesign.contains(it.key()) || it.key().startsWith(QStringLiteral("command.")))
            continue;
        // Works on a copy, so that a failure still prints the whole text with its samples.
        QString text = it.value();
        for (const QString &sample : samples)
            text.remove(sample);
        EXPECT_FALSE(han.match(text).hasMatch()) << it.key().toStdString() << ": " << it.value().toStdString();
    }
}

TEST(AppLocalizationProbe, TheMarkdownNoticeIsBundledOnlyWhenItsTextNamesHoudini)
{
    // Writes the manifest and, if one is given, the notice; nullopt leaves the listed file absent.
    // The caller owns the folder, which must stay alive while the returned path is in use.
    const auto noticeFolder = [](const test::TempDir &dir, const QByteArray &manifest,
                                 const std::optional<QByteArray> &notice) {
        dir.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), manifest);
        if (notice)
            dir.writeFile(QStringLiteral("OpenSourceLicenses/cmark-gfm.txt"), *notice);
        return dir.path();
    };
    const QByteArray listed =
        R"([{"id":"cmark-gfm","name":"cmark-gfm","version":"0.29","license":"BSD-2-Clause","file":"cmark-gfm.txt"}])";
    // Points to the same file under another id, so the file's presence and text alone cannot make
    // the notice count.
    const QByteArray otherId =
        R"([{"id":"sqlite","name":"SQLite","version":"3","license":"Public Domain","file":"cmark-gfm.txt"}])";
    {
        test::TempDir dir;
        EXPECT_EQ(AppLocalizationProbe::markdownNotice(noticeFolder(dir, listed, QByteArray("see src/houdini.h"))),
                  QStringLiteral("bundled"));
    }
    {
        test::TempDir dir;
        // The name is compared with regard to case, so capitals do not count.
        EXPECT_EQ(AppLocalizationProbe::markdownNotice(noticeFolder(dir, listed, QByteArray("see src/HOUDINI.H"))),
                  QStringLiteral("missing"));
    }
    {
        test::TempDir dir;
        EXPECT_EQ(AppLocalizationProbe::markdownNotice(noticeFolder(dir, otherId, QByteArray("houdini.h"))),
                  QStringLiteral("missing"));
    }
    {
        test::TempDir dir;
        // The manifest lists the notice but the file is not there: the entry alone is not enough.
        EXPECT_EQ(AppLocalizationProbe::markdownNotice(noticeFolder(dir, listed, std::nullopt)), QStringLiteral("missing"));
    }
    {
        test::TempDir dir;
        // Without even a manifest the answer is still the plain text missing, not an exception.
        EXPECT_EQ(AppLocalizationProbe::markdownNotice(dir.path()), QStringLiteral("missing"));
    }
}

TEST(AppLocalizationSmoke, AStoredAnchorIsKeptWhateverTheInterfaceLanguage)
{
    EXPECT_EQ(AppLocalizationSmoke::languageAnchorProbe(CanonicalLanguage::ZhHans), QStringLiteral("zh-Hans"));
    EXPECT_EQ(AppLocalizationSmoke::languageAnchorProbe(CanonicalLanguage::English), QStringLiteral("en"));
    // With no stored anchor the result follows the language of the machine running the test, so
    // either supported value is accepted.
    const QString fresh = AppLocalizationSmoke::languageAnchorProbe(std::nullopt);
    EXPECT_TRUE(fresh == u"en" || fresh == u"zh-Hans") << fresh.toStdString();
}

// What one run of the application gave back. An exit code of -1 stands for a run that did not
// finish normally, so it cannot be mistaken for success.
struct SmokeRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList leftBehind;
};

// Runs the binary with the flag in an empty home and lists whatever it left there. The folder goes
// away on return, so the listing has to be made before that, once the process has ended.
SmokeRun runTheApplication(const QString &language)
{
    test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QStringLiteral("HOME"), home.path());
    // Each folder is moved under the temporary home, XDG_DATA_HOME to xdg_data_home for example.
    // None of them is created here, so even an empty one found later was made by the application.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name).toLower()));
    // With the displays and the platform choice taken out, the dump has to work without a screen
    // and without help from the test's own environment.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZELVO_APP_BINARY), {QStringLiteral("--vossel-i18n-smoke")});
    SmokeRun run;
    // False after two minutes, and also if the program could not be started; the result then keeps
    // its -1 and empty output.
    if (!process.waitForFinished(120000))
        return run;
    // After a crash QProcess's exit code has no meaning, so -1 is used in its place.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // Hidden and System bring in dot files, sockets and broken links, which a plain listing would
    // pass over.
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        run.leftBehind.append(entries.next());
    return run;
}

TEST(AppLocalizationSmoke, TheApplicationPrintsOneLineAndLeavesNothingBehind)
{
    // The language is given in the form of a locale name, zh_CN, and is expected back as zh-Hans.
    for (const QString &language : {QStringLiteral("zh_CN"), QStringLiteral("en")}) {
        const SmokeRun run = runTheApplication(language);
        const std::string where = language.toStdString();
        // Stops before the parsing below, and shows the error output, since a failed run may have
        // printed no JSON.
        ASSERT_EQ(run.exitCode, 0) << where << ": " << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << where << ": " << run.err.constData();
        EXPECT_TRUE(run.leftBehind.isEmpty()) << where << ": " << run.leftBehind.join(u' ').toStdString();
        // A line break at the end and only one in total mean exactly one complete line, which a
        // reader can take whole.
        ASSERT_TRUE(run.out.endsWith('\n')) << where;
        EXPECT_EQ(run.out.count('\n'), 1) << where;
        const auto snapshot = AppLocalizationSmoke::Snapshot::fromJson(nlohmann::json::parse(run.out.toStdString()));
        EXPECT_EQ(snapshot.values.size(), 224) << where;
        const bool english = language == u"en";
        EXPECT_EQ(snapshot.language, english ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        // In a home with nothing stored, the new anchor takes the interface language, unlike a
        // stored one, which is kept.
        EXPECT_EQ(snapshot.values.value(QStringLiteral("locale.newAnchor")),
                  english ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        EXPECT_EQ(snapshot.values.value(QStringLiteral("locale.ui")), english ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        EXPECT_EQ(snapshot.values.value(QStringLiteral("menu.organize")),
                  english ? QStringLiteral("Organize") : QStringLiteral("整理"));
        // One comparison for both languages: the Chinese text must contain the word, and the
        // English text must not.
        EXPECT_EQ(snapshot.values.value(QStringLiteral("trash.action")).contains(QStringLiteral("回收站")), !english);
    }
}

} // namespace
} // namespace zelvo
