// Names of the side files, derived from the executable's own path, and the
// path of the fixed output file, derived from the source's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quibel {

struct SidePaths {
  std::string SettingsPath;    // .CFG: the settings file
  std::string SignaturePath1;  // .SGN: the first signature
  std::string SignaturePath2;  // .SG2: the second signature
  std::string DummyPath;       // .DMY: stands in for a missing source, never opened
  std::string OptionsPath;     // .OPT: the options the settings file has no field for
};

// The fixed names used when the executable has no three-letter extension.
inline constexpr std::string_view kFixedStem = "QUIBEL";
inline constexpr std::string_view kFixedOutputName = "RES_OUT.TXT";

// From the executable's full path: with a three-letter extension (REPLY.EXE)
// the same path with CFG, SGN, SG2, DMY and OPT in place of it, so that each
// copy of the program, under whatever name, keeps its own side files beside
// it; otherwise the fixed names QUIBEL.* in `root_folder`, which ends in its
// separator.
SidePaths DeriveSidePaths(std::string_view executable, char separator, std::string_view root_folder);

// The fixed names QUIBEL.CFG, .SGN, .SG2, .DMY and .OPT in `folder`, which
// ends in its separator.
SidePaths FixedSidePaths(std::string_view folder);

// The folder of `source_path` (up to its last separator) followed by
// separator and "RES_OUT.TXT"; a path without a separator gives the
// separator and "RES_OUT.TXT" alone.
std::string MakeFixedOutputPath(std::string_view source_path, char separator);

// The signature file of a slot: 0 the first, every other value the second.
const std::string& SignaturePathFor(const SidePaths& paths, std::int32_t slot);

}  // namespace quibel
