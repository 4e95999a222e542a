#pragma once

// The space's refusal of a request before its work started: one class for the space and the command bar.
#include "kit/base/command_gate_error.h"
