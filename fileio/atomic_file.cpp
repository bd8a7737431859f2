#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quibel {
namespace {

namespace fs = std::filesystem;

// Link chains longer than this are taken as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

std::string Reason(int err) { return std::strerror(err); }

// Follows symbolic links at `path` to the file they finally name (which need
// not exist yet); empty when the chain does not end (a loop).
std::string FollowLinks(const std::string& path) {
  fs::path p(path);
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return {};
}

/* Temporary files that an interrupting signal must not leave behind.
 *
 * A signal handler may only touch plain memory and call async-signal-safe
 * functions, so the files of the sinks alive at a time are kept in a fixed
 * table of C strings that lives as long as the process (the one piece of
 * process-wide state here: a handler has no other way to reach it). A sink
 * fills a slot before it writes and empties it once its file was renamed or
 * removed; the handler unlinks every filled slot and then dies of the signal
 * as it would have without a handler.
 */
struct InterruptCleanup {
  static constexpr int kSlots = 16;
  char paths[kSlots][PATH_MAX] = {};
  volatile std::sig_atomic_t filled[kSlots] = {};
};

InterruptCleanup& Cleanup() {
  static InterruptCleanup cleanup;
  return cleanup;
}

// The slot now holding `path`, or -1 when every slot is taken (the file is
// then only removed by the sink itself).
int RegisterTemporary(const std::string& path) {
  InterruptCleanup& c = Cleanup();
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < InterruptCleanup::kSlots; ++i) {
    if (c.filled[i]) continue;
    std::memcpy(c.paths[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    c.filled[i] = 1;
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot >= 0) Cleanup().filled[slot] = 0;
}

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  InterruptCleanup& c = Cleanup();
  for (int i = 0; i < InterruptCleanup::kSlots; ++i)
    if (c.filled[i]) ::unlink(c.paths[i]);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

AtomicFileSink::AtomicFileSink(std::string path) : path_(std::move(path)), target_(FollowLinks(path_)) {
  if (target_.empty()) {
    Fail(path_ + ": " + Reason(ELOOP));
    return;
  }
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    Fail(path_ + ": " + Reason(EISDIR));
    return;
  }
  // Renaming over a file needs only the folder's write permission; a file
  // its owner made read-only must stay as it is all the same.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    Fail(path_ + ": " + Reason(errno));
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe (/dev/stdout, a FIFO) is written where it stands:
    // renaming over it would replace the node by a plain file.
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) Fail(path_ + ": " + Reason(errno));
    return;
  }
  const fs::path target(target_);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    Fail(path_ + ": " + Reason(errno));
    return;
  }
  temp_ = pattern;
  cleanup_slot_ = RegisterTemporary(temp_);
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd, mode) != 0) {
    // Keeps the private mode mkstemp gave; the bytes are what matters.
  }
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Only a privileged process can give the file back to its owner.
    [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    Fail(path_ + ": " + Reason(errno));
    ::close(fd);
    Discard();
  }
}

AtomicFileSink::~AtomicFileSink() {
  if (!closed_) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    Discard();
  }
}

void AtomicFileSink::Discard() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  UnregisterTemporary(cleanup_slot_);
  cleanup_slot_ = -1;
}

void AtomicFileSink::Write(std::string_view bytes) {
  if (file_ == nullptr || !error().empty() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(path_ + ": " + Reason(errno));
}

bool AtomicFileSink::Close() {
  if (closed_) return error().empty();
  closed_ = true;
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0 || (!temp_.empty() && ::fsync(::fileno(file_)) != 0)) Fail(path_ + ": " + Reason(errno));
  if (std::fclose(file_) != 0) Fail(path_ + ": " + Reason(errno));
  file_ = nullptr;
  if (error().empty() && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
    Fail(path_ + ": " + Reason(errno));
  if (error().empty()) {
    temp_.clear();
    UnregisterTemporary(cleanup_slot_);
    cleanup_slot_ = -1;
    return true;
  }
  Discard();
  return false;
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileSink sink(path);
  sink.Write(bytes);
  sink.Close();
  return sink.error();
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller's parent chose to ignore stays ignored.
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::string EnsureFolderOf(const std::string& path) {
  std::error_code ec;
  const fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
  if (ec) return path + ": " + ec.message();
  if (fs::is_directory(folder, ec)) return {};
  fs::create_directories(folder, ec);
  if (ec) return folder.string() + ": " + ec.message();
  return {};
}

}  // namespace quibel
