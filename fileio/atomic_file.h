// Writing a file so that it is replaced only once all of its new bytes are
// safely written.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/byte_sink.h"
#include "fileio/shared_folder.h"

namespace quibel {

// The bytes go to a temporary file beside the target (created anew, private
// to the user: mode 0600), which Close() gives the target's permission bits
// (and owner, where the process may set it) -- or, for a new file, those
// the umask leaves of 0666 -- and renames over it; the folder is then
// synced. The rename gives the target a new inode: other hard links to it
// keep the old text. Until Close() succeeds the target is untouched, and a
// sink that is destroyed without Close() removes its temporary file.
//
// A symbolic link is followed, so the file it points to is replaced and the
// link stays -- but not a link another user put in a shared sticky folder,
// and no file another user owns there is replaced (see shared_folder.h): the
// sink then fails at once, writes nothing, and foreign() says what it found.
//
// What is no plain file is written where it stands, as a shell's `>` would,
// without truncating: a device, a terminal, a pipe; and /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N are the process's own
// descriptor N, written through (a log opened for appending is appended to).
// A file that may be written in a folder that may not is refused, or, where
// the caller allows it, rewritten in place from the whole result gathered
// first, at Close() (the file keeps its inode; a failure then may leave it
// cut short, which error() says).
class AtomicFileSink final : public ByteSink {
 public:
  enum class ClosedFolder {
    kRefuse,          // no temporary file, no write
    kRewriteInPlace,  // the whole result written over the file at Close()
  };
  explicit AtomicFileSink(std::string path, ClosedFolder closed_folder = ClosedFolder::kRefuse);
  ~AtomicFileSink() override;
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;

  // False when there is nowhere to write to; error() says why.
  bool is_open() const { return file_ != nullptr || way_ == Way::kGather; }
  void Write(std::string_view bytes) override;
  bool Close() override;
  // The file that Close() replaces, after links were followed.
  const std::string& target() const { return target_; }
  // Another user's link or file that the sink refused to go through.
  const std::optional<ForeignEntry>& foreign() const { return foreign_; }

 private:
  enum class Way {
    kNone,     // nothing to write to
    kReplace,  // a temporary file renamed over the target
    kInPlace,  // the object itself, as it stands (no plain file)
    kGather,   // bytes kept until Close() rewrites the file in place
  };

  void OpenTarget();
  void OpenTemporary();
  // Writes through `fd` (taken over; -1 after a failed open) where the
  // target stands, or fails with the reason errno gives.
  void WriteInPlace(int fd);
  bool FinishReplace();
  bool FinishGather();
  void Discard();

  std::string path_;                     // as the caller named it
  std::string target_;                   // path_ with symbolic links followed
  std::string folder_path_;              // the target's folder, links followed
  std::string name_;                     // the target's name in its folder
  int folder_ = -1;                      // the target's folder, held open
  bool folder_synced_ = false;           // folder_ can be fsync'ed (opened for reading)
  std::optional<struct stat> existing_;  // the target as it was, when there was one
  std::string temp_name_;                // the temporary file's name in folder_
  std::string temp_;                     // its full path
  std::string gathered_;                 // kGather: the whole result
  std::string gather_reason_;            // kGather: why no temporary file could be made
  std::FILE* file_ = nullptr;
  Way way_ = Way::kNone;
  bool closed_ = false;
  int cleanup_slot_ = -1;  // where an interrupting signal finds temp_
  std::optional<ForeignEntry> foreign_;
  ClosedFolder closed_folder_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the sinks
// alive at that moment before the process ends, so that an interrupted write
// leaves its target as it was and nothing beside it; SIGXFSZ (the file size
// limit reached) becomes a failed write that the sink reports and cleans up.
void RemoveTemporaryFilesOnSignals();

// Writes everything to `path` through an AtomicFileSink; empty on success,
// else the reason.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

// Creates the folder that `path` lies in, and the folders above it, where
// they are missing; empty on success, else the reason, naming the folder.
std::string EnsureFolderOf(const std::string& path);

}  // namespace quibel
