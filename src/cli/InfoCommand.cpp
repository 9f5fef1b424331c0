// info PATH...: the fields a template can take from each file, one per line.
#include "cli/Commands.h"
#include "cli/Output.h"
#include "pages/TemplateNames.h"
#include "rules/NamePattern.h"

namespace ulmaro {

// --help and "--" count only as the first argument, so a later "--help" is a PATH. A PATH that
// Stat cannot find is reported and the rest go on, ending with exit 1. Each PATH's fields print
// one per line, flushed after that PATH.
int RunInfo(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err) {
  std::size_t first = 1;
  if (args.size() > first && args[first] == "--help") {
    out << "用法 Usage: ulmaro-rename info [--] PATH...\n"
           "列出每个文件中可用于 template 的信息 lists what each file holds for template, one field a\n"
           "line: \"PATH<TAB>字段 field<TAB>值 value\"; times as YYYY-MM-DD hh:mm:ss, 时长 (duration) in\n"
           "seconds. A PATH that names no entry gets a line on stderr (exit 1).\n";
    return 0;
  }
  if (args.size() > first && args[first] == "--") ++first;
  if (args.size() <= first) return BadUsage(err, "info needs a PATH");
  bool anyMissing = false;
  RowFlusher flusher(out);
  for (std::size_t i = first; i < args.size(); ++i) {
    const NativePath path(args[i]);
    if (!fs.Stat(path)) {
      err << "ulmaro-rename: " << EscapeNative(args[i]) << ": 没有这个文件 (no such entry)\n";
      anyMissing = true;
      continue;
    }
    for (const auto& [field, value] : FileFields(path, fs)) {
      out << EscapeNative(args[i]) << '\t' << AsGb{FieldDisplayName(field)} << '\t'
          << AsGb{FieldValueText(field, value)} << '\n';
    }
    flusher.RowDone();
  }
  return anyMissing ? 1 : 0;
}

}  // namespace ulmaro
