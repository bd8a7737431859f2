#include "engine/source_text.h"

#include <cstring>

#include "engine/byte_classes.h"

namespace quibel {

void ClearSource(SourceText& source) {
  source.SourceLength = 0;
  source.LineCount = 0;
  source.MaxQuoteDepth = 0;
  source.MaxLineLength = 0;
}

namespace {

void TakeCounts(SourceText& source, const SourceCounter& counter) {
  source.LineCount = counter.line_count();
  source.MaxQuoteDepth = counter.max_quote_depth();
  source.MaxLineLength = counter.max_line_length();
}

}  // namespace

void TakeSource(SourceText& source, std::string kept, const SourceCounter& counter) {
  source.SourceBuffer = std::move(kept);
  source.SourceLength = static_cast<std::int32_t>(source.SourceBuffer.size());
  TakeCounts(source, counter);
}

// A line's depth is counted as the engine counts it for the prefix: the
// quote marks before its body, with blanks and full-width spaces before and
// between them skipped. The marks so far count once any byte follows them on
// their line (the line feed included); marks that end the text do not.
void SourceCounter::Feed(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == kLineFeed) {
      TakeRun();
      run_ = 0;
      if (line_bytes_ > max_line_length_) max_line_length_ = line_bytes_;
      ++line_count_;
      line_bytes_ = 0;
      before_body_ = true;
      wide_lead_ = false;
      continue;
    }
    ++line_bytes_;
    if (!before_body_) {
      // The rest of a body only adds to its line's length: on to the line feed.
      const void* end = std::memchr(bytes.data() + i + 1, kLineFeed, n - i - 1);
      const std::size_t stop =
          end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes.data()) : n;
      line_bytes_ += static_cast<std::int32_t>(stop - i - 1);
      i = stop - 1;
      continue;
    }
    if (wide_lead_) {
      // The byte after 0x81: 0x40 completes a full-width space, anything
      // else makes the 0x81 the body's first byte.
      wide_lead_ = false;
      if (b != kWideSpaceTrail) before_body_ = false;
      continue;
    }
    if (b == kQuoteMark) {
      ++run_;
      continue;
    }
    TakeRun();
    if (b == kWideSpaceLead)
      wide_lead_ = true;
    else if (b != kBlank)
      before_body_ = false;
  }
}

SourceLoadResult LoadSourceBytes(SourceText& source, std::string_view bytes, std::size_t cap) {
  SourceLoadResult result;
  result.opened = true;
  ClearSource(source);
  if (bytes.size() > kMaxSourceBytes) {
    result.too_large = true;
    return result;
  }
  const std::size_t kept = bytes.size() < cap ? bytes.size() : cap;
  result.truncated = kept < bytes.size();
  source.SourceBuffer.assign(bytes.substr(0, kept));
  source.SourceLength = static_cast<std::int32_t>(kept);
  SourceCounter counter;
  counter.Feed(bytes);
  TakeCounts(source, counter);
  return result;
}

}  // namespace quibel
