// The window program's command line and its display check, before Qt.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/window_start.h"

namespace quibel {
namespace {

using Action = WindowCommand::Action;

// Builds a real argc/argv from the row's words: "quibel" goes in front as the program name, and
// argv ends with a null pointer as main's does. `words` is taken by value so the char pointers
// into it stay valid through the parse call.
WindowCommand Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quibel");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseWindowCommandLine(static_cast<int>(words.size()), argv.data());
}

// Each row gives arguments and the action, file and message they must give. __LINE__ in the row,
// shown by SCOPED_TRACE, names the row that failed.
TEST(WindowCommandLine, OptionsFilesAndRefusals) {
  struct Row {
    int line;
    std::vector<std::string> words;
    Action action;
    std::optional<std::string> file;
    std::string message;
  };
  // "-platform" is reported as '-p' because a single dash is read as short options, one letter at
  // a time. A newline inside an option is shown as \x0A in the message. After `--`, even "--help"
  // is a file name.
  const std::vector<Row> rows = {
      {__LINE__, {}, Action::Open, std::nullopt, ""},
      {__LINE__, {"reply.txt"}, Action::Open, "reply.txt", ""},
      {__LINE__, {"--help"}, Action::Help, std::nullopt, ""},
      {__LINE__, {"-h"}, Action::Help, std::nullopt, ""},
      {__LINE__, {"reply.txt", "--help"}, Action::Help, std::nullopt, ""},
      {__LINE__, {"--version"}, Action::Version, std::nullopt, ""},
      {__LINE__, {"--vers"}, Action::Version, std::nullopt, ""},  // a unique prefix, as getopt_long takes it
      // `--` ends the options: a file whose name starts with a dash.
      {__LINE__, {"--", "-reply.txt"}, Action::Open, "-reply.txt", ""},
      {__LINE__, {"--", "--help"}, Action::Open, "--help", ""},
      {__LINE__, {"-"}, Action::Open, "-", ""},
      {__LINE__, {"--bogus"}, Action::Usage, std::nullopt, "unknown option '--bogus' (see quibel --help)"},
      {__LINE__, {"-x"}, Action::Usage, std::nullopt, "unknown option '-x' (see quibel --help)"},
      // Qt's own options are not taken: the window has no use for them.
      {__LINE__, {"-platform", "xcb"}, Action::Usage, std::nullopt, "unknown option '-p' (see quibel --help)"},
      {__LINE__, {"--help=yes"}, Action::Usage, std::nullopt, "option '--help' takes no value (see quibel --help)"},
      {__LINE__, {"--bo\ngus"}, Action::Usage, std::nullopt, "unknown option '--bo\\x0Agus' (see quibel --help)"},
      {__LINE__,
       {"a.txt", "b.txt"},
       Action::Usage,
       std::nullopt,
       "one FILE at most, but 'b.txt' follows 'a.txt' (see quibel --help)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Parse builds each row's argv afresh, so rows share no parser state through their words.
    const WindowCommand command = Parse(row.words);
    EXPECT_EQ(command.action, row.action);
    EXPECT_EQ(command.file, row.file);
    EXPECT_EQ(command.message, row.message);
  }
}

TEST(WindowCommandLine, HelpNamesTheStartsAndTheFilter) {
  const std::string help = WindowHelpText();
  // rfind starting at position 0 can match only at the start, so a result of 0 means the help text
  // begins with the usage line.
  EXPECT_EQ(help.rfind("Usage: quibel [OPTION]... [FILE]\n", 0), 0u);
  for (const char* said :
       {"FILE", "clipboard", "--help", "--version", "quibel-format(1)", "WAYLAND_DISPLAY", "DISPLAY"}) {
    SCOPED_TRACE(said);
    EXPECT_NE(help.find(said), std::string::npos);
  }
  // QUIBEL_VERSION is a string macro from the build; the version text is exactly "quibel ", that
  // value and a line end.
  EXPECT_EQ(WindowVersionText(), std::string("quibel ") + QUIBEL_VERSION + "\n");
}

// A relative name is joined to the runtime folder, and an empty name becomes wayland-0. An unset
// name gives an empty path. An absolute name stands alone, and a relative one without a runtime
// folder, unset or empty, gives "".
TEST(WaylandSocket, PathFromTheEnvironment) {
  struct Row {
    int line;
    std::optional<std::string> wayland_display, runtime_dir;
    std::string path;
  };
  const std::vector<Row> rows = {
      {__LINE__, "wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
      {__LINE__, "", "/run/user/1000", "/run/user/1000/wayland-0"},  // set but empty: the default name
      {__LINE__, std::nullopt, "/run/user/1000", ""},                // unset: no Wayland at all
      {__LINE__, "/srv/wl/socket", std::nullopt, "/srv/wl/socket"},  // absolute: no runtime folder needed
      {__LINE__, "wayland-0", std::nullopt, ""},
      {__LINE__, "wayland-0", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    DisplayEnvironment env;
    env.wayland_display = row.wayland_display;
    env.runtime_dir = row.runtime_dir;
    EXPECT_EQ(WaylandSocketPath(env), row.path);
  }
}

// A folder of its own with a listening Unix socket in it, as a compositor
// makes one, and a path where nothing listens.
class Displays : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in `pattern` in place, so `dir_` takes the name it actually made.
  // The two socket files in it are what the rows' WAYLAND_DISPLAY names resolve to.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "quibel-displays-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_ + "/wayland-q";
    // The address was zero-filled by `{}`, so requiring strictly fewer bytes than sun_path leaves
    // the path's terminating zero in place after the memcpy.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_EQ(listen(listener_, 4), 0);
    // A socket file nobody listens on any more, as a compositor that died leaves it.
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    const std::string dead_path = dir_ + "/wayland-dead";
    sockaddr_un dead_address{};
    dead_address.sun_family = AF_UNIX;
    std::memcpy(dead_address.sun_path, dead_path.data(), dead_path.size());
    ASSERT_EQ(bind(dead, reinterpret_cast<const sockaddr*>(&dead_address), sizeof dead_address), 0);
    // Closing the unlistened socket leaves its file behind, so a connect to wayland-dead is
    // refused rather than finding no file.
    close(dead);
  }
  // The socket files go first because rmdir removes only an empty folder.
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    unlink((dir_ + "/wayland-q").c_str());
    unlink((dir_ + "/wayland-dead").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  // -1 until SetUp opens the socket, so TearDown closes nothing when SetUp stopped before that.
  int listener_ = -1;
};

// An X display number nothing serves: xcb looks for its socket only.
constexpr char kNoXServer[] = ":32767";

// Rows cover a listening socket, a dead one, a missing one and unset variables. Server-less
// platforms such as offscreen or minimal are trusted and nothing is tried. A platform list tries
// only the servers it names. PlatformToChoose answers "wayland" only when QT_QPA_PLATFORM is unset
// or empty and the compositor answered.
TEST_F(Displays, WhatAnswersDecides) {
  struct Row {
    int line;
    std::optional<std::string> qt_platform, wayland_display, x11_display;
    bool trusted, wayland_tried, wayland, x11_tried;
    std::optional<std::string> platform_to_choose;
  };
  const std::vector<Row> rows = {
      {__LINE__, std::nullopt, "wayland-q", std::nullopt, false, true, true, false, "wayland"},
      {__LINE__, std::nullopt, "wayland-q", kNoXServer, false, true, true, true, "wayland"},
      {__LINE__, std::nullopt, "wayland-dead", std::nullopt, false, true, false, false, std::nullopt},
      {__LINE__, std::nullopt, "wayland-none", kNoXServer, false, true, false, true, std::nullopt},
      {__LINE__, std::nullopt, std::nullopt, std::nullopt, false, false, false, false, std::nullopt},
      {__LINE__, "", "wayland-q", std::nullopt, false, true, true, false, "wayland"},  // empty: as unset
      {__LINE__, std::nullopt, std::nullopt, "", false, false, false, false, std::nullopt},
      // A platform that needs no server is trusted, whatever else is set.
      {__LINE__, "offscreen", std::nullopt, std::nullopt, true, false, false, false, std::nullopt},
      {__LINE__, "minimal:enable_fonts", "wayland-dead", kNoXServer, true, false, false, false, std::nullopt},
      {__LINE__, "xcb;offscreen", std::nullopt, kNoXServer, true, false, false, false, std::nullopt},
      // Only the servers QT_QPA_PLATFORM lists are tried, and it is left as it is.
      {__LINE__, "xcb", "wayland-q", kNoXServer, false, false, false, true, std::nullopt},
      {__LINE__, "wayland", "wayland-q", kNoXServer, false, true, true, false, std::nullopt},
      {__LINE__, "wayland-egl", "wayland-q", std::nullopt, false, true, true, false, std::nullopt},
      {__LINE__, "wayland;xcb", "wayland-dead", kNoXServer, false, true, false, true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    DisplayEnvironment env;
    env.qt_platform = row.qt_platform;
    env.wayland_display = row.wayland_display;
    env.x11_display = row.x11_display;
    // Relative names such as "wayland-q" resolve inside the fixture's folder.
    env.runtime_dir = dir_;
    const DisplayReach reach = ReachDisplays(env);
    EXPECT_EQ(reach.trusted, row.trusted);
    EXPECT_EQ(reach.wayland_tried, row.wayland_tried);
    EXPECT_EQ(reach.wayland, row.wayland);
    EXPECT_EQ(reach.x11_tried, row.x11_tried);
    // Every row's DISPLAY is unset, empty or kNoXServer, so no row ever reaches an X server.
    EXPECT_FALSE(reach.x11);
    EXPECT_EQ(PlatformToChoose(env, reach), row.platform_to_choose);
  }
}

// The runtime folder is left unset here; an absolute path must still reach the listener and must
// still be refused at the dead socket.
TEST_F(Displays, AnAbsoluteSocketPathNeedsNoRuntimeFolder) {
  DisplayEnvironment env;
  env.wayland_display = dir_ + "/wayland-q";
  EXPECT_TRUE(ReachDisplays(env).wayland);
  env.wayland_display = dir_ + "/wayland-dead";
  EXPECT_FALSE(ReachDisplays(env).wayland);
}

// WAYLAND_SOCKET holds a descriptor number, which counts only while that descriptor is open. After
// close the same number fails, and "3x", which is not a whole number, fails too.
TEST_F(Displays, AHandedDownConnectionCountsWhenOpen) {
  DisplayEnvironment env;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  env.wayland_socket = std::to_string(fd);
  EXPECT_TRUE(ReachDisplays(env).wayland);
  close(fd);
  EXPECT_FALSE(ReachDisplays(env).wayland);
  env.wayland_socket = "3x";
  EXPECT_FALSE(ReachDisplays(env).wayland);
}

// Each row reaches nothing. The message names the variables that are missing, or the places it
// tried, and only for the servers QT_QPA_PLATFORM allows. For example, "xcb" with only
// WAYLAND_DISPLAY set speaks of DISPLAY alone.
TEST_F(Displays, TheMessageSaysWhatWasTried) {
  struct Row {
    int line;
    std::optional<std::string> qt_platform, wayland_display, x11_display;
    bool runtime_dir;
    std::string message;
  };
  // The message quotes the full socket path, built from the runtime folder and the name.
  const std::string socket = "'" + dir_ + "/wayland-dead'";
  const std::vector<Row> rows = {
      {__LINE__, std::nullopt, std::nullopt, std::nullopt, true,
       "no display for the window: neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {__LINE__, "xcb", "wayland-q", std::nullopt, true, "no display for the window: DISPLAY is not set"},
      {__LINE__, "wayland", std::nullopt, ":0", true, "no display for the window: WAYLAND_DISPLAY is not set"},
      {__LINE__, std::nullopt, std::nullopt, kNoXServer, true,
       "no display for the window: cannot reach the X server at ':32767'"},
      {__LINE__, std::nullopt, "wayland-dead", kNoXServer, true,
       "no display for the window: cannot reach the Wayland compositor at " + socket + " nor the X server at ':32767'"},
      {__LINE__, std::nullopt, "wayland-0", std::nullopt, false,
       "no display for the window: cannot reach Wayland (XDG_RUNTIME_DIR is not set)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    DisplayEnvironment env;
    env.qt_platform = row.qt_platform;
    env.wayland_display = row.wayland_display;
    env.x11_display = row.x11_display;
    // Rows without a runtime folder leave it unset, which the last row reports as XDG_RUNTIME_DIR
    // missing.
    if (row.runtime_dir) env.runtime_dir = dir_;
    const DisplayReach reach = ReachDisplays(env);
    // ASSERT rather than EXPECT: a row where something answers ends the whole test, since its
    // message would not be the no-display case.
    ASSERT_FALSE(reach.Any());
    EXPECT_EQ(NoDisplayMessage(env, reach), row.message);
  }
}

}  // namespace
}  // namespace quibel
