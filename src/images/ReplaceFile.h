#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace strizh::images {

// Puts `contents` into the file at `path` so that the file is never seen half written: the text
// goes into a new temporary file beside it, is flushed to the disk, and is then renamed over the
// target. On any failure the temporary file is removed and the old file, if any, is untouched.
// A replaced file keeps its permissions; a symbolic link is written through to the file it names.
//
// A writable file in a folder where no temporary file may be created is written in place
// instead: its space is reserved first, so that a full disk leaves the old text whole, then the
// text is written in full, the file cut to its length and flushed to the disk.
[[nodiscard]] std::error_code ReplaceFileContents(const std::string& path, std::string_view contents);

// The error of a target that exists but is no regular file (a folder, a device, a pipe).
[[nodiscard]] std::error_code NotRegularFileError();

} // namespace strizh::images
