// Double-double arithmetic lives in the core, which solves with it too.
#pragma once

#include "core/double_double.h"
