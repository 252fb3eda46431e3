#pragma once
// The one error type of the program. Readers, models and analysis steps throw a
// CError; only the driver (main) catches it, prints the message on the stream
// it names and ends the process with its status. Nothing below the driver exits.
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

// Throws a CError located in an input file.
[[noreturn]] inline void ThrowAt(const std::string& file, int line, const std::string& what,
                                 int status = 1, ErrStream stream = ErrStream::Out) {
  throw CError(FormatLoc(file, line, what), status, stream, file, line);
}
