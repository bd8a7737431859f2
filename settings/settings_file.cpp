/*
 * Reads and writes the binary settings record: 4-byte little-endian fields followed by the heading
 * text. TakeInt and TakeFlag consume fields from the front of a view, and PutInt appends them, so
 * parsing and serializing walk the same field order. ParseSettings accepts either tag and fills as
 * many fields as the bytes hold. LoadSettingsFile then re-reads the tag to tell a complete file
 * from a short one, and LoadSettings folds those outcomes into a yes or no.
 */
#include "settings/settings_file.h"

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace quibel {
namespace {

constexpr std::size_t kFieldBytes = 4;

// Reads the little-endian integer at the front of `bytes` and moves past it;
// false, with `bytes` untouched, when fewer than 4 bytes are left.
bool TakeInt(std::string_view& bytes, std::int32_t& value) {
  if (bytes.size() < kFieldBytes) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kFieldBytes; ++i)
    v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
  value = static_cast<std::int32_t>(v);
  bytes.remove_prefix(kFieldBytes);
  return true;
}

bool TakeFlag(std::string_view& bytes, bool& flag) {
  std::int32_t value = 0;
  if (!TakeInt(bytes, value)) return false;
  flag = value != 0;
  return true;
}

void PutInt(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < kFieldBytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool ParseSettings(std::string_view bytes, StoredSettings& record) {
  std::int32_t tag = 0;
  if (!TakeInt(bytes, tag) || (tag != kSettingsTag && tag != kOldSettingsTag)) return false;
  bool complete = true;
  if (tag == kSettingsTag) {
    complete = TakeInt(bytes, record.DatePosition) && TakeInt(bytes, record.SignatureSlot);
  }
  for (bool* flag : {&record.AddMarker, &record.AutoParagraph, &record.IndentOne, &record.Unwrap, &record.AddSignature,
                     &record.AddDate}) {
    // Once a field is missing, complete stays false and the remaining TakeFlag calls are skipped,
    // so those flags keep their incoming values.
    complete = complete && TakeFlag(bytes, *flag);
  }
  if (!complete) {
    record.HeadingPrefixText.clear();
    return true;
  }
  // The text is cut at 398 bytes, then at its first zero byte: "ab\0cd" gives "ab".
  std::string_view text = bytes.substr(0, kStoredTextReadMax);
  record.HeadingPrefixText.assign(text.substr(0, text.find('\0')));
  return true;
}

std::string SerializeSettings(const StoredSettings& record) {
  std::string out;
  PutInt(out, kSettingsTag);
  PutInt(out, record.DatePosition);
  PutInt(out, record.SignatureSlot);
  for (bool flag :
       {record.AddMarker, record.AutoParagraph, record.IndentOne, record.Unwrap, record.AddSignature, record.AddDate}) {
    PutInt(out, flag ? 1 : 0);
  }
  out.append(std::string_view(record.HeadingPrefixText).substr(0, kStoredTextWriteMax));
  return out;
}

SettingsLoad LoadSettingsFile(const std::string& path, StoredSettings& record, std::string* error) {
  const auto say = [error](SettingsLoad load, std::string why) {
    if (error != nullptr) *error = std::move(why);
    return load;
  };
  const FileRead read = ReadFileStart(path, kSettingsReadMax);
  if (!read.bytes) return say(read.missing ? SettingsLoad::Missing : SettingsLoad::Unreadable, read.error);
  const std::optional<std::string>& bytes = read.bytes;
  if (!ParseSettings(*bytes, record)) return say(SettingsLoad::Foreign, "not a settings file");
  std::int32_t tag = 0;
  std::string_view view(*bytes);
  TakeInt(view, tag);
  // The tag-131 layout has nine fields (36 bytes) and tag 126 has seven (28). A 12-byte tag-131
  // file therefore parses but counts as Short.
  const std::size_t fields = tag == kSettingsTag ? 9 : 7;
  if (bytes->size() < fields * kFieldBytes) return say(SettingsLoad::Short, "ends inside its fields");
  return SettingsLoad::Read;
}

bool LoadSettings(const std::string& path, StoredSettings& record) {
  const SettingsLoad load = LoadSettingsFile(path, record);
  // A Short file still counts as loaded, because ParseSettings has already written whatever fields
  // it held into record.
  return load == SettingsLoad::Read || load == SettingsLoad::Short;
}

std::string SaveSettings(const std::string& path, const StoredSettings& record) {
  return WriteFileAtomically(path, SerializeSettings(record));
}

}  // namespace quibel
