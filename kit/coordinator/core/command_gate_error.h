#pragma once

// A request of the space refused before any of its work started is the command bar's refusal: one type, so that a
// refusal thrown by any part of the space is caught and compared as the same error wherever both are linked.
#include "kit/command_bar/command_gate_error.h"
