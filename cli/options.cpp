/*
 * Turns the quibel-format command line into a Request, using getopt_long over a fixed table of
 * long options plus -h and -o. Small parsers check each value against a choice table, an encoding
 * name, a whole number or a date. The first value that does not fit ends parsing with a ParseStop
 * that carries the usage exit code and a one-line message quoting the word. --help and --version
 * print and stop at once, and succeed only if standard output took the text. After the options at
 * most one operand, the input file, may remain.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace quibel {
namespace {

constexpr char kHelp[] = R"(Usage: quibel-format [OPTION]... [FILE]
Put a Japanese reply text into shape: every quoted line gets one uniform '>'
prefix padded to the deepest quote level, bodies of one level are joined and
re-cut at a byte limit (a double-byte character counts 2), former mailer
wraps can be undone, heading lines pass through, and a signature and a date
line can follow.

With no FILE, or when FILE is -, read standard input. The result goes to
standard output, or to the file named by -o.

  --marker, --no-marker        one more '>' in front of every prefix
                                 (default on)
  --paragraph, --no-paragraph  two blanks open every paragraph (default on)
  --indent, --no-indent        one blank after the prefix (default: on when
                                 the deepest quote level is even)
  --unwrap, --no-unwrap        undo line breaks a mailer made by wrapping
                                 (default off)
  --smart, --no-smart          keep the structure (code, URLs, headers,
                                 attributions, signatures, indented
                                 paragraphs, quote-only lines) line for line,
                                 re-wrap list items under their text, put a
                                 blank where a joined line met ASCII, keep a
                                 soft break's blank (format=flowed) and
                                 break lines by kinsoku, never inside a word or
                                 URL (default off)
  --limit=N                    line limit in bytes; below 20 each source line
                                 stays one line (default: the longest line;
                                 with --smart at most 76)
  --headings=TEXT              heading prefixes, two bytes each
                                 (default "--／－【《"; empty: none)
  --signature=FILE             append the signature file (one that cannot
                                 be read is an error)
  --date                       append the date line, the weekday in the
                                 user's locale (LANG, LC_TIME, LC_ALL)
  --date-position=blank|right  under the signature's indent (default), or
                                 right-aligned on its longest line
  --today=YYYY-MM-DD           the date of the date line instead of today's
  --mode=file|clipboard|preview
                                 the bytes of a file run (default), of a
                                 clipboard run, or the preview's lines
  --encoding=sjis|utf-8|euc-jp|iso-2022-jp|auto
                                 the input's encoding; auto (default) tells it
                                 from the bytes: a UTF-8 byte-order mark or
                                 valid UTF-8 with a non-ASCII byte, JIS escape
                                 sequences, plain ASCII (the locale's
                                 encoding), EUC-JP, else Shift-JIS; text that
                                 is UTF-8 but for a few bytes, or Shift-JIS
                                 that does not decode, is refused with the
                                 place. The result is written in the input's
                                 encoding; Shift-JIS named here is taken and
                                 written as it comes
  --stats                      print "lines N", "depth N", "longest N" and
                                 exit
  --settings[=FILE]            take the options the window saved (default:
                                 the user's QUIBEL.CFG, which may be missing);
                                 options given here win
  -o, --output=FILE            write FILE, replacing it only once the whole
                                 result is written (-: standard output)
  -h, --help                   display this help and exit
      --version                output version information and exit

Every character comes through unchanged: one that Shift-JIS cannot hold is
carried through the run as one double-byte character. Text without any CR
keeps its LF line ends, text without any LF its CR line ends; CR LF text
stays CR LF.

Exit status: 0 on success, 2 for bad usage, 1 when the input, a file named by
--signature or --settings cannot be read (or is no settings file), the input
does not decode in its encoding, or the output cannot be written.
)";

// A word from the command line as a message quotes it: in single quotes,
// with control bytes shown as \xNN, so that the message stays one line.
std::string Quoted(std::string_view word) {
  // Bytes from 0x80 up pass unchanged, so multi-byte text stays readable; only control bytes
  // become \xNN, so the word a TAB b prints as 'a\x09b'.
  std::string quoted = "'";
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      // Four characters plus the terminating NUL that snprintf writes.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      quoted += hex;
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// One named value of an option that takes a word.
template <typename T>
struct Choice {
  std::string_view name;
  T value;
};

// The order here is the order the error message lists the names in.
constexpr Choice<OutputMode> kModes[] = {
    {"file", OutputMode::File}, {"clipboard", OutputMode::Clipboard}, {"preview", OutputMode::Preview}};
// The stored values are plain numbers, 0 and 1, copied into request.date_position.
constexpr Choice<std::int32_t> kDatePositions[] = {{"blank", 0}, {"right", 1}};
// "a, b or c"
template <typename T>
std::string ChoiceNames(std::span<const Choice<T>> table) {
  std::string names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // With three names, i=1 adds ", " and i=2 adds " or ", giving "file, clipboard or preview";
    // two names give "blank or right"; one name stands alone.
    if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
    names += table[i].name;
  }
  return names;
}

template <typename T>
std::optional<ParseStop> PickChoice(std::span<const Choice<T>> table, std::string_view option, std::string_view text,
                                    T& value) {
  // Matching is exact and case-sensitive, so "File" is refused; on refusal `value` keeps what it
  // held.
  for (const auto& choice : table) {
    if (choice.name == text) {
      value = choice.value;
      return std::nullopt;
    }
  }
  // Example: --mode=x gives "--mode takes file, clipboard or preview, not 'x'".
  return ParseStop{kExitUsage, "--" + std::string(option) + " takes " + ChoiceNames(table) + ", not " + Quoted(text)};
}

// --encoding takes the text library's names (and the spellings it knows).
std::optional<ParseStop> PickEncoding(std::string_view text, std::optional<Encoding>& encoding) {
  const std::optional<EncodingChoice> choice = ParseEncodingChoice(text);
  if (choice) {
    // An automatic choice leaves the encoding empty, the same as giving no --encoding at all.
    encoding = choice->automatic ? std::nullopt : std::optional<Encoding>(choice->encoding);
    return std::nullopt;
  }
  std::string names;
  // Every name is followed by ", ", and the substr below cuts the last two characters before " or
  // auto" is added.
  for (const EncodingNames& known : kEncodingNames) names += std::string(known.option) + ", ";
  return ParseStop{kExitUsage,
                   "--encoding takes " + names.substr(0, names.size() - 2) + " or auto, not " + Quoted(text)};
}

// A whole number in decimal digits with one optional sign ("+5", "-5"); any
// other text (a second sign, blanks, a fraction, no digit at all) is none.
std::optional<std::int32_t> ParseWhole(std::string_view text) {
  // std::from_chars takes a leading '-' but not '+', so '+' is removed by hand; the digit check
  // then refuses "+" and "+-5", which from_chars would otherwise read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int32_t value = 0;
  // A value past the int32 range, such as "2147483648", comes back as result_out_of_range and so
  // is no number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checking `end` refuses trailing text such as "5x" or "5 ".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<CalendarDay> ParseDay(std::string_view text) {
  // Reads `text` without a bounds check, so it is called only after the length test below has
  // passed.
  const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // Only the shape is checked here: "2023-02-30" passes this test and is refused by ok() below.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  // ok() refuses month 13 and 2023-02-29 but accepts 2024-02-29; the year field takes any four
  // digits, including 0000.
  if (!date.ok()) return std::nullopt;
  return CalendarDay{*y, *m, *d};
}

// Long options without a short form get codes past the byte range.
enum Code : int {
  // Starting at 256 keeps every code apart from the characters getopt_long returns for short
  // options and from '?'.
  kMarker = 256,
  kNoMarker,
  kParagraph,
  kNoParagraph,
  kIndent,
  kNoIndent,
  kUnwrap,
  kNoUnwrap,
  kSmart,
  kNoSmart,
  kLimit,
  kHeadings,
  kSignature,
  kDate,
  kDatePosition,
  kToday,
  kMode,
  kEncoding,
  kStats,
  kSettings,
  kVersion,
};

// The all-zero entry ends the table for getopt_long. A null flag makes it return `val`. --settings
// takes its value only as --settings=FILE; in "--settings FILE", FILE is left as an operand.
constexpr option kOptions[] = {
    {"marker", no_argument, nullptr, kMarker},
    {"no-marker", no_argument, nullptr, kNoMarker},
    {"paragraph", no_argument, nullptr, kParagraph},
    {"no-paragraph", no_argument, nullptr, kNoParagraph},
    {"indent", no_argument, nullptr, kIndent},
    {"no-indent", no_argument, nullptr, kNoIndent},
    {"unwrap", no_argument, nullptr, kUnwrap},
    {"no-unwrap", no_argument, nullptr, kNoUnwrap},
    {"smart", no_argument, nullptr, kSmart},
    {"no-smart", no_argument, nullptr, kNoSmart},
    {"limit", required_argument, nullptr, kLimit},
    {"headings", required_argument, nullptr, kHeadings},
    {"signature", required_argument, nullptr, kSignature},
    {"date", no_argument, nullptr, kDate},
    {"date-position", required_argument, nullptr, kDatePosition},
    {"today", required_argument, nullptr, kToday},
    {"mode", required_argument, nullptr, kMode},
    {"encoding", required_argument, nullptr, kEncoding},
    {"stats", no_argument, nullptr, kStats},
    {"settings", optional_argument, nullptr, kSettings},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Applies one option; a value that does not fit stops with bad usage.
std::optional<ParseStop> Apply(int code, const char* value, Request& request) {
  // A null optarg, from an option without a value or from a bare --settings, becomes empty text. A
  // bare --settings therefore stores an empty string, which the filter takes to mean the user's
  // own settings file.
  const std::string_view text = value != nullptr ? value : "";
  switch (code) {
    case kMarker:
      request.marker = true;
      break;
    case kNoMarker:
      request.marker = false;
      break;
    case kParagraph:
      request.paragraph = true;
      break;
    case kNoParagraph:
      request.paragraph = false;
      break;
    case kIndent:
      request.indent = true;
      break;
    case kNoIndent:
      request.indent = false;
      break;
    case kUnwrap:
      request.unwrap = true;
      break;
    case kNoUnwrap:
      request.unwrap = false;
      break;
    case kDate:
      request.date = true;
      break;
    case kSmart:
      request.smart = true;
      break;
    case kNoSmart:
      request.smart = false;
      break;
    case kStats:
      request.stats = true;
      break;
    // An empty --headings= is kept as an empty string, not as absence; as with every option here,
    // a later repeat overwrites an earlier one.
    case kHeadings:
      request.headings = std::string(text);
      break;
    case kSignature:
      request.signature = std::string(text);
      break;
    case kSettings:
      request.settings = std::string(text);
      break;
    case 'o':
      // "-" is standard output, as for the input; an empty name is no file.
      if (text.empty()) return ParseStop{kExitUsage, "option '-o' needs a FILE, not an empty name"};
      // Resetting lets a later "-o -" undo an earlier -o FILE.
      if (text == "-")
        request.output.reset();
      else
        request.output = std::string(text);
      break;
    case kLimit:
      // Any int32, negative ones included, is accepted here; the option is stored empty when
      // refused.
      request.limit = ParseWhole(text);
      if (!request.limit)
        return ParseStop{kExitUsage, "--limit takes a whole number in the signed 32-bit range, not " + Quoted(text)};
      break;
    case kToday:
      request.today = ParseDay(text);
      if (!request.today) return ParseStop{kExitUsage, "--today takes a real date as YYYY-MM-DD, not " + Quoted(text)};
      break;
    case kMode:
      return PickChoice<OutputMode>(kModes, "mode", text, request.mode);
    case kEncoding:
      return PickEncoding(text, request.encoding);
    // The word is parsed into a local first, so a refused word leaves request.date_position unset.
    case kDatePosition: {
      std::int32_t position = 0;
      if (auto stop = PickChoice<std::int32_t>(kDatePositions, "date-position", text, position)) return stop;
      request.date_position = position;
      break;
    }
  }
  return std::nullopt;
}

// The stop after --help or --version has printed: success only when the
// text reached standard output.
ParseStop Printed() {
  // fflush pushes out the buffered text, and ferror also catches an earlier write that failed,
  // such as a full disk or a closed stdout.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return ParseStop{kExitOk, {}};
  const int err = errno;
  // errno can be zero when the stream's error flag was set without it; EIO is reported then, so
  // the message always names a reason.
  return ParseStop{kExitFailure, std::string("standard output: ") + std::strerror(err != 0 ? err : EIO)};
}

}  // namespace

std::optional<ParseStop> ParseCommandLine(int argc, char** argv, Request& request) {
  // With opterr at zero, getopt_long prints nothing itself and reports each problem as '?'.
  opterr = 0;  // the messages below say it in one line each
  optind = 0;  // start afresh (GNU: also re-reads the environment)
  int code = 0;
  // "ho:" declares -h and an -o that needs a value, which may be attached (-oFILE) or come as the
  // next word.
  while ((code = getopt_long(argc, argv, "ho:", kOptions, nullptr)) != -1) {
    // The word just consumed, quoted when an unknown long option leaves optopt at zero, as in
    // "--frob".
    const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (code == '?') {
      if (optopt == 'o') return ParseStop{kExitUsage, "option '-o' needs a FILE"};
      // For a long option missing its required value, optopt holds that option's code, so the
      // table gives its name; "--limit" at the end gives "option '--limit' needs a value". An
      // unknown letter gives "unknown option '-x'".
      if (optopt != 0) {
        for (const option& o : kOptions)
          if (o.name != nullptr && o.val == optopt)
            return ParseStop{kExitUsage, "option '--" + std::string(o.name) + "' needs a value"};
        return ParseStop{kExitUsage, "unknown option " + Quoted(std::string("-") + static_cast<char>(optopt))};
      }
      return ParseStop{kExitUsage, "unknown option " + Quoted(given)};
    }
    if (code == 'h') {
      std::fputs(kHelp, stdout);
      return Printed();
    }
    if (code == kVersion) {
      std::printf("quibel-format %s\n", QUIBEL_VERSION);
      return Printed();
    }
    // optarg is null for options that take no value.
    if (auto stop = Apply(code, optarg, request)) return stop;
  }
  // getopt_long moves operands after the options, so every operand left lies from optind on; "a b"
  // gives "one FILE at most, but 'b' follows 'a'".
  if (argc - optind > 1)
    return ParseStop{kExitUsage,
                     "one FILE at most, but " + Quoted(argv[optind + 1]) + " follows " + Quoted(argv[optind])};
  // With no operand, request.input is left unchanged.
  if (argc - optind == 1) request.input = argv[optind];
  return std::nullopt;
}

}  // namespace quibel
