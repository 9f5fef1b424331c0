#pragma once
// Which options of the content page are enabled, given what is ticked.

#include <optional>

namespace ulmaro {

struct ContentOptions {
  bool insert = false;       // 插入 ticked
  bool extract = false;      // 提取改名 ticked
  bool startChar = false;    // 起始字符 ticked
  bool endChar = false;      // 终止字符 ticked
  bool trim = false;         // 删除行首末空格 ticked
  bool blankLines = false;   // 删除全部空行 ticked
  bool blankLinesEnabled = true;
};

// nullopt: the control keeps its enabled state.
struct ContentEnabling {
  bool tickDelete = false;             // tick 删除
  std::optional<bool> endLine;         // 终止行数 and its spin edit
  std::optional<bool> insertText;      // the text to insert
  std::optional<bool> startCharacter;  // 起始字符 and its spin edit
  std::optional<bool> endCharacter;    // 终止字符 and its spin edit
  std::optional<bool> trim;
  std::optional<bool> blankLines;
};

ContentEnabling DecideContentEnabling(const ContentOptions& o);

}  // namespace ulmaro
