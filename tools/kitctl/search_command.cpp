// `kitctl search --db FILE [--exclude SPACE] QUERY...`: searches every space's files as the window's search across
// spaces does, leaving out the files of the space named by --exclude, and prints the sections, their hits and the
// engine's counters as JSON.

#include "tools/kitctl/kitctl.h"

#include "kit/database/file_type.h"
#include "kit/search/cross_space_search_engine.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// A space without a colour gets an explicit null, so readers find the same four keys in every
// space object.
json searchSpaceJson(const CrossSpaceSearchResult::Space &space)
{
    return json{{"id", space.id.toStdString()},
                {"name", space.name.toStdString()},
                {"color", space.color ? json(space.color->toStdString()) : json(nullptr)},
                {"isArchived", space.isArchived}};
}

// The other spaces holding the file are reduced to their ids, unlike the section's own space,
// which is written in full. "match" starts as null and stays so when the hit carries no match; the
// key is present either way.
json searchHitJson(const CrossSpaceSearchResult::Hit &hit)
{
    json others = json::array();
    for (const CrossSpaceSearchResult::Space &space : hit.otherSpaces)
        others.push_back(space.id.toStdString());
    json match = nullptr;
    if (hit.match) {
        match = json{{"field", crossSpaceSearchFieldName(hit.match->field).toStdString()},
                     {"text", hit.match->text.toStdString()}};
    }
    return json{{"id", hit.id.toStdString()},
                {"name", hit.name.toStdString()},
                {"directory", hit.directory.toStdString()},
                {"fileType", fileTypeRawValue(hit.fileType).toStdString()},
                {"isDirectory", hit.isDirectory},
                {"otherSpaces", others},
                {"match", match}};
}

int search(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl search --db FILE [--exclude SPACE] QUERY...");
    spec.valueOptions = {QStringLiteral("exclude")};
    // At least one word is required, and -1 goes with the open-ended QUERY... of the usage line.
    spec.minPositional = 1;
    spec.maxPositional = -1;
    const Invocation invocation = parseAndOpen(args, spec);
    // The words are joined with single spaces, so `search red car` and `search "red car"` send the
    // same query.
    const QString query = invocation.arguments.positional.join(u' ');
    // Without --exclude this is an empty string, which goes to the engine as it is and is printed
    // as "excluding".
    const QString excluded = invocation.arguments.option(QStringLiteral("exclude")).value_or(QString());

    // The engine is created for this one run, so the counters printed below cover this search
    // alone.
    const std::shared_ptr<CrossSpaceSearchEngine> engine = CrossSpaceSearchEngine::create(invocation.db);
    const CrossSpaceSearchResult result = engine->searchNow(query, excluded);
    // Sections and hits keep the order in which the engine returned them. Starting from
    // json::array() makes an empty result print as [] rather than null.
    json sections = json::array();
    for (const CrossSpaceSearchResult::Section &section : result.sections) {
        json hits = json::array();
        for (const CrossSpaceSearchResult::Hit &hit : section.hits)
            hits.push_back(searchHitJson(hit));
        sections.push_back(json{{"space", searchSpaceJson(section.space)}, {"hits", hits}});
    }
    // The counters are read after searchNow() has returned, so they include its work. The output
    // is indented by two spaces and spans several lines, so a reader must parse the whole output,
    // not a single line. Finding nothing is not an error: the exit code is 0 and "count" tells the
    // difference.
    printLine(QString::fromStdString(
        json{{"query", query.toStdString()},
             {"excluding", excluded.toStdString()},
             {"count", result.count()},
             {"sections", sections},
             {"counters",
              {{"indexBuildCount", engine->indexBuildCount()}, {"evaluationCount", engine->evaluationCount()}}}}
            .dump(2)));
    return 0;
}

const Registrar searchCommand({"search", "searches the files of every other space (--db FILE [--exclude SPACE] QUERY...)",
                               search});

} // namespace

} // namespace zelvo::kitctl
