/*
 * Pins how a proposed name becomes a rename that can be carried out. RenameResolver::resolve takes
 * the proposal's entries, the file records and a probe of the disk, and returns two views: display
 * says by file id what each file will be called or that it is skipped, and draft holds the renames
 * to perform. The name rules it builds on, cleanName and pathExtension, have tables of their own.
 * FakeDisk stands in for the file system. The last test covers the JSON form of RenameProposal.
 */
#include "kit/skills/rename_resolver.h"

#include "kit/database/file_ref_record.h"
#include "kit/database/json_decoding_error.h"
#include "tests/kit/planner/fake_disk.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {

// Writes WillLand{"x 2.txt", true} as "willLand(x 2.txt, avoided)"; whatever else the variant
// holds comes out as "skipped".
inline void PrintTo(const RenameResolver::Resolved &resolved, std::ostream *out)
{
    if (const auto *land = std::get_if<RenameResolver::WillLand>(&resolved))
        *out << "willLand(" << land->finalName.toStdString() << (land->avoidedCollision ? ", avoided" : "") << ")";
    else
        *out << "skipped";
}

namespace {

using Entry = RenameProposal::RenameEntry;
using RenameResolver::Skipped;
using RenameResolver::WillLand;
using Status = FileRefRecord::Status;
using test::FakeDisk;
using test::ref;

TEST(RenameNameCleaning, TrimsSpacesAndTabsAndReplacesSeparators)
{
    // Only spaces and tabs are trimmed, so the line breaks around x survive. Trimming comes before
    // the test for "." and "..", which is why " .. " also ends up empty, while three dots are an
    // ordinary name. Slash and colon each become one underscore, so no result can lead into
    // another folder.
    const QList<std::pair<QString, QString>> cases = {
        {"  report \t", "report"}, {"a/b:c", "a_b_c"},   {".", ""},         {"..", ""},
        {" .. ", ""},              {"...", "..."},        {"\nx\n", "\nx\n"}, {"", ""},
        {"   ", ""},               {"../../etc", ".._.._etc"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(RenameResolver::cleanName(input), expected);
    }
}

TEST(RenameNameCleaning, PathExtensionIsTheTextAfterTheLastDotOfTheName)
{
    // An extension needs text on both sides of the dot: ".profile" and "a." have none. A dot in a
    // folder name does not count either, as in "dir.d/file".
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"a.pdf", "pdf"}, {"a.tar.gz", "gz"}, {"a", std::nullopt}, {".profile", std::nullopt},
        {"a.", std::nullopt}, {"dir.d/file", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(RenameResolver::pathExtension(name), expected);
    }
}

// The two expectations can differ: a file may have a final name in display and still add no
// target, because nothing has to be renamed.
struct ResolverCase
{
    const char *name;
    QList<Entry> entries;
    QHash<QString, RenameResolver::Resolved> display;
    QStringList targets; // the draft's target paths, in order
};

TEST(RenameResolver, EntriesLandSkipOrKeepTheirNameByTheTable)
{
    // A, B and C are ordinary files. M, X and T carry a status that differs from the default, and
    // R lies inside the trash folder declared on the fake disk.
    const std::vector<FileRefRecord> refs = {
        ref("A", "/d/a.pdf"),
        ref("B", "/d/b.txt"),
        ref("C", "/d/c.txt"),
        ref("M", "/d/m.txt", Status::Missing),
        ref("X", "/d/x.txt", Status::Excluded),
        ref("T", "/d/t.txt", Status::Trashed),
        ref("R", "/home/u/.local/share/Trash/files/r.txt"),
    };
    // A name without an extension gets the old one back: "report" becomes report.pdf, while
    // "report.old" stays. The cleaned path ".._.._etc_passwd" gets no .pdf, because the text after
    // its last dot already counts as an extension. When C and B both ask for x.txt, B goes first
    // by id although C is listed first, and C gets "x 2.txt", with the number before the
    // extension. The current name and an unknown file are both displayed as landing but add
    // nothing to the draft.
    const std::vector<ResolverCase> cases = {
        {"only spaces", {{"A", "a.pdf", "   "}}, {{"A", Skipped{}}}, {}},
        {"a dot", {{"A", "a.pdf", "."}}, {{"A", Skipped{}}}, {}},
        {"two dots", {{"A", "a.pdf", ".."}}, {{"A", Skipped{}}}, {}},
        {"empty", {{"A", "a.pdf", ""}}, {{"A", Skipped{}}}, {}},
        {"the old extension comes back", {{"A", "a.pdf", "report"}}, {{"A", WillLand{"report.pdf", false}}},
         {"/d/report.pdf"}},
        {"another extension stays", {{"A", "a.pdf", "report.old"}}, {{"A", WillLand{"report.old", false}}},
         {"/d/report.old"}},
        {"separators become underscores", {{"A", "a.pdf", "a/b:c"}}, {{"A", WillLand{"a_b_c.pdf", false}}},
         {"/d/a_b_c.pdf"}},
        {"a path from a model stays in the file's folder", {{"A", "a.pdf", "../../etc/passwd"}},
         {{"A", WillLand{".._.._etc_passwd", false}}}, {"/d/.._.._etc_passwd"}},
        {"the current name", {{"A", "a.pdf", "a.pdf"}}, {{"A", WillLand{"a.pdf", false}}}, {}},
        {"the first usable entry of a file counts", {{"A", "a.pdf", " "}, {"A", "a.pdf", "one"}, {"A", "a.pdf", "two"}},
         {{"A", WillLand{"one.pdf", false}}}, {"/d/one.pdf"}},
        {"one name for two files: the smaller id keeps it", {{"C", "c.txt", "x.txt"}, {"B", "b.txt", "x.txt"}},
         {{"B", WillLand{"x.txt", false}}, {"C", WillLand{"x 2.txt", true}}}, {"/d/x.txt", "/d/x 2.txt"}},
        {"a name taken on disk", {{"B", "b.txt", "c"}}, {{"B", WillLand{"c 2.txt", true}}}, {"/d/c 2.txt"}},
        {"files that cannot be renamed",
         {{"M", "m.txt", "n"}, {"X", "x.txt", "n"}, {"T", "t.txt", "n"}, {"R", "r.txt", "n"}},
         {{"M", Skipped{}}, {"X", Skipped{}}, {"T", Skipped{}}, {"R", Skipped{}}}, {}},
        {"an unknown file keeps its old name", {{"Z", "z.txt", "new"}}, {{"Z", WillLand{"z.txt", false}}}, {}},
    };
    for (const ResolverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh disk. c.txt exists on it, which is what pushes b.txt from
        // "c.txt" to "c 2.txt".
        FakeDisk disk;
        disk.file("/d/a.pdf").file("/d/b.txt").file("/d/c.txt").trashFolder("/home/u/.local/share/Trash");
        const RenameResolver::Resolution resolution = RenameResolver::resolve(c.entries, refs, disk.probe());
        EXPECT_EQ(resolution.display, c.display);
        QStringList targets;
        for (const PlanBuilder::DraftItem &item : resolution.draft.items) {
            EXPECT_EQ(item.op, PlanItemRecord::Op::Rename);
            // A taken name is avoided by numbering, so no draft item may ask to overwrite.
            EXPECT_FALSE(item.overwrite);
            targets.append(item.toPath);
        }
        EXPECT_EQ(targets, c.targets);
    }
}

TEST(RenameResolver, ACaseOnlyRenameOfTheFileItselfIsNotTestedForCollision)
{
    FakeDisk disk;
    disk.file("/d/a.txt").file("/d/A.txt"); // one file, on a disk that ignores letter case
    PlanBuilder::FSProbe probe = disk.probe();
    // Both spellings exist on the fake disk, so only sameFile can tell whether A.txt is the file
    // being renamed or a different one.
    probe.sameFile = [](const QString &, const QString &) { return true; };
    const RenameResolver::Resolution same =
        RenameResolver::resolve({{"A", "a.txt", "A.txt"}}, {ref("A", "/d/a.txt")}, probe);
    EXPECT_EQ(same.display.value("A"), RenameResolver::Resolved(WillLand{"A.txt", false}));

    // On a disk that tells case apart, "A.txt" is another file: the rename lands beside it.
    probe.sameFile = [](const QString &, const QString &) { return false; };
    const RenameResolver::Resolution other =
        RenameResolver::resolve({{"A", "a.txt", "A.txt"}}, {ref("A", "/d/a.txt")}, probe);
    EXPECT_EQ(other.display.value("A"), RenameResolver::Resolved(WillLand{"A 2.txt", true}));
}

TEST(RenameProposalJson, RoundTripsAndRefusesMissingKeysAndUnknownReasons)
{
    const RenameProposal proposal{
        {{"A", "a.txt", "报告.txt"}, {"B", "b", "b \"2\""}},
        {{"C", SkippedReason::MissingPlaceholder}, {"D", SkippedReason::EmptyResult}, {"E", SkippedReason::NotSuggested}}};
    // ordered_json keeps the order in which keys were inserted, which the exact text below depends
    // on; the plain json type would sort them and put newName before oldName.
    const nlohmann::ordered_json json = proposal.toJson();
    EXPECT_EQ(json.dump(), R"({"entries":[{"fileRefId":"A","oldName":"a.txt","newName":"报告.txt"},)"
                           R"({"fileRefId":"B","oldName":"b","newName":"b \"2\""}],)"
                           R"("skipped":[{"fileRefId":"C","reason":"missingPlaceholder"},)"
                           R"({"fileRefId":"D","reason":"emptyResult"},{"fileRefId":"E","reason":"notSuggested"}]})");
    // Read back through the plain json type, whose keys are sorted, so decoding must not depend on
    // key order.
    EXPECT_EQ(RenameProposal::fromJson(nlohmann::json::parse(json.dump())), proposal);
    EXPECT_EQ(RenameProposal::fromJson(nlohmann::json::parse(R"({"entries":[],"skipped":[]})")), RenameProposal{});

    // All of these are valid JSON, so parse succeeds and the exception has to come from fromJson.
    // They cover a missing list, a missing key, a number where text belongs, a reason in the wrong
    // letter case, and an object, a string or an array in the wrong place.
    const char *const refused[] = {
        R"({"entries":[]})",
        R"({"skipped":[]})",
        R"({"entries":[{"fileRefId":"A","oldName":"a"}],"skipped":[]})",
        R"({"entries":[{"fileRefId":"A","newName":"b","oldName":1}],"skipped":[]})",
        R"({"entries":[],"skipped":[{"fileRefId":"A"}]})",
        R"({"entries":[],"skipped":[{"fileRefId":"A","reason":"NotSuggested"}]})",
        R"({"entries":[],"skipped":[{"reason":"emptyResult"}]})",
        R"({"entries":{},"skipped":[]})",
        R"({"entries":["A"],"skipped":[]})",
        R"([])",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RenameProposal::fromJson(nlohmann::json::parse(text)), JsonDecodingError);
    }
}

} // namespace
} // namespace zelvo
