#include "pages/ContentPreview.h"

#include "pages/EditFiles.h"
#include "textfile/ExtractName.h"
#include "textfile/LineBuffer.h"
#include "textfile/TextLines.h"
#include "text/Codec.h"
#include "text/Texts.h"
#include "verdict/Judge.h"

namespace ulmaro {

// ---- Replacement inside files ----

namespace {

// The start of a file read for its name; a file whose name lies further on
// is read as a stream.
constexpr std::size_t kExtractPrefix = 64 * 1024;

// The name `bytes` gives, in the encoding its lines decide.
Bytes NameFromContent(std::string_view bytes, const ContentPageOptions& o, const Bytes& original) {
  EncodingDecider decider;
  ForEachTextLine(bytes, [&](std::string_view line, std::string_view) { decider.AddLine(line); });
  return ExtractName(bytes, decider.Decide().encoding, o, original);
}

}  // namespace

std::vector<ExtractNote> PreviewExtractName(RenameQueue& queue, const ContentPageOptions& o,
                                            FileSystem& fs) {
  std::vector<ExtractNote> notes;
  if (queue.empty()) return notes;
  const bool toEnd = ExtractReadsToEnd(o);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    QueueItem& row = queue[i];
    row.NewName = row.OriginalName;
    row.Caution = NameCaution::None;
    row.Note = RowNote::None;
    const auto file = NativePathOf(row);
    if (!file) continue;  // judged Undecodable
    const Bytes shown = row.Path + "/" + row.OriginalName;
    const auto note = [&](const char* why) { notes.push_back({i, shown + GbText(why)}); };
    if (fs.Kind(*file) == EntryKind::Directory) continue;
    // The start tells office files and binaries, and usually holds the name.
    const std::optional<FileSystem::Prefix> read = fs.ReadPrefix(*file, kExtractPrefix);
    if (!read) {
      note("：不是普通文件或无法读取，保留原名");
      continue;
    }
    if (IsOfficeDocument(*file, read->bytes)) {
      note("：不支持Office文件，保留原名");
      continue;
    }
    if (read->bytes.find('\0') != std::string::npos) {
      note("：不是文本文件，保留原名");
      continue;
    }
    Bytes name;
    if (read->complete) {
      name = NameFromContent(read->bytes, o, row.OriginalName);
    } else {
      // A cut start ends with a piece of a line: leave it out.
      if (!toEnd) {
        const std::string_view bytes = read->bytes;
        name = NameFromContent(bytes.substr(0, bytes.find_last_of("\r\n") + 1), o, row.OriginalName);
      }
      // The rest of a large file streams past in bounded memory.
      if (name.empty()) {
        const FileStatus s = fs.ReadThrough(*file, [&](RewriteIo& io) {
          return ExtractNameFromStream(io, o, row.OriginalName, name);
        });
        if (s == FileStatus::NotText) {
          note("：不是文本文件，保留原名");
          continue;
        }
        if (s == FileStatus::TooLarge) {
          note("：有一行太长，无法读取，保留原名");
          continue;
        }
        if (s != FileStatus::Done) {
          note("：不是普通文件或无法读取，保留原名");
          continue;
        }
      }
    }
    if (name.empty()) {
      note("：没有可作名称的文字，保留原名");
      continue;
    }
    row.NewName = std::move(name);
  }
  JudgeQueue(queue, fs);
  return notes;
}

ContentPreview PreviewContent(const RenameQueue& queue, const std::vector<Pair>& pairs,
                              const DirectoryTest& isDirectory, FileSystem& fs) {
  ContentPreview p;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const QueueItem& row = queue[i];
    if (isDirectory(i)) continue;
    const auto file = NativePathOf(row);
    // The run's own pass, reading only and in the run's bounded memory, so
    // the preview decides the encoding and counts exactly as the run will.
    std::size_t replacements = 0;
    const FileStatus status =
        file ? fs.ReadThrough(*file,
                              [&](RewriteIo& io) {
                                return ReplaceInFile(io, pairs, nullptr, nullptr, kMaxLineBytes,
                                                     &replacements);
                              })
             : FileStatus::Missing;
    if (status == FileStatus::Done) {
      p.changes.push_back({i, replacements});
      continue;
    }
    // A file that cannot be read ends the preview, as it would end the run.
    if (status != FileStatus::Unchanged && status != FileStatus::NotText &&
        status != FileStatus::TooLarge) {
      p.error = texts::CannotRead(row.Path + "/" + row.OriginalName);
      return p;
    }
  }
  return p;
}

}  // namespace ulmaro
