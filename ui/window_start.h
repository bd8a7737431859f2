// What the window program decides before its toolkit starts: its command
// line, and whether a display can be reached at all. Plain C++, no Qt: the
// toolkit aborts the process where no display answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace quibel {

// What the command line asks for.
struct WindowCommand {
  enum class Action { Open, Help, Version, Usage };
  Action action = Action::Open;
  std::optional<std::string> file;  // Open: the reply file; none: the clipboard's text
  std::string message;              // Usage: one line for standard error
};

inline constexpr int kWindowExitOk = 0;
inline constexpr int kWindowExitFailure = 1;  // no display, help not written
inline constexpr int kWindowExitUsage = 2;

// Reads argv with getopt_long: --help, --version, `--`, and one FILE at most.
WindowCommand ParseWindowCommandLine(int argc, char** argv);

// The text --help and --version print.
std::string WindowHelpText();
std::string WindowVersionText();

// Writes `text` to standard output and flushes it: the exit status, with a
// line on standard error when it could not be written.
int PrintToStandardOutput(std::string_view text);

// The environment that says where the display is; an unset variable is
// empty, a set one (even empty) holds a value.
struct DisplayEnvironment {
  std::optional<std::string> qt_platform;      // QT_QPA_PLATFORM
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
  std::optional<std::string> wayland_socket;   // WAYLAND_SOCKET: a connected fd handed down
  std::optional<std::string> runtime_dir;      // XDG_RUNTIME_DIR
  std::optional<std::string> x11_display;      // DISPLAY

  static DisplayEnvironment OfProcess();
};

// Which displays answered. `trusted`: QT_QPA_PLATFORM names a platform
// other than xcb and wayland (offscreen, minimal…), which needs no server.
struct DisplayReach {
  bool trusted = false;
  bool wayland_tried = false, wayland = false;
  bool x11_tried = false, x11 = false;
  // The X connection that answered, to be let go only once the toolkit has
  // its own: an X server resets when its last client leaves, and refuses
  // the connections made meanwhile.
  std::shared_ptr<xcb_connection_t> x11_connection;

  bool Any() const { return trusted || wayland || x11; }
};

// The path of the Wayland socket WAYLAND_DISPLAY names: as it is when
// absolute, else inside XDG_RUNTIME_DIR; set but empty means wayland-0.
// Empty when WAYLAND_DISPLAY is unset or the runtime folder is missing.
std::string WaylandSocketPath(const DisplayEnvironment& env);

// Tries the displays the environment names (only those QT_QPA_PLATFORM
// lists, when it lists xcb or wayland): connects and lets go again.
DisplayReach ReachDisplays(const DisplayEnvironment& env);

// The platform to hand the toolkit when QT_QPA_PLATFORM names none and only
// one display answered ("wayland" or "xcb"); else none, and Qt chooses.
std::optional<std::string> PlatformToChoose(const DisplayEnvironment& env, const DisplayReach& reach);

// The one line said when no display answered.
std::string NoDisplayMessage(const DisplayEnvironment& env, const DisplayReach& reach);

}  // namespace quibel
