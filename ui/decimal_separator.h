// Moved to desktop/, below both windows; kept so older includes still build.
#pragma once

#include "desktop/decimal_separator.h"
