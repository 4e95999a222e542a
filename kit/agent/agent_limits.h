#pragma once

namespace zelvo {

/// The fixed limits of an agent run and of what its read tools and prompt show the model.
namespace AgentLimits {

/// Read calls allowed in one run.
inline constexpr int maxReadCalls = 4;
/// Groups that "list_groups" writes out.
inline constexpr int listGroupsCap = 50;
/// Characters kept of each free-text value in read-tool output and in the prompt's group data.
inline constexpr int fieldClip = 120;
/// Rows of "query_cards" without a "limit", and the most it gives.
inline constexpr int queryDefaultLimit = 20;
inline constexpr int queryMaxLimit = 50;
/// File ids that one "get_understanding" call reads.
inline constexpr int understandingCap = 10;
/// Characters kept of an understanding summary in "get_understanding".
inline constexpr int summaryClip = 2000;
/// Characters kept of a final answer, and of the message of a run that ran out of read calls.
inline constexpr int messageClip = 500;

} // namespace AgentLimits

} // namespace zelvo
