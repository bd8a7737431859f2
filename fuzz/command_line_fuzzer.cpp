// libFuzzer target: the filter's command line. The input is split at NUL
// bytes into arguments; parsing must end in a request or a one-line reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = {"quibel-format"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(word);
  // --help and --version print; the rest of their output is not of interest.
  for (const std::string& w : words)
    if (w.rfind("--h", 0) == 0 || w.rfind("--v", 0) == 0 || w.rfind("-h", 0) == 0) return 0;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  quibel::Request request;
  const auto stop = quibel::ParseCommandLine(static_cast<int>(words.size()), argv.data(), request);
  if (stop && stop->exit_code == quibel::kExitUsage &&
      (stop->message.empty() || stop->message.find('\n') != std::string::npos))
    std::abort();
  return 0;
}
