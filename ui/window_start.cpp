/*
 * Decides, before the toolkit starts, what the window program's command line asks for and whether
 * any display can be reached. getopt_long turns argv into a WindowCommand, and help or version
 * text goes through PrintToStandardOutput. For display checks, DisplayEnvironment::OfProcess reads
 * the variables, ReachDisplays probes the Wayland socket or handed descriptor and the X server,
 * and the resulting DisplayReach feeds PlatformToChoose and NoDisplayMessage. A reached X
 * connection is kept in DisplayReach rather than closed here.
 */
#include "ui/window_start.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quibel {
namespace {

constexpr char kHelp[] = R"(Usage: quibel [OPTION]... [FILE]
Put a Japanese reply text into shape in a window. The window opens on FILE;
without FILE it takes the text on the clipboard, and the result goes back to
the clipboard unless another output target is chosen.

  -h, --help     display this help and exit
      --version  output version information and exit

The window needs a display: a Wayland compositor (WAYLAND_DISPLAY) or an X
server (DISPLAY). quibel-format(1) runs the same engine on the command line,
without one.

Exit status: 0 when the window closes, 2 for bad usage, 1 when no display can
be reached or this text cannot be written.
)";

constexpr int kVersion = 1000;  // past every character, as getopt_long wants for long-only options

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A word from the command line as a message quotes it: in single quotes,
// control bytes as \xNN, so that the message stays one line.
std::string Quoted(std::string_view word) {
  // Bytes from 0x80 up are copied as they are, so UTF-8 words stay readable. A tab becomes \x09
  // and an escape \x1B.
  std::string out = "'";
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "'";
}

WindowCommand Usage(std::string message) {
  // Every usage error gets the same pointer to --help appended.
  return WindowCommand{WindowCommand::Action::Usage, std::nullopt, std::move(message) + " (see quibel --help)"};
}

// The message for an option getopt_long refused (it returned '?').
WindowCommand Refused(const std::string& given) {
  // A nonzero optopt that matches an option's val means a known option was given a value, as in
  // "--help=x". Any other nonzero optopt is an unknown short option, quoted as "-x".
  if (optopt != 0) {
    for (const option& o : kOptions)
      if (o.name != nullptr && o.val == optopt) return Usage("option '--" + std::string(o.name) + "' takes no value");
    return Usage("unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)));
  }
  // An unknown long option leaves optopt at 0, so the whole word as typed is quoted, such as
  // '--colour'.
  return Usage("unknown option " + Quoted(given));
}

// Unset gives no value, while set-but-empty gives an empty string; WaylandSocketPath and
// PlatformToChoose depend on this difference.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The platforms a QT_QPA_PLATFORM value lists: names split at ';', each
// without the ":option" part Qt allows after it.
struct PlatformList {
  bool wayland = false, x11 = false, other = false;
};

// "wayland-egl:opt;xcb" sets wayland and x11; "offscreen" sets other. Empty names, as in ";;", set
// nothing.
PlatformList ListedPlatforms(std::string_view value) {
  PlatformList list;
  while (!value.empty()) {
    const std::size_t end = value.find(';');
    std::string_view name = value.substr(0, end);
    name = name.substr(0, name.find(':'));
    if (name == "xcb") {
      list.x11 = true;
    } else if (name.starts_with("wayland")) {  // wayland, wayland-egl, …
      list.wayland = true;
    } else if (!name.empty()) {
      list.other = true;
    }
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return list;
}

// The platforms the toolkit may pick: those QT_QPA_PLATFORM lists, or
// either server where it lists none.
PlatformList PlatformsToTry(const DisplayEnvironment& env) {
  if (env.qt_platform) {
    const PlatformList named = ListedPlatforms(*env.qt_platform);
    // A value listing no names (empty or only separators) counts as unset and falls back to both
    // servers.
    if (named.wayland || named.x11 || named.other) return named;
  }
  return PlatformList{true, true, false};
}

// True when a Unix socket accepts a connection at `path`.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and the path must be shorter than sun_path, so a terminating zero always
  // remains.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only the connect result matters; the socket is closed at once.
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// True when WAYLAND_SOCKET names an open descriptor (it is the connection
// itself: the toolkit takes it over, so it is looked at, never used).
bool HandedSocketIsOpen(const std::string& value) {
  int fd = -1;
  // The whole value must be a non-negative decimal number; "5x" or "" is refused.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
  if (error != std::errc() || end != value.data() + value.size() || fd < 0) return false;
  // F_GETFD only asks whether the descriptor exists, without reading from or changing the
  // connection.
  return fcntl(fd, F_GETFD) != -1;
}

bool WaylandAnswers(const DisplayEnvironment& env) {
  if (env.wayland_socket) return HandedSocketIsOpen(*env.wayland_socket);
  return SocketAnswers(WaylandSocketPath(env));
}

// The connection to the X server DISPLAY names, or none when it does not answer.
std::shared_ptr<xcb_connection_t> ConnectX11(const DisplayEnvironment& env) {
  if (!env.x11_display || env.x11_display->empty()) return nullptr;
  std::shared_ptr<xcb_connection_t> connection(xcb_connect(env.x11_display->c_str(), nullptr), xcb_disconnect);
  // On error the connection object is still released by xcb_disconnect when the shared pointer
  // goes out of scope.
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  return connection;
}

}  // namespace

WindowCommand ParseWindowCommandLine(int argc, char** argv) {
  opterr = 0;  // the messages here say it in one line each
  optind = 0;  // start afresh
  // The loop returns on the first option, so later options are never examined.
  int code = 0;
  while ((code = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1) {
    const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (code == 'h') return WindowCommand{WindowCommand::Action::Help, std::nullopt, {}};
    if (code == kVersion) return WindowCommand{WindowCommand::Action::Version, std::nullopt, {}};
    return Refused(given);
  }
  // With operands "a b", the message reads "one FILE at most, but 'b' follows 'a'".
  if (argc - optind > 1)
    return Usage("one FILE at most, but " + Quoted(argv[optind + 1]) + " follows " + Quoted(argv[optind]));
  WindowCommand command;
  if (argc - optind == 1) command.file = argv[optind];
  return command;
}

std::string WindowHelpText() { return kHelp; }

std::string WindowVersionText() { return std::string("quibel ") + QUIBEL_VERSION + "\n"; }

int PrintToStandardOutput(std::string_view text) {
  // errno is cleared so that a failure leaving it unset is reported as "write error".
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fflush runs even after a short fwrite, so buffered output is still attempted before the status
  // is chosen.
  if (std::fflush(stdout) == 0 && written) return kWindowExitOk;
  const int error = errno;
  std::fprintf(stderr, "quibel: standard output: %s\n", error != 0 ? std::strerror(error) : "write error");
  return kWindowExitFailure;
}

DisplayEnvironment DisplayEnvironment::OfProcess() {
  return DisplayEnvironment{Variable("QT_QPA_PLATFORM"), Variable("WAYLAND_DISPLAY"), Variable("WAYLAND_SOCKET"),
                            Variable("XDG_RUNTIME_DIR"), Variable("DISPLAY")};
}

std::string WaylandSocketPath(const DisplayEnvironment& env) {
  if (!env.wayland_display) return {};
  // A relative name is joined to XDG_RUNTIME_DIR, so "wayland-1" with "/tmp/rt" gives
  // "/tmp/rt/wayland-1".
  const std::string name = env.wayland_display->empty() ? "wayland-0" : *env.wayland_display;
  if (name.front() == '/') return name;
  if (!env.runtime_dir || env.runtime_dir->empty()) return {};
  return *env.runtime_dir + "/" + name;
}

DisplayReach ReachDisplays(const DisplayEnvironment& env) {
  DisplayReach reach;
  const PlatformList listed = PlatformsToTry(env);
  // A platform such as offscreen needs no server, so nothing is probed and the reach counts as
  // trusted.
  if (listed.other) {
    reach.trusted = true;
    return reach;
  }
  // A set but empty WAYLAND_DISPLAY still counts, since it means wayland-0. DISPLAY, in contrast,
  // must be non-empty.
  const bool wayland_named = env.wayland_display || env.wayland_socket;
  reach.wayland_tried = listed.wayland && wayland_named;
  reach.wayland = reach.wayland_tried && WaylandAnswers(env);
  reach.x11_tried = listed.x11 && env.x11_display && !env.x11_display->empty();
  // The connection is kept open in the result, not closed here.
  if (reach.x11_tried) reach.x11_connection = ConnectX11(env);
  reach.x11 = reach.x11_connection != nullptr;
  return reach;
}

std::optional<std::string> PlatformToChoose(const DisplayEnvironment& env, const DisplayReach& reach) {
  // Any named platform is left to the toolkit, even if it was not reached.
  if (env.qt_platform && !env.qt_platform->empty()) return std::nullopt;
  // When both servers answer, neither line applies and the toolkit chooses.
  if (reach.wayland && !reach.x11) return "wayland";
  if (reach.x11 && !reach.wayland) return "xcb";
  return std::nullopt;
}

std::string NoDisplayMessage(const DisplayEnvironment& env, const DisplayReach& reach) {
  const std::string lead = "no display for the window: ";
  // Nothing was tried, so the message names the variables missing for the listed platforms;
  // QT_QPA_PLATFORM=wayland gives "WAYLAND_DISPLAY is not set".
  if (!reach.wayland_tried && !reach.x11_tried) {
    const PlatformList listed = PlatformsToTry(env);
    if (!listed.x11) return lead + "WAYLAND_DISPLAY is not set";
    if (!listed.wayland) return lead + "DISPLAY is not set";
    return lead + "neither WAYLAND_DISPLAY nor DISPLAY is set";
  }
  std::string wayland, x11;
  if (reach.wayland_tried) {
    const std::string path = WaylandSocketPath(env);
    wayland = env.wayland_socket ? "the Wayland connection handed down in WAYLAND_SOCKET"
              : path.empty()     ? "Wayland (XDG_RUNTIME_DIR is not set)"
                                 : "the Wayland compositor at " + Quoted(path);
  }
  if (reach.x11_tried) x11 = "the X server at " + Quoted(*env.x11_display);
  // When only one server was tried, the other string is empty and the concatenation names just
  // that one.
  if (wayland.empty() || x11.empty()) return lead + "cannot reach " + wayland + x11;
  return lead + "cannot reach " + wayland + " nor " + x11;
}

}  // namespace quibel
