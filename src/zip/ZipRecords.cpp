/*
 * Builds the byte records of a ZIP archive: each entry's local header and central directory
 * header, and the end record that closes the directory. Both headers share their middle fields
 * through PutCommonFields. Both end with the entry name and an extended timestamp extra field,
 * little-endian throughout. The size functions count the same three parts the builders write: the
 * fixed fields, the name and the extra field.
 */
#include "zip/ZipRecords.h"

#include <algorithm>

#include "platform/LittleEndian.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint16_t kExtendedTimestampId = 0x5455;
constexpr uint8_t kAllThreeTimes = 7;

using platform::little_endian::Append16;
using platform::little_endian::Append32;

// Times are clamped into 0 through INT32_MAX before the cast, so -5 becomes 0 and 2^40 becomes
// 2147483647.
uint32_t UtTime(int64_t seconds) {
  return static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, INT32_MAX));
}

// The fields that the local and the central header share, from the version
// needed to the extra field's length.
void PutCommonFields(std::string* out, const ZipEntryRecord& entry, size_t extraBytes) {
  Append16(out, kZipVersionNeeded);
  Append16(out, entry.flags);
  Append16(out, entry.method);
  Append16(out, entry.modified.time);
  Append16(out, entry.modified.date);
  Append32(out, entry.crc32);
  Append32(out, entry.compressedSize);
  Append32(out, entry.uncompressedSize);
  Append16(out, static_cast<uint16_t>(entry.name.size()));
  Append16(out, static_cast<uint16_t>(extraBytes));
}

}  // namespace

size_t ZipLocalHeaderSize(const ZipEntryRecord& entry) {
  return kZipLocalHeaderFixedBytes + entry.name.size() + kZipLocalExtraBytes;
}

size_t ZipCentralHeaderSize(const ZipEntryRecord& entry) {
  return kZipCentralHeaderFixedBytes + entry.name.size() + kZipCentralExtraBytes;
}

std::string ZipLocalHeader(const ZipEntryRecord& entry) {
  std::string out;
  out.reserve(ZipLocalHeaderSize(entry));
  Append32(&out, kLocalHeaderSignature);
  PutCommonFields(&out, entry, kZipLocalExtraBytes);
  out += entry.name;
  Append16(&out, kExtendedTimestampId);
  // The extra field's length counts only the data after its own id and length, hence 4 bytes less
  // than the whole field.
  Append16(&out, kZipLocalExtraBytes - 4);
  out.push_back(static_cast<char>(kAllThreeTimes));
  Append32(&out, UtTime(entry.modifiedTime));
  Append32(&out, UtTime(entry.accessTime));
  Append32(&out, UtTime(entry.creationTime));
  return out;
}

std::string ZipCentralHeader(const ZipEntryRecord& entry) {
  std::string out;
  out.reserve(ZipCentralHeaderSize(entry));
  Append32(&out, kCentralHeaderSignature);
  Append16(&out, kZipVersionMadeBy);
  PutCommonFields(&out, entry, kZipCentralExtraBytes);
  Append16(&out, 0);  // comment length
  Append16(&out, 0);  // disk number
  Append16(&out, 0);  // internal attributes
  Append32(&out, kZipExternalAttributes);
  // Gives where the entry's local header starts in the archive, linking the directory entry to its
  // data.
  Append32(&out, entry.localHeaderOffset);
  out += entry.name;
  Append16(&out, kExtendedTimestampId);
  Append16(&out, kZipCentralExtraBytes - 4);
  // The flags still announce all three times, as the local header holds them.
  out.push_back(static_cast<char>(kAllThreeTimes));
  Append32(&out, UtTime(entry.modifiedTime));
  return out;
}

std::string ZipEndRecord(uint16_t entryCount, uint32_t centralSize, uint32_t centralOffset) {
  std::string out;
  out.reserve(kZipEndRecordBytes);
  Append32(&out, kEndRecordSignature);
  Append16(&out, 0);  // this disk
  Append16(&out, 0);  // disk of the central directory
  // The count appears twice, for this disk and for the whole archive; the two are equal here, as
  // every disk number written is 0.
  Append16(&out, entryCount);
  Append16(&out, entryCount);
  Append32(&out, centralSize);
  Append32(&out, centralOffset);
  Append16(&out, 0);  // comment length
  return out;
}
