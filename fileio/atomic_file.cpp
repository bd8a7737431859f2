#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <system_error>

#include "engine/output_bound.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// Link chains longer than this are taken as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;
// Random names tried for a temporary file before giving up: a clash of
// random names means someone is taking them on purpose.
constexpr int kTemporaryNameTries = 100;
// Letters of a temporary file's random part: six of them, as mkstemp uses.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kRandomLetters = 6;
// The target's name is cut to this in the temporary file's name, so that
// "." + name + "." + random stays within NAME_MAX.
constexpr std::size_t kMaxNameInTemporary = NAME_MAX - kRandomLetters - 2;

std::string Reason(int err) { return std::strerror(err); }

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder above `folder`, an absolute path without links.
std::string ParentOf(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

// The names between the slashes of `path`, without empty ones and ".".
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> names;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// True for the folder of /proc that lists this process's own descriptors
// (/proc/self/fd, /proc/thread-self/fd once their links are followed).
bool IsOwnDescriptorFolder(const std::string& folder) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (folder == own + "/fd") return true;
  const std::string task = own + "/task/";
  return folder.starts_with(task) && folder.ends_with("/fd") &&
         AllDigits(std::string_view(folder).substr(task.size(), folder.size() - task.size() - 3));
}

// Where a path leads once every link on the way is followed.
struct Resolution {
  std::string folder;                   // the folder holding the last name, links followed
  std::string name;                     // that name (the entry need not exist)
  int descriptor = -1;                  // else: the process's own descriptor the path names
  std::string error;                    // else: why the path leads nowhere
  std::optional<ForeignEntry> foreign;  // else: another user's link that was not followed
};

// Follows `path` name by name, as the kernel does, through every symbolic
// link on the way -- but not through one that another user put in a shared
// sticky folder.
Resolution Resolve(const std::string& path) {
  Resolution where;
  if (path.empty()) {
    where.error = Reason(ENOENT);
    return where;
  }
  std::string absolute = path;
  if (path.front() != '/') {
    std::error_code ec;
    absolute = fs::current_path(ec).string() + "/" + path;
    if (ec) {
      where.error = ec.message();
      return where;
    }
  }
  std::deque<std::string> rest = Components(absolute);
  std::string folder = "/";
  int hops = 0;
  while (!rest.empty() && absolute.back() != '/') {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      folder = ParentOf(folder);
      continue;
    }
    const bool last = rest.empty();
    if (last && AllDigits(name) && IsOwnDescriptorFolder(folder)) {
      if (std::from_chars(name.data(), name.data() + name.size(), where.descriptor).ec != std::errc())
        where.error = Reason(EBADF);
      return where;
    }
    const std::string entry = Join(folder, name);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) {
      if (!last || errno != ENOENT) {
        where.error = Reason(errno);
        return where;
      }
    } else if (S_ISLNK(st.st_mode)) {
      struct stat holder {};
      if (::stat(folder.c_str(), &holder) == 0 && IsForeignEntry(holder, st)) {
        where.foreign = ForeignEntry{entry, folder, OwnerName(st.st_uid), true};
        return where;
      }
      std::error_code ec;
      const std::string link = fs::read_symlink(entry, ec).string();
      if (ec || ++hops > kMaxLinkHops) {
        where.error = ec ? ec.message() : Reason(ELOOP);
        return where;
      }
      std::deque<std::string> more = Components(link);
      rest.insert(rest.begin(), more.begin(), more.end());
      if (link.front() == '/') folder = "/";
      if (!link.empty() && link.back() == '/' && last) rest.emplace_back(".");  // a folder, named as one
      continue;
    } else if (!last) {
      if (!S_ISDIR(st.st_mode)) {
        where.error = Reason(ENOTDIR);
        return where;
      }
      folder = entry;
      continue;
    }
    where.folder = folder;
    where.name = name;
    return where;
  }
  where.error = Reason(EISDIR);  // "/", a name ending in "/" or ".."
  return where;
}

/* Temporary files that an interrupting signal must not leave behind.
 *
 * A signal handler may only touch plain memory and call async-signal-safe
 * functions, so the files of the sinks alive at a time are kept in a fixed
 * table of C strings that lives as long as the process (the one piece of
 * process-wide state here: a handler has no other way to reach it). A sink
 * fills a slot in the same stretch with signals held in which it creates the
 * file, and empties it in the one in which the file is renamed or removed;
 * the handler unlinks every filled slot and then dies of the signal as it
 * would have without a handler.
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

// The signals whose handler removes the temporary files.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the cleanup signals back while it lives, so that a temporary file is
// never on disk without its slot, nor in a slot once renamed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kCleanupSignals) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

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

// Six random letters for a temporary file's name.
std::string RandomLetters() {
  unsigned char bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock and the process still make
    // the name unlikely to be taken; O_EXCL keeps it safe either way.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                        static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(now.tv_sec);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 8);
  }
  std::string letters;
  for (unsigned char b : bytes) letters.push_back(kNameLetters[b % (sizeof kNameLetters - 1)]);
  return letters;
}

// Writes all of `bytes` to `fd`; 0, else the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

AtomicFileSink::AtomicFileSink(std::string path, ClosedFolder closed_folder)
    : path_(std::move(path)), closed_folder_(closed_folder) {
  const Resolution where = Resolve(path_);
  if (where.foreign) {
    foreign_ = where.foreign;
    Fail(ForeignEntryMessage(*foreign_));
    return;
  }
  if (!where.error.empty()) {
    Fail(path_ + ": " + where.error);
    return;
  }
  if (where.descriptor >= 0) {
    // The process's own descriptor, written through as it was opened.
    target_ = path_;
    WriteInPlace(::fcntl(where.descriptor, F_DUPFD_CLOEXEC, 0));
    return;
  }
  target_ = Join(where.folder, where.name);
  folder_path_ = where.folder;
  name_ = where.name;
  // Held open, so that the checks and the writes all see the same folder.
  folder_ = ::open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_synced_ = folder_ >= 0;
  if (folder_ < 0 && errno == EACCES) folder_ = ::open(where.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    Fail(path_ + ": " + Reason(errno));
    return;
  }
  OpenTarget();
}

void AtomicFileSink::OpenTarget() {
  struct stat folder {};
  struct stat st {};
  if (::fstat(folder_, &folder) != 0) {
    Fail(path_ + ": " + Reason(errno));
    return;
  }
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    existing_ = st;
  } else if (errno != ENOENT) {
    Fail(path_ + ": " + Reason(errno));
    return;
  }
  if (existing_) {
    if (S_ISLNK(st.st_mode)) {  // put there since the links were followed
      Fail(path_ + ": became a symbolic link while it was being opened; nothing written");
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      Fail(path_ + ": " + Reason(EISDIR));
      return;
    }
    if (IsForeignEntry(folder, st)) {
      foreign_ = ForeignEntry{target_, folder_path_, OwnerName(st.st_uid), false};
      Fail(ForeignEntryMessage(*foreign_));
      return;
    }
    // Renaming over a file needs only the folder's write permission; a file
    // its owner made read-only must stay as it is all the same.
    if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
      Fail(path_ + ": " + Reason(errno));
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device, a terminal or a pipe is written where it stands, as `>`
      // would: renaming over it would put a plain file in its place.
      WriteInPlace(::openat(folder_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
      return;
    }
  }
  OpenTemporary();
}

void AtomicFileSink::OpenTemporary() {
  int fd = -1;
  int err = 0;
  {
    const SignalsHeld held;
    for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
      const std::string candidate = "." + name_.substr(0, kMaxNameInTemporary) + "." + RandomLetters();
      // Private until Close(): O_EXCL makes a new file (never one someone
      // put there, never through a link), readable by the user alone.
      fd = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      err = errno;
      if (fd >= 0) {
        temp_name_ = candidate;
        temp_ = Join(folder_path_, candidate);
        cleanup_slot_ = RegisterTemporary(temp_);
      } else if (err != EEXIST) {
        break;
      }
    }
  }
  if (fd < 0) {
    if ((err == EACCES || err == EPERM) && closed_folder_ == ClosedFolder::kRewriteInPlace && existing_ &&
        S_ISREG(existing_->st_mode)) {
      // The folder takes no new file, but the file may be written: it is
      // rewritten in place once the whole result is there.
      way_ = Way::kGather;
      gather_reason_ = Reason(err);
      return;
    }
    Fail(path_ + ": " + Reason(err));
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    Fail(path_ + ": " + Reason(errno));
    ::close(fd);
    Discard();
    return;
  }
  way_ = Way::kReplace;
}

AtomicFileSink::~AtomicFileSink() {
  if (!closed_) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    Discard();
  }
  if (folder_ >= 0) ::close(folder_);
}

void AtomicFileSink::Discard() {
  const SignalsHeld held;
  if (!temp_name_.empty()) ::unlinkat(folder_, temp_name_.c_str(), 0);
  temp_name_.clear();
  temp_.clear();
  UnregisterTemporary(cleanup_slot_);
  cleanup_slot_ = -1;
}

void AtomicFileSink::Write(std::string_view bytes) {
  if (!error().empty() || bytes.empty()) return;
  if (way_ == Way::kGather) {
    if (gathered_.size() + bytes.size() > kMaxGatheredOutputBytes) {
      Fail(path_ + ": its folder takes no new file (" + gather_reason_ + "), and the result passes " +
           std::to_string(kMaxGatheredOutputBytes >> 20) + " MiB, too much to hold for writing it in place; unchanged");
      gathered_.clear();
      return;
    }
    gathered_.append(bytes);
    return;
  }
  if (file_ == nullptr) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(path_ + ": " + Reason(errno));
}

bool AtomicFileSink::Close() {
  if (closed_) return error().empty();
  closed_ = true;
  switch (way_) {
    case Way::kNone:
      return false;
    case Way::kGather:
      return FinishGather();
    case Way::kReplace:
      return FinishReplace();
    case Way::kInPlace:
      break;
  }
  if (std::fflush(file_) != 0) Fail(path_ + ": " + Reason(errno));
  if (std::fclose(file_) != 0) Fail(path_ + ": " + Reason(errno));
  file_ = nullptr;
  return error().empty();
}

void AtomicFileSink::WriteInPlace(int fd) {
  file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file_ == nullptr) {
    Fail(path_ + ": " + Reason(errno));
    if (fd >= 0) ::close(fd);
    return;
  }
  way_ = Way::kInPlace;
}

bool AtomicFileSink::FinishReplace() {
  const int fd = ::fileno(file_);
  if (std::fflush(file_) != 0) Fail(path_ + ": " + Reason(errno));
  if (error().empty()) {
    // The file takes the target's owner and mode only now that it is whole.
    if (existing_ && (existing_->st_uid != ::geteuid() || existing_->st_gid != ::getegid())) {
      // Only a privileged process can give the file back to its owner.
      [[maybe_unused]] const int ignored = ::fchown(fd, existing_->st_uid, existing_->st_gid);
    }
    const mode_t mode = existing_ ? (existing_->st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) {
      // Keeps the private mode it was made with; the bytes are what matters.
    }
    if (::fsync(fd) != 0) Fail(path_ + ": " + Reason(errno));
  }
  if (std::fclose(file_) != 0) Fail(path_ + ": " + Reason(errno));
  file_ = nullptr;
  if (error().empty()) {
    const SignalsHeld held;
    if (::renameat(folder_, temp_name_.c_str(), folder_, name_.c_str()) == 0) {
      temp_name_.clear();
      temp_.clear();
      UnregisterTemporary(cleanup_slot_);
      cleanup_slot_ = -1;
    } else {
      Fail(path_ + ": " + Reason(errno));
    }
  }
  if (!error().empty()) {
    Discard();
    return false;
  }
  // The rename itself reaches the disk only with its folder; a file system
  // that cannot sync folders says EINVAL.
  if (folder_synced_ && ::fsync(folder_) != 0 && errno != EINVAL)
    Fail(path_ + ": written, but its folder could not be synced: " + Reason(errno));
  return error().empty();
}

bool AtomicFileSink::FinishGather() {
  const std::string why =
      path_ + ": its folder takes no new file (" + gather_reason_ + "), and writing the file in place ";
  const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail(why + "failed too: " + Reason(errno) + "; unchanged");
    return false;
  }
  int err = WriteAll(fd, gathered_);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  gathered_.clear();
  if (err != 0) {
    Fail(why + "failed too: " + Reason(err) + "; the file may now be cut short");
    return false;
  }
  return true;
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
  for (int signal_number : kCleanupSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller's parent chose to ignore stays ignored.
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  // Past the file size limit a write fails with EFBIG instead of ending the
  // process: the sink then says so and removes its temporary file.
  ::signal(SIGXFSZ, SIG_IGN);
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
