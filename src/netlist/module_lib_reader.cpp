/*
 * Turns a cell library text into cells, sizes and pins of the library held by the base class. The
 * whole file is first cut into tokens, then one forward pass with a single index walks them block
 * by block, so line breaks matter only for error messages. Cells enter the library as their blocks
 * are met: when a later block throws, the earlier ones are already there.
 */
#include "netlist/module_lib_reader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text_file.h"

namespace {

struct Token {
  std::string text;
  int line;
};

// Splits the whole file into white-space separated tokens, each with its line.
std::vector<Token> Tokenize(std::istream& in) {
  std::vector<Token> tokens;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      // After trailing blanks start equals i at the line end, and no empty token is stored.
      if (i > start) tokens.push_back({line.substr(start, i - start), lineNo});
    }
  }
  return tokens;
}

// A whole token that is a decimal floating-point number.
bool ParseFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  // strtof sets errno on a range error but never clears it, so an old value would refuse a good
  // number. The end check refuses a partly numeric token such as "1.5um".
  errno = 0;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
}

// Size number from the cell name as written: the integer after the first
// upper-case 'X', or 1 when there is none or it is the first or second character.
int SizeFromName(const std::string& name) {
  // NANDX4 has its X at index 4 and gives 4; XOR2X4 has its first X at index 0 and gives 1, as the
  // later X is not looked at.
  size_t pos = name.find('X');
  if (pos == std::string::npos || pos < 2) return 1;
  return LeadingInt(name.c_str() + pos + 1, 0);  // out of int range: 0, like text without a number
}

}  // namespace

bool CReadLib_1::ReadLib(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("can't open file " + filename, 1, ErrStream::Out, filename);
  const std::vector<Token> tokens = Tokenize(in);
  // The getline loop stops on a read error just as at end of file, so this check comes before the
  // tokens are used.
  CheckReadThrough(in, filename, "a cell library");
  in.close();

  size_t i = 0;
  // Takes the next token and moves past it. When none is left there is no current line to report,
  // so the error points to the block's MODULE line. The returned references stay valid because
  // tokens is const and never reallocates.
  auto need = [&](int blockLine, const std::string& cell, const std::string& what) -> const Token& {
    if (i >= tokens.size())
      ThrowAt(filename, blockLine,
              cell.empty() ? "cell block has no ENDMODULE (expected " + what + ")"
                           : "cell " + cell + " has no ENDMODULE (expected " + what + ")");
    return tokens[i++];
  };
  while (i < tokens.size()) {
    if (tokens[i].text != "MODULE") {
      ++i;  // text between blocks is skipped
      continue;
    }
    const int blockLine = tokens[i].line;
    ++i;
    const Token& name = need(blockLine, "", "a cell name");
    const Token& width = need(blockLine, name.text, "a cell width");
    const Token& height = need(blockLine, name.text, "a cell height");
    float w = 0.0f, h = 0.0f;
    if (!ParseFloat(width.text, w))
      ThrowAt(filename, width.line, "expected the width of cell " + name.text + ", found " + Excerpt(width.text));
    if (!ParseFloat(height.text, h))
      ThrowAt(filename, height.line,
              "expected the height of cell " + name.text + ", found " + Excerpt(height.text));
    // Reached only once both numbers have parsed, so a bad width or height adds no cell.
    AddCell(name.text);
    CCell* cell = FindCell(name.text);
    UdtSize(cell, SizeFromName(name.text), w, h);
    for (;;) {
      const Token& pin = need(blockLine, name.text, "a pin name or ENDMODULE");
      if (pin.text == "ENDMODULE") break;
      if (pin.text == "MODULE")
        ThrowAt(filename, blockLine, "cell " + name.text + " has no ENDMODULE before the next MODULE");
      // A pin without a direction takes whatever follows, so "A ENDMODULE" is refused at the line
      // of ENDMODULE.
      const Token& dir = need(blockLine, name.text, "the direction of pin " + pin.text);
      const std::string word = LowerAscii(dir.text);  // any letter case
      if (word != "input" && word != "output")
        ThrowAt(filename, dir.line,
                "expected the direction of pin " + pin.text + " of cell " + name.text + ", input or output, found " +
                    Excerpt(dir.text));
      AddCellPort(cell, pin.text, word == "input" ? PinDir::Input : PinDir::Output);
    }
  }
  return true;
}
