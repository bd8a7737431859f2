// libFuzzer target: the settings reader. Any bytes that read as a settings
// record write back within the format's size and read again as the same
// record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quibel::StoredSettings record;
  if (!quibel::ParseSettings(bytes.substr(0, quibel::kSettingsReadMax), record)) return 0;
  const std::string written = quibel::SerializeSettings(record);
  if (written.size() > 9 * 4 + quibel::kStoredTextWriteMax) std::abort();
  quibel::StoredSettings again;
  if (!quibel::ParseSettings(written, again) || !(again == record)) std::abort();
  if (quibel::SerializeSettings(again) != written) std::abort();
  return 0;
}
