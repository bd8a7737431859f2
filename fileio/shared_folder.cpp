/*
 * Judges stat results by the rules for sticky folders that every user may write in: an entry there
 * is foreign when neither the effective user nor the folder's owner owns it. OwnerName and
 * ForeignEntryMessage turn a refused entry into text. SharedFolderRisk asks whether a path's
 * parent is such a folder owned by someone else.
 */
#include "fileio/shared_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace quibel {

namespace {

// What getpwuid_r needs at most for one entry where sysconf cannot tell.
constexpr long kPasswdBufferFallback = 16384;

}  // namespace

bool IsSharedStickyFolder(const struct stat& folder) {
  // Both bits are needed: mode 0777 without the sticky bit, or 01775 without others' write bit, is
  // not shared.
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool IsForeignEntry(const struct stat& folder, const struct stat& entry) {
  return IsSharedStickyFolder(folder) && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

std::string OwnerName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where it sets no limit.
  if (size <= 0) size = kPasswdBufferFallback;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  // A uid with no entry, or with an empty name, is shown as its number.
  return std::to_string(uid);
}

std::string ForeignEntryMessage(const ForeignEntry& entry) {
  return entry.path + ": " + (entry.link ? "a symbolic link" : "a file") + " of user " + entry.owner +
         " in the shared folder " + entry.folder + " (sticky, writable by all); " +
         (entry.link ? "not followed" : "not replaced") + ", nothing written";
}

std::optional<std::string> SharedFolderRisk(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  // A folder the user owns is no risk, even when it is sticky and open to all.
  if (!IsSharedStickyFolder(st) || st.st_uid == ::geteuid()) return std::nullopt;
  return folder.string();
}

}  // namespace quibel
