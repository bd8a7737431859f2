// A fixed-size table of integers that all start at zero, for the per-thread
// look-up tables of the conversions. It is a mapping of its own: the system
// hands it out zeroed and backs it page by page as it is first touched, so a
// short text pays for the few pages its characters fall in, not for writing
// every entry first (as a std::vector, or calloc from a reused heap, would).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace quibel::text_detail {

template <typename T>
class ZeroedTable {
  static_assert(std::is_integral_v<T>, "entries must be integers, for which all-zero bytes are the value 0");

 public:
  explicit ZeroedTable(std::size_t size) : bytes_(size * sizeof(T)) {
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    entries_ = static_cast<T*>(p);
  }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ~ZeroedTable() { ::munmap(entries_, bytes_); }

  T& operator[](std::size_t i) { return entries_[i]; }
  const T& operator[](std::size_t i) const { return entries_[i]; }

 private:
  std::size_t bytes_;
  T* entries_ = nullptr;
};

}  // namespace quibel::text_detail
