// The one mapping from the stored settings to the options of a run.
#pragma once

#include <cstdint>

#include "engine/reformat.h"
#include "settings/settings_file.h"

namespace quibel {

// The options `settings` stand for. The limit is not stored: the window takes
// it from its spin box, the filter from its flag or the source.
FormatOptions RunOptions(const StoredSettings& settings, std::int32_t line_limit);

}  // namespace quibel
