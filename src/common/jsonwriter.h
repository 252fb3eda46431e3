#pragma once
// A small writer of JSON: nested objects and arrays with two-space indentation,
// strings escaped, numbers with enough digits to give the value back.
#include <iosfwd>
#include <string>
#include <vector>

// A quoted JSON string with '"', '\\' and control characters escaped.
std::string JsonString(const std::string& s);
// %.10g; a value that is not finite is null.
std::string JsonNumber(double v);

class CJsonWriter {
 public:
  explicit CJsonWriter(std::ostream& os) : m_os(os) {}
  // An object ('{') or array ('[') under key (no key inside an array or at the top).
  void Open(const std::string& key, char bracket);
  void Close(char bracket);
  void Str(const std::string& key, const std::string& v);
  void Num(const std::string& key, double v);
  void Int(const std::string& key, long v);
  void Bool(const std::string& key, bool v);
  // {"mean": mean, "sigma": sigma}
  void MeanSigma(const std::string& key, double mean, double sigma);
  // The same from any value with members mean and sigma.
  template <class T>
  void Pair(const std::string& key, const T& v) {
    MeanSigma(key, v.mean, v.sigma);
  }

 private:
  // Separator, indentation and the key.
  void Key(const std::string& key);
  std::ostream& m_os;
  std::vector<bool> m_first;
};
