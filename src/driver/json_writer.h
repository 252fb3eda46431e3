#pragma once
// JSON output of the run files: string and number forms and a small writer of
// nested objects and arrays.
#include <ostream>
#include <string>
#include <vector>

// s as a JSON string, quotes and control characters escaped.
std::string JsonString(const std::string& s);
// Enough digits to give back the value; a value that is not finite is null.
std::string JsonNumber(double v);

// A small writer of nested objects and arrays with two-space indentation.
class CJsonWriter {
 public:
  explicit CJsonWriter(std::ostream& os) : m_os(os) {}
  void Open(const std::string& key, char bracket) {
    Key(key);
    m_os << bracket;
    m_first.push_back(true);
  }
  void Close(char bracket) {
    m_first.pop_back();
    m_os << '\n' << std::string(2 * m_first.size(), ' ') << bracket;
  }
  void Str(const std::string& key, const std::string& v) {
    Key(key);
    m_os << JsonString(v);
  }
  void Num(const std::string& key, double v) {
    Key(key);
    m_os << JsonNumber(v);
  }
  void Int(const std::string& key, long v) {
    Key(key);
    m_os << v;
  }
  // {"mean": ..., "sigma": ...} of anything with members mean and sigma.
  template <class T>
  void Pair(const std::string& key, const T& v) {
    Open(key, '{');
    Num("mean", v.mean);
    Num("sigma", v.sigma);
    Close('}');
  }

 private:
  // Separator, indentation and the key (none inside an array or at the top).
  void Key(const std::string& key) {
    if (!m_first.empty()) {
      m_os << (m_first.back() ? "\n" : ",\n") << std::string(2 * m_first.size(), ' ');
      m_first.back() = false;
    }
    if (!key.empty()) m_os << JsonString(key) << ": ";
  }
  std::ostream& m_os;
  std::vector<bool> m_first;
};
