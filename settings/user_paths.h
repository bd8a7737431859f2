// Where this user's side files live on a Linux desktop.
#pragma once

#include <string>
#include <string_view>

#include "settings/side_files.h"

namespace quibel {

// The folder separator of the paths this program handles.
inline constexpr char kPathSeparator = '/';

// The program's folder in the user's configuration folder, ending in its
// separator: $XDG_CONFIG_HOME/quibel/ when that is an absolute path, else
// ~/.config/quibel/ (the base-directory rules every desktop follows). It is
// not created here.
std::string UserConfigFolder();

// The program's folder in the user's data folder, ending in its separator:
// $XDG_DATA_HOME/quibel/ when that is an absolute path, else
// ~/.local/share/quibel/. It is not created here.
std::string UserDataFolder();

// The full path of the running program, or empty when it cannot be told.
std::string RunningExecutable();

// The side files of the program at `executable`: beside it for a name with a
// three-letter extension, else QUIBEL.* in UserConfigFolder().
SidePaths SidePathsForExecutable(std::string_view executable);

}  // namespace quibel
