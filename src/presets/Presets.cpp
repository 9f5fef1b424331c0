/*
 * Turns preset files into text and back, and holds the loaded file for the program behind
 * PresetStore. The text is a JSON array written one object per line: a header with the format
 * version, an optional last-used marker, and preset names, each marker or name followed by the
 * lines of its settings (page, key, value). Parsing reads the text line by line and refuses the
 * whole file on any deviation. Each change rereads the file, alters it in memory and writes the
 * whole text back through ReplacePrivateFile.
 */
#include "presets/Presets.h"

#include <cstring>

#include "platform/PrivateConfig.h"
#include "run/JsonRecord.h"

namespace ulmaro {

namespace {

constexpr std::uint64_t kVersion = 1;

// Each setting is its own line, preceded by a comma and a newline like every object after the
// header.
void AppendSettings(std::string& out, const PresetSettings& settings) {
  for (const auto& [page, values] : settings) {
    for (const auto& [key, value] : values) {
      out += ",\n{\"page\":";
      AppendJsonName(out, page);
      AppendJsonKey(out, "key");
      AppendJsonName(out, key);
      AppendJsonKey(out, "value");
      AppendJsonName(out, value);
      out += '}';
    }
  }
}

// Carriage returns count as space, so lines ended by CR LF parse too.
std::string_view Trimmed(std::string_view line) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && space(line.front())) line.remove_prefix(1);
  while (!line.empty() && space(line.back())) line.remove_suffix(1);
  return line;
}

std::string LineReason(std::size_t line, const char* what) {
  return "方案文件第" + std::to_string(line) + "行" + what + "，已忽略该文件";
}

}  // namespace

std::string FormatPresets(const PresetFile& file) {
  std::string out = "[\n{\"ulmaro\":\"presets\"";
  AppendJsonKey(out, "version");
  AppendJsonNumber(out, kVersion);
  out += '}';
  if (file.lastUsed) {
    out += ",\n{\"last_used\":1}";
    AppendSettings(out, *file.lastUsed);
  }
  for (const auto& [name, settings] : file.presets) {
    out += ",\n{\"preset\":";
    AppendJsonName(out, name);
    out += '}';
    AppendSettings(out, settings);
  }
  out += "\n]\n";
  return out;
}

std::optional<PresetFile> ParsePresets(std::string_view text, std::string* reason) {
  const auto fail = [reason](std::string why) -> std::optional<PresetFile> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  // The lines that are not blank, with their numbers.
  std::vector<std::pair<std::size_t, std::string_view>> lines;
  // The numbers count every line, blank ones included, so a reason names the line as an editor
  // shows it.
  for (std::size_t start = 0, number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (const auto line = Trimmed(text.substr(start, end - start)); !line.empty())
      lines.emplace_back(number, line);
    start = end + 1;
  }
  // The file needs at least the two brackets and the header.
  if (lines.size() < 3 || lines.front().second != "[" || lines.back().second != "]")
    return fail("方案文件不是本程序保存的格式，已忽略该文件");
  PresetFile file;
  PresetSettings* current = nullptr;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const auto [number, whole] = lines[i];
    std::string_view line = whole;
    // Every object but the last is followed by a comma.
    const bool last = i + 2 == lines.size();
    if (!last) {
      // Kept lines are never empty, so back() is defined.
      if (line.back() != ',') return fail(LineReason(number, "缺少逗号"));
      line.remove_suffix(1);
    }
    const auto record = ParseJsonRecord(line);
    if (!record) return fail(LineReason(number, "不是有效的 JSON"));
    if (i == 1) {
      const std::string* kind = TextField(*record, "ulmaro");
      const auto version = CountField(*record, "version");
      // The header must hold exactly its two fields, and only the format version kVersion (1) is
      // accepted.
      if (record->size() != 2 || !kind || *kind != "presets" || !version)
        return fail("方案文件不是本程序保存的格式，已忽略该文件");
      if (*version != kVersion)
        return fail("方案文件由更新的版本保存（格式 " + std::to_string(*version) + "），已忽略该文件");
      continue;
    }
    // A last-used marker or a preset name starts the set that the following settings lines fill.
    if (record->size() == 1 && CountField(*record, "last_used") == 1u) {
      if (file.lastUsed) return fail(LineReason(number, "重复了上次使用的设置"));
      // Later settings go into this set until the next marker or name.
      current = &file.lastUsed.emplace();
    } else if (const std::string* name = NameField(*record, "preset"); name && record->size() == 1) {
      if (name->empty()) return fail(LineReason(number, "的方案名称为空"));
      const auto [at, fresh] = file.presets.try_emplace(*name);
      if (!fresh) return fail(LineReason(number, "的方案名称重复"));
      current = &at->second;
    } else if (const std::string *page = NameField(*record, "page"), *key = NameField(*record, "key"),
               *value = NameField(*record, "value");
               page && key && value && record->size() == 3) {
      // A setting that comes before any marker or name has no set to go into.
      if (!current) return fail(LineReason(number, "的设置不属于任何方案"));
      // A page and key pair may appear only once in each set.
      if (!(*current)[*page].emplace(*key, *value).second)
        return fail(LineReason(number, "的设置重复"));
    } else {
      return fail(LineReason(number, "的内容不符合方案格式"));
    }
  }
  return file;
}

PresetStore::PresetStore(NativePath dir) : dir_(std::move(dir)) {}

namespace {

// The file as it stands: empty when missing, nullopt with a reason when it
// cannot be used.
std::optional<PresetFile> ReadPresetFile(const NativePath& dir, std::string* reason) {
  // A missing file or folder reads as an empty file, so the first save creates it.
  const PrivateRead read = ReadPrivateFile(dir, kPresetFileName, kMaxPresetFileBytes);
  switch (read.status) {
    case PrivateRead::Done: return ParsePresets(read.data, reason);
    case PrivateRead::Missing: return PresetFile{};
    case PrivateRead::NotRegular: *reason = "方案文件不是普通文件（可能是链接或管道），已忽略"; break;
    case PrivateRead::OtherOwner: *reason = "方案文件属于其他用户，已忽略"; break;
    case PrivateRead::TooLarge: *reason = "方案文件过大，已忽略"; break;
    case PrivateRead::Failed:
      *reason = std::string("无法读取方案文件：") + std::strerror(read.error);
      break;
  }
  return std::nullopt;
}

}  // namespace

void PresetStore::Reload() {
  problem_.clear();
  // On failure `problem_` keeps the reason and the store holds an empty file.
  auto file = ReadPresetFile(dir_, &problem_);
  file_ = file ? std::move(*file) : PresetFile{};
}

std::vector<std::string> PresetStore::Names() const {
  std::vector<std::string> names;
  names.reserve(file_.presets.size());
  for (const auto& entry : file_.presets) names.push_back(entry.first);
  return names;
}

const PresetSettings* PresetStore::Find(std::string_view name) const {
  const auto it = file_.presets.find(name);
  return it == file_.presets.end() ? nullptr : &it->second;
}

const PresetSettings* PresetStore::LastUsed() const {
  return file_.lastUsed ? &*file_.lastUsed : nullptr;
}

template <typename Change>
bool PresetStore::Update(Change&& change, std::string* error) {
  // The file is reread first so the change applies to it as it now stands, not to an earlier load.
  // When the file cannot be used, the change starts from an empty file and the save replaces the
  // unusable one.
  Reload();
  // A change that returns false writes nothing and has set its own error.
  if (!change(file_)) return false;
  std::string why;
  if (!ReplacePrivateFile(dir_, kPresetFileName, FormatPresets(file_), &why)) {
    if (error) *error = "无法保存方案文件：" + why;
    return false;
  }
  // The written file replaces the one the earlier problem was about.
  problem_.clear();
  return true;
}

bool PresetStore::Save(const std::string& name, const PresetSettings& settings, std::string* error) {
  if (name.empty()) {
    if (error) *error = "方案名称不能为空";
    return false;
  }
  return Update(
      [&](PresetFile& f) {
        // A preset with the same name is overwritten.
        f.presets.insert_or_assign(name, settings);
        return true;
      },
      error);
}

bool PresetStore::Remove(std::string_view name, std::string* error) {
  return Update(
      [&](PresetFile& f) {
        const auto it = f.presets.find(name);
        if (it == f.presets.end()) {
          if (error) *error = "没有这个方案：" + std::string(name);
          return false;
        }
        f.presets.erase(it);
        return true;
      },
      error);
}

bool PresetStore::SaveLastUsed(const PresetSettings& settings, std::string* error) {
  return Update(
      [&](PresetFile& f) {
        // Replaces the whole last-used set.
        f.lastUsed = settings;
        return true;
      },
      error);
}

}  // namespace ulmaro
