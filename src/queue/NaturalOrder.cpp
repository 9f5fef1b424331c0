/*
 * Wraps an ICU collator for Chinese with numeric ordering and turns texts into sort keys. A
 * GB18030 text goes to UTF-8, UTF-8 goes to UTF-16 in a reused buffer, and ICU writes the key into
 * a buffer that grows until it fits. Each call reuses the buffers in State.
 */
#include "queue/NaturalOrder.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <vector>

#include "text/Codec.h"

namespace ulmaro {

struct NaturalCollator::State {
  UCollator* collator = nullptr;
  std::vector<UChar> utf16;
  std::string utf8;  // a GB18030 text on its way
};

NaturalCollator::NaturalCollator() : state_(std::make_unique<State>()) {
  UErrorCode status = U_ZERO_ERROR;
  state_->collator = ucol_open("zh", &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU collation: ") + u_errorName(status));
  ucol_setAttribute(state_->collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  // The destructor does not run when the constructor throws, so the opened collator is closed
  // here.
  if (U_FAILURE(status)) {
    ucol_close(state_->collator);
    throw std::runtime_error(std::string("ICU collation: ") + u_errorName(status));
  }
  state_->utf16.resize(256);
}

NaturalCollator::~NaturalCollator() { ucol_close(state_->collator); }

void NaturalCollator::KeyOfUtf8(std::string_view utf8, std::string& key) {
  key.clear();
  // ICU counts in int32_t; no name comes near, but a text could.
  if (utf8.size() > 0x3FFFFFFF) utf8 = utf8.substr(0, 0x3FFFFFFF);
  std::vector<UChar>& buf = state_->utf16;
  if (buf.size() < utf8.size() + 1) buf.resize(utf8.size() + 1);  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(buf.data(), static_cast<int32_t>(buf.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // A failed conversion sorts as the empty text.
  if (U_FAILURE(status)) length = 0;
  key.resize(key.capacity() < 32 ? 32 : key.capacity());
  for (;;) {
    const int32_t need = ucol_getSortKey(state_->collator, buf.data(), length,
                                         reinterpret_cast<uint8_t*>(key.data()),
                                         static_cast<int32_t>(key.size()));
    if (need <= 0) {  // only on an internal failure
      key.clear();
      return;
    }
    // ICU returns the key length including its closing zero; when that exceeds the buffer, the
    // buffer grows and the call repeats. For example, a need of 40 against 32 bytes leads to a
    // second call that fits and yields a 39-byte key.
    if (static_cast<std::size_t>(need) <= key.size()) {
      key.resize(static_cast<std::size_t>(need) - 1);  // without the closing zero
      return;
    }
    key.resize(static_cast<std::size_t>(need));
  }
}

void NaturalCollator::KeyOfGb(std::string_view gb, std::string& key) {
  if (auto utf8 = GbToUtf8(gb)) {
    state_->utf8 = std::move(*utf8);
  } else {
    state_->utf8 = GbToUtf8Lossy(gb);
  }
  KeyOfUtf8(state_->utf8, key);
}

}  // namespace ulmaro
