/*
 * Turns a stream's bad() state into a CError naming the path, looking for a directory only after
 * the read failed.
 */
#include "common/text_file.h"

#include <filesystem>
#include <system_error>

namespace {

[[noreturn]] void ThrowUnreadable(const std::string& path, const std::string& what, ErrStream stream) {
  throw CError(FormatLoc(path, 0, UnreadableWhat(path, what)), 1, stream, path);
}

}  // namespace

std::string UnreadableWhat(const std::string& path, const std::string& what) {
  // With ec, is_directory reports failure as false instead of throwing, giving the read-error
  // text.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "is a directory; expected a file with " + what;
  return "could not be read to its end (a read error); expected a file with " + what;
}

std::string ReadWholeFile(std::istream& in, const std::string& path, const std::string& what, ErrStream stream) {
  std::string text;
  // A 70000-byte file takes two reads: 65536 bytes, then a failed one whose gcount() is still
  // 4464.
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) ThrowUnreadable(path, what, stream);
  return text;
}

void CheckReadThrough(const std::istream& in, const std::string& path, const std::string& what, ErrStream stream) {
  // Not fail(): reaching the end normally sets that too.
  if (in.bad()) ThrowUnreadable(path, what, stream);
}
