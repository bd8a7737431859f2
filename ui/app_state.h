// The state the three windows share: one instance, owned by the program
// entry (or a test) and handed to each window.
#pragma once

#include <cstdint>
#include <string>

#include <optional>

#include "engine/reformat.h"
#include "fileio/file_identity.h"
#include "settings/side_files.h"
#include "text/engine_text.h"

namespace quibel {

struct AppState {
  SourceText source;           // the text of the last load and its numbers
  SourceLoadResult last_load;  // what that load found (an error)
  // What the loaded file was, to tell whether it is still so before a run
  // writes over it; empty for the clipboard or a file not read whole.
  std::optional<FileIdentity> loaded_file;
  // The last load as decoded, which every run starts from; empty when
  // nothing could be loaded.
  std::optional<DecodedText> decoded;
  // The encoding chosen for loading files; empty: told from the bytes.
  std::optional<Encoding> chosen_encoding;
  SidePaths paths;         // the side files, derived once at start-up
  std::string SourcePath;  // DummyPath while no file is named
  std::string OutputPath;  // the file a run to a file writes
  std::int32_t SignatureSlot = 0;
  bool SourceIsClipboard = false;  // set once at a clipboard start-up
};

// The application title: task bar, message boxes.
inline constexpr char kApplicationTitle[] = "Quibel自動編集";

}  // namespace quibel
