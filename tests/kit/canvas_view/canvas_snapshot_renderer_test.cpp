/*
 * Exercises two JSON readers of the canvas: the one that fills a snapshot's associations and
 * relation groups, and the one that fills the decorations of the render options. Well-formed
 * relations are read once and compared field by field, including fields the JSON leaves out.
 * Malformed text for both readers then has to end in a JsonDecodingError.
 */
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_snapshot_renderer.h"
#include "kit/database/json_decoding_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

TEST(CanvasSnapshotRendererTest, RelationsOfASnapshotFileAreReadWithTheirDefaults)
{
    // Association B omits label and direction, while group R omits status and the role of r3. The
    // checks pin what stands in for each: no label, Direction::None, Status::Asserted and no role.
    CanvasSnapshot snapshot;
    readSnapshotRelations(json::parse(R"({
        "associations": [{"id": "A", "fromRefId": "r1", "toRefId": "r2", "label": "see", "direction": "backward"},
                         {"id": "B", "fromRefId": "r2", "toRefId": "r3"}],
        "relationGroups": [{"id": "R", "kind": "version_cluster", "members": [{"refId": "r1", "role": "latest"},
                                                                              {"refId": "r3"}]}]})"),
                          snapshot);
    // Sizes are asserted before indexing, because a failed ASSERT leaves the test before an
    // out-of-range access.
    ASSERT_EQ(snapshot.associations.size(), 2);
    EXPECT_EQ(snapshot.associations[0].label, QString("see"));
    EXPECT_EQ(snapshot.associations[0].direction, AssociationRecord::Direction::Backward);
    EXPECT_EQ(snapshot.associations[1].direction, AssociationRecord::Direction::None);
    EXPECT_FALSE(snapshot.associations[1].label);
    ASSERT_EQ(snapshot.relationGroups.size(), 1);
    EXPECT_EQ(snapshot.relationGroups[0].group.status, RelationGroupRecord::Status::Asserted);
    EXPECT_EQ(snapshot.relationGroups[0].group.kind, RelationGroupRecord::Kind::VersionCluster);
    ASSERT_EQ(snapshot.relationGroups[0].members.size(), 2);
    EXPECT_EQ(snapshot.relationGroups[0].members[0].role, RelationMemberRecord::Role::Latest);
    EXPECT_FALSE(snapshot.relationGroups[0].members[1].role);
}

TEST(CanvasSnapshotRendererTest, WrongShapesAreRefusedAsDecodingErrors)
{
    // Each text is valid JSON, so json::parse passes and the exception must come from the reader.
    // The cases cover missing keys (toRefId, members) and unknown words for direction, kind,
    // status and role.
    const char *relations[] = {
        R"({"associations": [{"id": "A", "fromRefId": "r1"}]})",
        R"({"associations": [{"id": "A", "fromRefId": "r1", "toRefId": "r2", "direction": "sideways"}]})",
        R"({"relationGroups": [{"id": "R", "kind": "cousins", "members": []}]})",
        R"({"relationGroups": [{"id": "R", "kind": "duplicate", "status": "maybe", "members": []}]})",
        R"({"relationGroups": [{"id": "R", "kind": "duplicate", "members": [{"refId": "r", "role": "boss"}]}]})",
        R"({"relationGroups": [{"id": "R", "kind": "duplicate"}]})",
    };
    for (const char *text : relations) {
        CanvasSnapshot snapshot;
        EXPECT_THROW(readSnapshotRelations(json::parse(text), snapshot), JsonDecodingError) << text;
    }
    // Here the key is known but its value has the wrong JSON type, such as a string for selection
    // or a number for hover.
    const char *decorations[] = {
        R"({"selection": "a"})",
        R"({"hover": 3})",
        R"({"showAllAssociations": "yes"})",
        R"({"relatedFilesPreview": ["r1"]})",
    };
    for (const char *text : decorations) {
        CanvasRenderOptions options;
        EXPECT_THROW(options.readDecorations(json::parse(text)), JsonDecodingError) << text;
    }
}

} // namespace
} // namespace zelvo
