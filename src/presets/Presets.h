#pragma once
// Presets (方案): named sets of the window's settings, page by page, kept in
// one readable JSON file in the user's settings folder, plus the settings
// last used, which the window restores at start.
//
// The file is a JSON array with one flat object per line:
//   [
//   {"ulmaro":"presets","version":1},
//   {"last_used":1},
//   {"page":"replace","key":"find","value":"IMG_"},
//   {"preset":"照片"},
//   {"page":"replace","key":"find","value":"DSC"}
//   ]
// A "preset" (or "last_used") line opens an entry; the "page" lines after it
// are its settings. Texts that are not UTF-8 are kept as {"base64":"..."}.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/NativePath.h"

namespace ulmaro {

using PresetPage = std::map<std::string, std::string, std::less<>>;      // setting → value
using PresetSettings = std::map<std::string, PresetPage, std::less<>>;  // page → its settings

struct PresetFile {
  std::map<std::string, PresetSettings, std::less<>> presets;  // by name
  std::optional<PresetSettings> lastUsed;
  friend bool operator==(const PresetFile&, const PresetFile&) = default;
};

// Larger files are refused unread: no one saves that many settings.
inline constexpr std::size_t kMaxPresetFileBytes = 4u << 20;
inline constexpr std::string_view kPresetFileName = "presets.json";

std::string FormatPresets(const PresetFile& file);
// The file's text back; nullopt, with a reason in Chinese (UTF-8), for
// anything but what FormatPresets writes (whitespace around lines aside).
std::optional<PresetFile> ParsePresets(std::string_view text, std::string* reason);

// The presets of one settings folder.
class PresetStore {
 public:
  // DefaultConfigDirectory() for the user's own.
  explicit PresetStore(NativePath dir);

  // Reads the file. A missing file is an empty store. A damaged or hostile
  // one (bad JSON, wrong types, too large, a link, a FIFO, another user's)
  // is ignored: the store is empty and Problem() tells why, in Chinese.
  void Reload();
  const std::string& Problem() const { return problem_; }

  std::vector<std::string> Names() const;  // in the order of their bytes
  const PresetSettings* Find(std::string_view name) const;
  const PresetSettings* LastUsed() const;

  // Each reads the file afresh (another window may have saved since), makes
  // its change and replaces the file whole; a damaged file is replaced by
  // what could be kept. False with a reason in Chinese.
  bool Save(const std::string& name, const PresetSettings& settings, std::string* error);
  bool Remove(std::string_view name, std::string* error);
  bool SaveLastUsed(const PresetSettings& settings, std::string* error);

 private:
  template <typename Change>
  bool Update(Change&& change, std::string* error);

  NativePath dir_;
  PresetFile file_;
  std::string problem_;
};

}  // namespace ulmaro
