// The floor of a command-line rename: for each NAME, the first FIND in
// its stem replaced by WITH, renamed in place without replacing; nothing
// else (no checks, no report). bench/run times it against ulmaro-rename.
//   rename-loop FIND WITH -- NAME...
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[3], "--") != 0) return 2;
  const char* find = argv[1];
  const char* with = argv[2];
  const size_t findLen = strlen(find), withLen = strlen(with);
  int failed = 0;
  char to[8192];
  for (int i = 4; i < argc; ++i) {
    const char* name = argv[i];
    const size_t len = strlen(name);
    const char* dot = strrchr(name, '.');
    const char* stemEnd = dot ? dot : name + len;
    const char* at = strstr(name, find);
    if (!at || at + findLen > stemEnd || len - findLen + withLen >= sizeof to) continue;
    const size_t head = (size_t)(at - name);
    memcpy(to, name, head);
    memcpy(to + head, with, withLen);
    memcpy(to + head + withLen, at + findLen, len - head - findLen + 1);
    failed += renameat2(AT_FDCWD, name, AT_FDCWD, to, RENAME_NOREPLACE) != 0;
  }
  return failed ? 1 : 0;
}
