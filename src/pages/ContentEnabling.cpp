/*
 * Decides which content-page controls are enabled from what is ticked; the first matching case
 * wins, so 插入 outranks 提取改名, which outranks the character bounds.
 */
#include "pages/ContentEnabling.h"

namespace ulmaro {

ContentEnabling DecideContentEnabling(const ContentOptions& o) {
  using E = ContentEnabling;
  const auto no = std::nullopt;
  if (o.insert) return E{false, false, true, no, false, false, false};
  if (o.extract) return E{false, false, false, no, true, false, false};
  if (o.startChar || o.endChar) return E{false, true, false, true, true, false, false};
  if (o.trim) return E{true, true, false, false, false, no, false};
  if (o.blankLines && o.blankLinesEnabled) return E{true, true, false, false, false, false, no};
  // A 删除全部空行 ticked while disabled also enables 删除行首末空格 and itself.
  if (o.blankLines) return E{true, true, false, false, false, true, true};
  return E{false, true, false, true, true, true, true};
}

}  // namespace ulmaro
