// Whole-file reads with a size cap, and atomic file replacement (temporary file, then rename).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::registry {

enum class ReadFileResult { kOk, kMissing, kTooLarge, kFailed };

// Reads the whole file into *contents. A path that does not exist (or is empty) is Missing; a
// file over maxBytes is TooLarge and is not read, so a hostile file cannot exhaust memory.
ReadFileResult ReadFileCapped(const std::string& path, std::size_t maxBytes, std::string* contents, std::string* error);

// Writes contents to a temporary file beside path, flushes it to disk and renames it over path,
// so that a reader sees either the old or the new file, never a partial one. Creates missing
// parent folders. Fails with E_FAIL and a sentence in *error.
[[nodiscard]] HRESULT WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error);

}  // namespace halvx::registry
