// The signature and date trailer that ends every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/output_sink.h"

namespace quibel {

// What the trailer needs from outside the engine.
struct TrailerInput {
  // The bytes of the chosen signature file as stored, or nothing when that
  // file could not be opened.
  std::optional<std::string> SignatureFile;
  // The date text in Shift-JIS, e.g. "2024年3月3日（日曜日）".
  std::string DateText;
};

// The trailer's options, taken from the run's FormatOptions.
struct TrailerOptions {
  bool AddSignature = false;
  bool AddDate = false;
  std::int32_t DatePosition = 0;  // 0 under the signature's indent, else right
};

// Appends the signature and the date line, then finishes the run's output
// (FinishRun). Closes nothing: a file sink belongs to the caller.
void AppendTrailer(const TrailerOptions& options, const TrailerInput& trailer, OutputSink& sink);

}  // namespace quibel
