#pragma once
// Program texts that the core writes into rows and the status line, held as
// GB18030 like every text inside. The source files are UTF-8.

#include "text/Bytes.h"

namespace ulmaro {

// Converts a UTF-8 literal of the program; a literal that does not convert
// is a programming error.
Bytes GbText(const char* utf8);

namespace texts {
const Bytes& Success();      // 成功
const Bytes& Failure();      // 失败
const Bytes& Processing();   // 正在处理中...
const Bytes& AllDone();      // 全部完成！
Bytes CannotRead(const Bytes& file);   // 无法读取文件 "file"
Bytes CannotWrite(const Bytes& file);  // 无法写入文件 "file"
}  // namespace texts

}  // namespace ulmaro
