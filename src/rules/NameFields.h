#pragma once
// What a name pattern can ask of a file: the fields, a set of them, and the
// local time the time fields hold. Shared by the pattern (which says what it
// needs) and the metadata reader (which reads no more than that).

#include <cstdint>

namespace ulmaro {

enum class NameField : std::uint8_t {
  Name,      // 原名: the name without its extension
  Ext,       // 扩展名: the extension without its dot
  Dir,       // 目录名: the name of the directory holding the entry
  Counter,   // 序号
  Mtime,     // 修改时间
  Btime,     // 创建时间 (birth time, where the file system keeps one)
  Taken,     // 拍摄时间: photos' original date, videos' recording time
  Camera,    // 相机
  Width,     // 宽度
  Height,    // 高度
  Duration,  // 时长, in seconds
  Title,     // 标题
  Artist,    // 艺术家
  Album,     // 专辑
  Track,     // 音轨
  Year,      // 年份
};
inline constexpr int kNameFieldCount = 16;

using FieldMask = std::uint32_t;
constexpr FieldMask FieldBit(NameField f) { return FieldMask{1} << static_cast<unsigned>(f); }
constexpr bool Has(FieldMask mask, NameField f) { return (mask & FieldBit(f)) != 0; }

// A wall-clock time in the local zone, as a camera writes it: no zone, no
// fractions. Month 1-12, day 1-31.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

}  // namespace ulmaro
