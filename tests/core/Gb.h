#pragma once
#include "text/Texts.h"

// A GB18030 byte string from a UTF-8 literal, for readable test tables.
inline ulmaro::Bytes G(const char* utf8) { return ulmaro::GbText(utf8); }
