#pragma once

// The dock's values belong to the tool dock's core; the coordinator publishes them.
#include "kit/dock/app_dock_items.h"
