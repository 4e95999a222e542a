#pragma once

// The coordinator and every part of it, for tests that drive a whole space.

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/coordinator/group_notes/group_notes.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
