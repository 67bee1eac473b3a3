// Little-endian numbers in byte records, for the file formats this program
// writes (minidumps, ZIP archives). The width is part of each function's
// name, so a wider argument is cut to the field instead of widening it.
// Header-only and free of system headers; Put* neither allocate nor lock, so
// the crash handler may call them. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace little_endian {

namespace detail {
template <typename Unsigned>
inline void Put(uint8_t* record, size_t offset, Unsigned value) {
  for (size_t i = 0; i < sizeof(Unsigned); ++i)
    record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
template <typename Unsigned>
inline void Append(std::string* out, Unsigned value) {
  uint8_t bytes[sizeof(Unsigned)];
  Put(bytes, 0, value);
  out->append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
}  // namespace detail

// Stores value at record[offset..]; the caller sizes the record.
inline void Put16(uint8_t* record, size_t offset, uint16_t value) {
  detail::Put(record, offset, value);
}
inline void Put32(uint8_t* record, size_t offset, uint32_t value) {
  detail::Put(record, offset, value);
}
inline void Put64(uint8_t* record, size_t offset, uint64_t value) {
  detail::Put(record, offset, value);
}

// Adds value to the end of out.
inline void Append16(std::string* out, uint16_t value) { detail::Append(out, value); }
inline void Append32(std::string* out, uint32_t value) { detail::Append(out, value); }

}  // namespace little_endian
}  // namespace platform
