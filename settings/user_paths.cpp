/*
 * Finds this user's configuration and data folders and the running program's path on Linux. Each
 * folder comes from an XDG variable when that holds an absolute path, else from a fallback under
 * the home folder. The home folder is HOME, or else the password entry. SidePathsForExecutable
 * passes the configuration folder to DeriveSidePaths.
 */
#include "settings/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quibel {
namespace {

std::string HomeFolder() {
  // An empty HOME counts as unset, so the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  // With no home known, the fallback starts at the root, e.g. /.config/quibel/.
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The program's folder under the base folder that `variable` names where it
// is an absolute path, else under `fallback` in the home folder.
std::string ProgramFolderUnder(const char* variable, const char* fallback) {
  std::string base;
  // A relative XDG value is ignored, as if unset.
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == kPathSeparator)
    base = xdg;
  else
    base = HomeFolder() + fallback;
  while (base.size() > 1 && base.back() == kPathSeparator) base.pop_back();
  // E.g. XDG_CONFIG_HOME=/cfg// is trimmed to /cfg, giving /cfg/quibel/.
  return base + "/quibel/";
}

}  // namespace

std::string UserConfigFolder() { return ProgramFolderUnder("XDG_CONFIG_HOME", "/.config"); }

std::string UserDataFolder() { return ProgramFolderUnder("XDG_DATA_HOME", "/.local/share"); }

std::string RunningExecutable() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither terminates nor reports truncation, so a result that fills the buffer is
  // treated as unknown, like a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

SidePaths SidePathsForExecutable(std::string_view executable) {
  return DeriveSidePaths(executable, kPathSeparator, UserConfigFolder());
}

}  // namespace quibel
