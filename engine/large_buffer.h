// Room for a reply-sized buffer in a std::string, on huge pages where the
// system gives them for the asking (transparent huge pages in "madvise"
// mode): a buffer of megabytes then costs a page fault every 2 MiB instead
// of every 4 KiB, which on a virtual machine is most of the time a large
// reply's run takes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quibel {

// Below this a buffer gains nothing: no huge page fits in it.
inline constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Reserves room for `size` bytes in `buffer` (which it leaves as it is) and,
// for a buffer large enough, asks for huge pages before any of its pages is
// touched. Only a hint: where the system has none, nothing changes.
inline void ReserveLarge(std::string& buffer, std::size_t size) {
  buffer.reserve(size);
  if (buffer.capacity() < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data()) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.capacity();
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace quibel
