// Writing a file so that it is replaced only once all of its new bytes are
// safely written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/byte_sink.h"

namespace quibel {

// The bytes go to a temporary file beside the target, which Close() renames
// over it. The rename gives the target a new inode: other hard links to it
// keep the old text. A target that is no plain file (a device, a pipe) is written
// directly. A symbolic link is followed, so the file it points to is
// replaced and the link stays; the target keeps its permission bits (and
// owner, where the process may set it). Until Close() succeeds the target is
// untouched, and a sink that is destroyed without Close() removes its
// temporary file.
class AtomicFileSink final : public ByteSink {
 public:
  explicit AtomicFileSink(std::string path);
  ~AtomicFileSink() override;
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;

  // False when no temporary file could be made; error() says why.
  bool is_open() const { return file_ != nullptr; }
  void Write(std::string_view bytes) override;
  bool Close() override;
  // The file that Close() replaces, after links were followed.
  const std::string& target() const { return target_; }

 private:
  void Discard();

  std::string path_;    // as the caller named it
  std::string target_;  // path_ with symbolic links followed
  std::string temp_;    // the temporary file beside target_
  std::FILE* file_ = nullptr;
  bool closed_ = false;
  int cleanup_slot_ = -1;  // where an interrupting signal finds temp_
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the sinks
// alive at that moment before the process ends, so that an interrupted write
// leaves its target as it was and nothing beside it.
void RemoveTemporaryFilesOnSignals();

// Writes everything to `path` through an AtomicFileSink; empty on success,
// else the reason.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

// Creates the folder that `path` lies in, and the folders above it, where
// they are missing; empty on success, else the reason, naming the folder.
std::string EnsureFolderOf(const std::string& path);

}  // namespace quibel
