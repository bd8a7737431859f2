/*
 * Tests AtomicFileSink and WriteFileAtomically in a real folder for each test. They cover
 * replacement through links, kept permission bits, and refused writes that leave the target as it
 * was. They cover devices, pipes and the process's own descriptors written where they stand, the
 * whole-result rewrite in a folder that takes no new file, and cleanup on signals and on the file
 * size limit. Cases needing other users' links and files run only as root, giving entries away
 * with lchown, and AsUser forks a child that becomes another uid. Signals and size limits are
 * tried in children, so the test process survives them.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/reformat.h"
#include "fileio/atomic_file.h"
#include "test_files.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
  // dir_ refers into folder_, which is declared before it and so is built first.
  const fs::path& dir_ = folder_.path();
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static std::string Read(const std::string& path) { return test::ReadFile(path); }
  static void Put(const std::string& path, const std::string& bytes) { test::WriteFile(path, bytes); }
  std::size_t Entries() const { return folder_.Entries(); }
};

// A File-mode run as the window makes one: the file sink opened on `path`,
// the run, the close; the error the sink ended with.
std::string RunToFile(const std::string& path, const std::string& source_bytes, const FormatOptions& options = {}) {
  SourceText source;
  LoadSourceBytes(source, source_bytes);
  // An empty heading table and trailer: only the source and the options shape the output.
  HeadingPrefixTable headings;
  TrailerInput trailer;
  // A sink that fails to open skips Reformat and Close; its error is returned as it stands.
  AtomicFileSink file(path);
  if (file.is_open()) {
    OutputSink sink;
    sink.file = &file;
    Reformat(options, RunInput{source, headings, trailer}, sink);
    // The result is not needed here: error() carries what Close found.
    file.Close();
  }
  return file.error();
}

TEST_F(AtomicFileTest, ReplacesThroughALinkAndKeepsPermissionBits) {
  Put(Path("real.txt"), "old");
  ::chmod(Path("real.txt").c_str(), 0640);
  // A relative link target, resolved against the link's own folder.
  fs::create_symlink("real.txt", Path("link.txt"));
  EXPECT_EQ(WriteFileAtomically(Path("link.txt"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Read(Path("real.txt")), "new");
  struct stat st {};
  ::stat(Path("real.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only real.txt and link.txt remain.
  EXPECT_EQ(Entries(), 2u);  // no temporary file left behind
}

TEST_F(AtomicFileTest, AFailedRunLeavesTheTargetAsItWasAndSaysWhy) {
  // The folder no does not exist: the sink cannot open, and nothing is created, not even the
  // folder.
  const std::string error = RunToFile(Path("no/out.txt"), "a\r\n");
  EXPECT_NE(error.find("no/out.txt"), std::string::npos);
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(AtomicFileTest, AReadOnlyTargetIsRefusedAndKept) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("out.txt"), "precious");
  ::chmod(Path("out.txt").c_str(), 0444);
  const std::string error = RunToFile(Path("out.txt"), "a\r\n");
  // The message carries the strerror text for EACCES.
  EXPECT_NE(error.find("Permission denied"), std::string::npos);
  EXPECT_EQ(Read(Path("out.txt")), "precious");
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenFailsBeforeAnyByte) {
  fs::create_directories(dir_ / "sub");
  EXPECT_NE(WriteFileAtomically((dir_ / "sub").string(), "x"), "");  // a folder
  EXPECT_NE(WriteFileAtomically(Path("missing/out.txt"), "x"), "");
}

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionKeepsItsFile) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("kept.txt"), "kept");
  ::chmod(dir_.c_str(), 0555);
  // Without the folder's write bit no temporary file can be made, and the default kRefuse leaves
  // the file untouched.
  EXPECT_NE(WriteFileAtomically(Path("kept.txt"), "x"), "");
  EXPECT_EQ(Read(Path("kept.txt")), "kept");
}

TEST_F(AtomicFileTest, ADeviceIsWrittenInPlaceAndAFullOneReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  // A device is written where it stands, and /dev/full refuses the bytes.
  fs::create_symlink("/dev/full", Path("full"));
  EXPECT_NE(WriteFileAtomically(Path("full"), std::string(1 << 16, 'x')), "");
  // The link led to the device, which is still a character device: written through, not replaced
  // by a file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(AtomicFileTest, ALoopOfLinksIsAnErrorAndStaysALink) {
  fs::create_symlink("b", Path("a"));
  fs::create_symlink("a", Path("b"));
  const std::string error = WriteFileAtomically(Path("a"), "x");
  // strerror's text for ELOOP, met while the links are followed.
  EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_symlink(Path("a")));
  EXPECT_TRUE(fs::is_symlink(Path("b")));
  // Both links stay as they were, and no temporary file is left.
  EXPECT_EQ(Entries(), 2u);
}

// A child that starts a write, then is stopped by `signal_number` before the
// write is finished.
void InterruptedWrite(const std::string& path, int signal_number) {
  // The handlers are installed in the child only, so the test process keeps its own signal
  // dispositions.
  RemoveTemporaryFilesOnSignals();
  AtomicFileSink sink(path);
  // 1 MiB written, so the temporary file exists when the signal arrives.
  sink.Write(std::string(1 << 20, 'x'));
  ::raise(signal_number);
  sink.Close();  // never reached
}

TEST_F(AtomicFileTest, ASignalDuringAWriteLeavesTheTargetAndNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Put(Path("reply.txt"), "before");
    // Each signal gets its own child, since the signal ends the process.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      InterruptedWrite(Path("reply.txt"), signal_number);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));  // it still dies of the signal
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Read(Path("reply.txt")), "before");
    // Only reply.txt: the handler removed the temporary file before the child died.
    EXPECT_EQ(Entries(), 1u);
  }
}

TEST_F(AtomicFileTest, RunWritesTheWholeOutputToThePath) {
  EXPECT_EQ(RunToFile(Path("RES_OUT.TXT"), "> a\r\n", {.AddMarker = true}), "");
  EXPECT_EQ(Read(Path("RES_OUT.TXT")), ">>a\r\n\r\n");
}

// Owners for entries another user put somewhere: nobody, and a third user.
constexpr uid_t kOtherUser = 65534;
// Neither uid needs an account: UserName falls back to the number when getpwuid finds no entry.
constexpr uid_t kThirdUser = 65533;

// The name messages give `uid`.
std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  // A uid with no entry is given as its number, as OwnerName gives it.
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  // lstat gives a link's own inode, not its target's; 0 when nothing is there.
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Permission, setuid, setgid and sticky bits only (07777).
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder every user may write in, as /tmp is: sticky, mode 1777 unless
// given, owned by `owner` where the process may say so.
std::string MakeSharedFolder(const std::string& path, std::optional<uid_t> owner = std::nullopt, mode_t mode = 01777) {
  std::filesystem::create_directory(path);
  // The result is not checked: without root the chown fails and the folder stays the process's
  // own.
  if (owner) ::chown(path.c_str(), *owner, *owner);
  ::chmod(path.c_str(), mode);
  return path;
}

// Gives a link or file to `owner`; only root may.
void GiveTo(const std::string& path, uid_t owner) { ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path; }

TEST_F(AtomicFileTest, ALinkIsFollowedOnlyWhereTheKernelsRuleForSharedFoldersAllowsIt) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "links and folders of other users can only be made by root";
  // The test runs as root, so uid 0 is the user; followed says whether the victim should end up
  // written.
  struct Row {
    int line;
    uid_t folder_owner;
    mode_t folder_mode;
    uid_t link_owner;
    bool followed;
  } rows[] = {
      {__LINE__, 0, 01777, kOtherUser, false},          // another user's link in a shared folder
      {__LINE__, kOtherUser, 01777, kOtherUser, true},  // the folder owner's own link
      {__LINE__, 0, 01777, 0, true},                    // the user's own link
      {__LINE__, 0, 00777, kOtherUser, true},           // writable by all, but not sticky
      {__LINE__, 0, 01775, kOtherUser, true},           // sticky, but not writable by all
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string n = std::to_string(row.line);
    // Each row gets its own folder and victim, named by the row's line, so rows share no entries.
    const std::string shared = MakeSharedFolder(Path("shared" + n), row.folder_owner, row.folder_mode);
    const std::string victim = Path("victim" + n + ".txt");
    const std::string link = shared + "/RES_OUT.TXT";
    Put(victim, "precious");
    fs::create_symlink(victim, link);
    // lchown changes the owner of the link itself, not of the victim.
    GiveTo(link, row.link_owner);
    AtomicFileSink sink(link);
    sink.Write("new");
    sink.Close();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), victim);
    // Only the link is left in the shared folder: no temporary file stays, whether or not it was
    // followed.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    if (row.followed) {
      EXPECT_EQ(sink.error(), "");
      EXPECT_EQ(Read(victim), "new");
      continue;
    }
    // The whole message, as ForeignEntryMessage builds it for a link.
    EXPECT_EQ(sink.error(), link + ": a symbolic link of user " + UserName(kOtherUser) + " in the shared folder " +
                                shared + " (sticky, writable by all); not followed, nothing written");
    ASSERT_TRUE(sink.foreign().has_value());
    EXPECT_EQ(sink.foreign()->path, link);
    EXPECT_EQ(sink.foreign()->folder, shared);
    EXPECT_TRUE(sink.foreign()->link);
    // A refused link leaves the victim untouched.
    EXPECT_EQ(Read(victim), "precious");
  }
}

TEST_F(AtomicFileTest, EveryLinkOnTheWayIsCheckedInItsOwnFolder) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "links of other users can only be made by root";
  const std::string shared = MakeSharedFolder(Path("shared"), 0);
  Put(Path("victim.txt"), "precious");
  fs::create_directory(Path("real"));
  // The user's link in a plain folder leads to another user's in the shared one.
  fs::create_symlink(Path("victim.txt"), shared + "/hop");
  // hop now belongs to kOtherUser in a root-owned shared folder, so it is foreign to root.
  GiveTo(shared + "/hop", kOtherUser);
  // mine.txt is root's own link in the private test folder and leads to hop: the first link
  // passes, the second is refused.
  fs::create_symlink(shared + "/hop", Path("mine.txt"));
  // Another user's link standing for a folder on the way.
  fs::create_symlink(Path("real"), shared + "/sub");
  GiveTo(shared + "/sub", kOtherUser);
  struct Row {
    int line;
    std::string path;
    std::string refused;
  } rows[] = {
      {__LINE__, Path("mine.txt"), shared + "/hop"},
      {__LINE__, shared + "/sub/out.txt", shared + "/sub"},
      {__LINE__, shared + "/../shared/sub/out.txt", shared + "/sub"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string error = WriteFileAtomically(row.path, "new");
    // The refused link starts the error: hop for the chain, sub for a link standing for a folder,
    // even when reached through "..".
    EXPECT_EQ(error.find(row.refused + ": a symbolic link of user " + UserName(kOtherUser)), 0u) << error;
    EXPECT_EQ(Read(Path("victim.txt")), "precious");
    // Nothing was created in the folder that sub points to.
    EXPECT_TRUE(fs::is_empty(Path("real")));
  }
}

TEST_F(AtomicFileTest, AFileOfAnotherUserInASharedFolderIsNotReplaced) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "files of other users can only be made by root";
  struct Row {
    int line;
    uid_t folder_owner;
    uid_t file_owner;
    bool replaced;
  } rows[] = {
      {__LINE__, 0, kOtherUser, false},          // another user's file
      {__LINE__, kOtherUser, kOtherUser, true},  // the folder owner's file
      {__LINE__, kOtherUser, 0, true},           // the user's own file
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string shared = MakeSharedFolder(Path("shared" + std::to_string(row.line)), row.folder_owner);
    const std::string file = shared + "/out.txt";
    Put(file, "theirs");
    GiveTo(file, row.file_owner);
    // The inode shows that the refused file was neither replaced nor rewritten.
    const ino_t before = InodeOf(file);
    AtomicFileSink sink(file);
    sink.Write("new");
    sink.Close();
    // One entry only: the refused case never made a temporary file, and the replaced case renamed
    // it away.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    if (row.replaced) {
      EXPECT_EQ(sink.error(), "");
      EXPECT_EQ(Read(file), "new");
      continue;
    }
    EXPECT_EQ(sink.error(), file + ": a file of user " + UserName(kOtherUser) + " in the shared folder " + shared +
                                " (sticky, writable by all); not replaced, nothing written");
    ASSERT_TRUE(sink.foreign().has_value());
    EXPECT_FALSE(sink.foreign()->link);
    EXPECT_EQ(Read(file), "theirs");
    EXPECT_EQ(InodeOf(file), before);
  }
}

// Runs `act` in a child that is `uid` alone (no other groups); the child's
// exit status, or -1 where it could not become `uid`.
int AsUser(uid_t uid, const std::function<int()>& act) {
  const pid_t child = ::fork();
  if (child == 0) {
    // setgroups and setresgid must come while the child is still root; after setresuid it can
    // change neither.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
      ::_exit(255);
    ::_exit(act());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // Exit code 255 marks a failed switch, so act must not return 255.
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST_F(AtomicFileTest, AnOrdinaryUserDoesNotWriteThroughAnotherUsersLink) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "a second and a third user can only be made up by root";
  ::chmod(dir_.c_str(), 0711);  // the child may pass through
  // The shared folder belongs to root, so it is neither the child's folder nor the third user's.
  const std::string shared = MakeSharedFolder(Path("shared"), 0);
  fs::create_directory(Path("home"));  // the child's own folder and file
  // home and the victim belong to kOtherUser, so the child may write the victim once it follows
  // the link.
  GiveTo(Path("home"), kOtherUser);
  const std::string victim = Path("home/victim.txt");
  Put(victim, "precious");
  GiveTo(victim, kOtherUser);
  struct Row {
    int line;
    uid_t link_owner;
    std::string expected;  // the child's message; empty: written
  } rows[] = {
      {__LINE__, kThirdUser, "a symbolic link of user " + UserName(kThirdUser)},
      {__LINE__, kOtherUser, ""},  // its own link
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string link = shared + "/RES_OUT.TXT";
    fs::remove(link);
    fs::create_symlink(victim, link);
    GiveTo(link, row.link_owner);
    const std::string expected = row.expected;
    // The child returns 0 when its error matches the row: empty for its own link, naming the third
    // user for that user's link.
    const int status = AsUser(kOtherUser, [&link, &expected] {
      const std::string error = WriteFileAtomically(link, "new");
      return expected.empty() ? (error.empty() ? 0 : 1) : (error.find(expected) != std::string::npos ? 0 : 1);
    });
    ASSERT_NE(status, -1) << "could not become uid " << kOtherUser;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(victim), row.expected.empty() ? "new" : "precious");
    EXPECT_TRUE(fs::is_symlink(link));
    // Restores the victim as root for the next row.
    Put(victim, "precious");
  }
}

TEST_F(AtomicFileTest, TheUsersOwnLinkInASharedFolderIsFollowed) {
  // No owner is given, so the folder and the link in it belong to the process's own user.
  const std::string shared = MakeSharedFolder(Path("shared"));
  Put(Path("reply.txt"), "old");
  fs::create_symlink(Path("reply.txt"), shared + "/RES_OUT.TXT");
  EXPECT_EQ(WriteFileAtomically(shared + "/RES_OUT.TXT", "new"), "");
  EXPECT_EQ(Read(Path("reply.txt")), "new");
  EXPECT_TRUE(fs::is_symlink(shared + "/RES_OUT.TXT"));
  EXPECT_EQ(SharedFolderRisk(shared + "/RES_OUT.TXT"), std::nullopt);  // the user's own folder
}

TEST_F(AtomicFileTest, SharedFolderRiskNamesASharedFolderOfAnotherUser) {
  // /tmp is the shared folder of every Linux system, owned by root.
  struct stat tmp {};
  // 01002 is the sticky bit together with others' write bit.
  if (::stat("/tmp", &tmp) != 0 || (tmp.st_mode & 01002) != 01002) GTEST_SKIP() << "/tmp is no shared sticky folder";
  // When /tmp is the user's own, only root can test the risk, using a shared folder owned by
  // kOtherUser.
  if (tmp.st_uid == ::geteuid()) {
    if (!test::RunningAsRoot()) GTEST_SKIP() << "/tmp is the user's own";
    const std::string shared = MakeSharedFolder(Path("shared"), kOtherUser);
    EXPECT_EQ(SharedFolderRisk(shared + "/RES_OUT.TXT"), shared);
  } else {
    EXPECT_EQ(SharedFolderRisk("/tmp/RES_OUT.TXT"), "/tmp");
  }
  EXPECT_EQ(SharedFolderRisk(Path("RES_OUT.TXT")), std::nullopt);  // a private folder
  // A folder that cannot be looked at counts as no risk.
  EXPECT_EQ(SharedFolderRisk(Path("missing/RES_OUT.TXT")), std::nullopt);
}

TEST_F(AtomicFileTest, TheTemporaryFileIsTheUsersAloneUntilTheRename) {
  const std::string shared = MakeSharedFolder(Path("shared"));
  // For a new file the mode is 0666 less the umask (022 gives 0644, 077 gives 0600); an existing
  // file keeps its bits whatever the umask.
  struct Row {
    int line;
    std::optional<mode_t> existing;  // the replaced file's mode; none: a new file
    mode_t umask;
    mode_t final_mode;
  } rows[] = {
      {__LINE__, std::nullopt, 022, 0644}, {__LINE__, std::nullopt, 077, 0600}, {__LINE__, std::nullopt, 002, 0664},
      {__LINE__, 0644, 077, 0644},         {__LINE__, 0666, 022, 0666},         {__LINE__, 0600, 000, 0600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string target = shared + "/out" + std::to_string(row.line) + ".txt";
    if (row.existing) {
      Put(target, "old");
      ::chmod(target.c_str(), *row.existing);
    }
    // umask applies to the whole process; it is set back once the sink is gone.
    const mode_t before = ::umask(row.umask);
    {
      AtomicFileSink sink(target);
      sink.Write("new");
      std::optional<std::string> temporary;
      // The temporary file is the one name in the folder that starts with a dot.
      for (const auto& entry : fs::directory_iterator(shared))
        if (entry.path().filename().string().starts_with(".")) temporary = entry.path().string();
      ASSERT_TRUE(temporary.has_value());
      // The mode is 0600 before the rename, whatever the umask or the final mode.
      EXPECT_EQ(ModeOf(*temporary), 0600u);
      EXPECT_TRUE(sink.Close()) << sink.error();
    }
    ::umask(before);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(ModeOf(target), row.final_mode);
    // Removed so that the next row starts without the file.
    fs::remove(target);
  }
}

TEST_F(AtomicFileTest, TheProcesssOwnDescriptorIsWrittenThroughNotReplaced) {
  Put(Path("log.txt"), "earlier\n");
  const ino_t before = InodeOf(Path("log.txt"));
  const int log = ::open(Path("log.txt").c_str(), O_WRONLY | O_APPEND);  // as `>> log.txt` opens it
  ASSERT_GE(log, 0);
  // Both names reach the descriptor log, so each write is appended through it.
  for (const std::string& name : {"/proc/self/fd/" + std::to_string(log), "/dev/fd/" + std::to_string(log)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteFileAtomically(name, name + "\n"), "");
  }
  EXPECT_NE(::fcntl(log, F_GETFD), -1);  // still open
  ::close(log);
  // Both names' lines follow the earlier text in order: appended, not overwritten.
  EXPECT_EQ(Read(Path("log.txt")),
            "earlier\n/proc/self/fd/" + std::to_string(log) + "\n/dev/fd/" + std::to_string(log) + "\n");
  // Same inode: the file was written through, not replaced.
  EXPECT_EQ(InodeOf(Path("log.txt")), before);
  EXPECT_EQ(Entries(), 1u);
  // Once closed, the number names no descriptor, and the error carries EBADF's text.
  EXPECT_NE(WriteFileAtomically("/dev/fd/" + std::to_string(log), "x").find("Bad file descriptor"), std::string::npos);
}

TEST_F(AtomicFileTest, APipeIsWrittenWhereItStands) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // With a nonblocking reader the open succeeds at once, and the sink's open for writing then
  // finds a reader.
  const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteFileAtomically(Path("pipe"), "through"), "");
  char bytes[16] = {};
  // 7 bytes, the length of "through".
  EXPECT_EQ(::read(reader, bytes, sizeof bytes), 7);
  EXPECT_EQ(std::string(bytes), "through");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AFileThatMayBeWrittenInAFolderThatMayNotIsRewrittenOnceWhole) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("kept.txt"), "old text");
  const ino_t before = InodeOf(Path("kept.txt"));
  ::chmod(dir_.c_str(), 0555);
  EXPECT_NE(WriteFileAtomically(Path("kept.txt"), "x"), "");  // only where the caller allows it
  // kRewriteInPlace keeps the sink open although no temporary file can be made: it gathers the
  // bytes.
  AtomicFileSink sink(Path("kept.txt"), AtomicFileSink::ClosedFolder::kRewriteInPlace);
  EXPECT_TRUE(sink.is_open()) << sink.error();
  sink.Write("new");
  EXPECT_EQ(Read(Path("kept.txt")), "old text");  // nothing before the whole result
  EXPECT_TRUE(sink.Close()) << sink.error();
  EXPECT_EQ(Read(Path("kept.txt")), "new");
  // The rewrite keeps the inode, and the folder gets no new entry.
  EXPECT_EQ(InodeOf(Path("kept.txt")), before);
  EXPECT_EQ(Entries(), 1u);
}

// The error of a write of `bytes` to `path` in a child whose files may not
// pass `limit` bytes.
std::string WriteUnderSizeLimit(const std::string& path, std::size_t bytes, rlim_t limit,
                                AtomicFileSink::ClosedFolder closed_folder = AtomicFileSink::ClosedFolder::kRefuse) {
  // The error comes back through a pipe, because the sink lives in the child, which ends with
  // _exit.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    // With the handlers, SIGXFSZ becomes a failed write; its default action would end the child,
    // which the WIFEXITED check turns into "died of signal".
    RemoveTemporaryFilesOnSignals();
    AtomicFileSink sink(path, closed_folder);
    sink.Write(std::string(bytes, 'x'));
    sink.Close();
    const std::string& error = sink.error();
    [[maybe_unused]] const ssize_t n = ::write(pipe_ends[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string error;
  char chunk[512];
  // Reads until end of file, which comes when the child's write end closes at its exit.
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) error.append(chunk, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  return error;
}

TEST_F(AtomicFileTest, TheFileSizeLimitIsAFailedWriteThatLeavesNothingBehind) {
  Put(Path("reply.txt"), "before");
  // 1 MiB against a limit of 4096 bytes: the temporary file's write fails with EFBIG, reported
  // under the target's path.
  EXPECT_EQ(WriteUnderSizeLimit(Path("reply.txt"), 1 << 20, 4096), Path("reply.txt") + ": File too large");
  EXPECT_EQ(Read(Path("reply.txt")), "before");
  // The temporary file was removed, and the target keeps its old text.
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AFailedRewriteInPlaceSaysTheFileMayBeCut) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  Put(Path("kept.txt"), "before");
  ::chmod(dir_.c_str(), 0555);
  // The message gives the folder's refusal, the write's failure, and a warning that the file may
  // be cut, since writing in place had begun.
  EXPECT_EQ(WriteUnderSizeLimit(Path("kept.txt"), 1 << 20, 4096, AtomicFileSink::ClosedFolder::kRewriteInPlace),
            Path("kept.txt") +
                ": its folder takes no new file (Permission denied), and writing the file in place failed too: File "
                "too large; the file may now be cut short");
  // No temporary file was made: kept.txt remains the only entry.
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace quibel
