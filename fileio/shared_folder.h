// Folders every user may write in, and what another user may have put there.
//
// In a sticky folder that every user may write in (/tmp, /var/tmp) anyone can
// create a name before the user does: a symbolic link to one of the user's
// files, or a file of their own. The writer follows such a link, and
// replaces such a file, only where the kernel's own rules for these folders
// would let it (the rules behind fs.protected_symlinks and
// fs.protected_regular), whatever the machine's settings are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace quibel {

// True for a folder that is sticky and writable by every user.
bool IsSharedStickyFolder(const struct stat& folder);

// True when `entry` (a link or a file, as lstat gives it) lies in `folder`,
// a shared sticky folder, and belongs neither to the user (the effective uid)
// nor to the folder's owner: another user put it there.
bool IsForeignEntry(const struct stat& folder, const struct stat& entry);

// The user name of `uid`, else the number.
std::string OwnerName(uid_t uid);

// What the writer refused: a link it did not follow or a file it did not
// replace, with where it lies and whose it is.
struct ForeignEntry {
  std::string path;    // the link or file
  std::string folder;  // the shared sticky folder holding it
  std::string owner;   // its owner's user name, else the uid
  bool link = false;   // a symbolic link, else a file
};

// The message for a refused entry, naming it and its owner.
std::string ForeignEntryMessage(const ForeignEntry& entry);

// The folder that `path` lies in when that folder is a shared sticky one and
// not the user's own: another user may take the name there first. Empty when
// it is not, or cannot be looked at.
std::optional<std::string> SharedFolderRisk(const std::string& path);

}  // namespace quibel
