/*
 * Streams JSON straight to the output, holding no document in memory. The stack m_first has one
 * flag per open container, true until its first item; its depth sets the indentation. Every value
 * goes through Key, which places the comma, so callers must pair each Open with a Close.
 */
#include "common/jsonwriter.h"

#include <cmath>
#include <cstdio>
#include <ostream>

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up do not compare below 0x20 and pass through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

void CJsonWriter::Open(const std::string& key, char bracket) {
  Key(key);
  m_os << bracket;
  m_first.push_back(true);
}

void CJsonWriter::Close(char bracket) {
  // Popped before indenting, so that the bracket lines up with the line that opened it.
  m_first.pop_back();
  m_os << '\n' << std::string(2 * m_first.size(), ' ') << bracket;
}

void CJsonWriter::Str(const std::string& key, const std::string& v) {
  Key(key);
  m_os << JsonString(v);
}

void CJsonWriter::Num(const std::string& key, double v) {
  Key(key);
  m_os << JsonNumber(v);
}

void CJsonWriter::Int(const std::string& key, long v) {
  Key(key);
  m_os << v;
}

void CJsonWriter::Bool(const std::string& key, bool v) {
  Key(key);
  m_os << (v ? "true" : "false");
}

void CJsonWriter::MeanSigma(const std::string& key, double mean, double sigma) {
  Open(key, '{');
  Num("mean", mean);
  Num("sigma", sigma);
  Close('}');
}

void CJsonWriter::Key(const std::string& key) {
  // At the top level the stack is empty, so no separator is written.
  if (!m_first.empty()) {
    m_os << (m_first.back() ? "\n" : ",\n") << std::string(2 * m_first.size(), ' ');
    m_first.back() = false;
  }
  if (!key.empty()) m_os << JsonString(key) << ": ";
}
