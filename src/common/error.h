#pragma once
// The one error type of the program. Readers, models and analysis steps throw a
// CError; only the driver (main) catches it, prints the message on the stream
// it names and ends the process with its status. Nothing below the driver exits.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

enum class ErrStream { Out, Err };

class CError : public std::runtime_error {
 public:
  // message: the complete text the user sees (without the line end).
  // status: process exit status (1 for bad or missing input, 2 for command-line errors).
  explicit CError(const std::string& message, int status = 1, ErrStream stream = ErrStream::Out,
                  std::string file = std::string(), int line = 0)
      : std::runtime_error(message), m_file(std::move(file)), m_iLine(line), m_iStatus(status),
        m_stream(stream) {}

  const std::string& File() const { return m_file; }
  int Line() const { return m_iLine; }
  int Status() const { return m_iStatus; }
  ErrStream Stream() const { return m_stream; }

 private:
  std::string m_file;
  int m_iLine;
  int m_iStatus;
  ErrStream m_stream;
};

// "file:line: what" (or "file: what" when there is no line), the form of every
// message about a place in an input file.
inline std::string FormatLoc(const std::string& file, int line, const std::string& what) {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + what;
  return file + ": " + what;
}

// Input text as a message shows it: in double quotes, every byte outside
// printable ASCII written as \xNN, and text longer than max bytes cut to its
// first max bytes followed by "..." and the full length, so that binary junk
// and megabyte-long lines give a short, readable line.
inline std::string Excerpt(const std::string& text, size_t max = 80) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  const size_t n = text.size() < max ? text.size() : max;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += "\"";
  if (text.size() > max) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// The decimal integer at the start of text as atoi reads it (leading white
// space, an optional sign, the longest run of digits; 0 when there is none),
// except that a value outside int range gives fallback instead of the
// undefined result of atoi.
inline int LeadingInt(const char* text, int fallback) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

// Throws a CError located in an input file.
[[noreturn]] inline void ThrowAt(const std::string& file, int line, const std::string& what,
                                 int status = 1, ErrStream stream = ErrStream::Out) {
  throw CError(FormatLoc(file, line, what), status, stream, file, line);
}
