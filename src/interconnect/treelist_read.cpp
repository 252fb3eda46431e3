// Reader of the routing-tree file.
//
// The file is a stream of white-space separated tokens; line ends carry no
// meaning except for the line numbers in messages. Records:
//   TREE <net>                              starts the tree of a net
//   Pin <id> <kind> <x> <y> <parent id>     one node; kind "source", "sink",
//                                           anything else is a Steiner/bend point
//   ENDTREE                                 no effect
// Ids, coordinates and parent ids are decimal 64-bit integers; coordinates
// are in units of 0.0001 placement units. Any other token is skipped.
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "interconnect/treelist.h"

namespace {

// White space of the "C" locale (the program never sets another).
inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Token {
  std::string_view text;
  int line;
};

// The whole file is held in one buffer and cut into tokens (views into the
// buffer) with their line numbers.
class TokenStream {
 public:
  TokenStream(std::istream& in, const std::string& path) : m_path(path) {
    std::ostringstream all;
    all << in.rdbuf();
    m_text = all.str();
    int line = 1;
    size_t i = 0;
    const size_t n = m_text.size();
    while (i < n) {
      const char c = m_text[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (IsSpace(c)) {
        ++i;
      } else {
        const size_t start = i;
        while (i < n && !IsSpace(m_text[i])) ++i;
        m_tokens.push_back({std::string_view(m_text).substr(start, i - start), line});
      }
    }
    m_iLastLine = line;
  }

  bool AtEnd() const { return m_iPos >= m_tokens.size(); }
  const Token& Next() { return m_tokens[m_iPos++]; }

  // The next token, or an error naming what was expected.
  const Token& Expect(const std::string& what, int line) {
    if (AtEnd()) ThrowAt(m_path, line ? line : m_iLastLine, "expected " + what + ", found end of file");
    return Next();
  }

  // A decimal 64-bit integer with an optional sign, the whole token.
  int64_t ExpectInt(const std::string& what, int line) {
    const Token& tok = Expect(what, line);
    const std::string_view t = tok.text;
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool ok = i < t.size();
    uint64_t v = 0;
    for (; ok && i < t.size(); ++i) {
      const char c = t[i];
      if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) ok = false;
      else v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    const bool neg = t[0] == '-';
    if (ok && v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) ok = false;
    if (!ok) ThrowAt(m_path, tok.line, "expected " + what + ", found " + Excerpt(std::string(t)));
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  }

 private:
  std::string m_path;
  std::string m_text;
  std::vector<Token> m_tokens;
  size_t m_iPos = 0;
  int m_iLastLine = 0;
};

// Bookkeeping of the tree being read, for the checks made when it ends.
struct OpenTree {
  CTree* tree = nullptr;
  std::string netName;
  int line = 0;
  std::map<int64_t, int> parentRefs;  // parent id -> line of the first Pin naming it
};

std::string Quote(const std::string& s) { return Excerpt(s); }

// Every parent named must have been defined, the tree must have a root, and
// every node must hang below the root (no cycles, no detached parts).
void CloseTree(const OpenTree& open, const std::string& path) {
  if (!open.tree) return;
  CTree* tree = open.tree;
  for (const auto& ref : open.parentRefs) {
    const CTreeNode* parent = tree->GetNode(ref.first);
    if (parent && parent->m_Type == CTreeNode::unknow)
      ThrowAt(path, ref.second,
              "parent id " + std::to_string(ref.first) + " is never defined in the tree of net " +
                  Quote(open.netName));
  }
  if (tree->m_NodeMap.empty()) return;  // a tree without nodes is never timed
  if (!tree->m_pSrcNode)
    ThrowAt(path, open.line, "the tree of net " + Quote(open.netName) +
                                 " has no root (no Pin record with parent id 0)");
  size_t reached = 0;
  std::vector<const CTreeNode*> stack{tree->m_pSrcNode};
  while (!stack.empty() && reached <= tree->m_NodeMap.size()) {
    const CTreeNode* node = stack.back();
    stack.pop_back();
    ++reached;
    for (const auto& child : node->m_lChild) stack.push_back(child.second.m_pToNode);
  }
  if (reached != tree->m_NodeMap.size())
    ThrowAt(path, open.line, "the tree of net " + Quote(open.netName) +
                                 " has nodes that are not connected to its root");
}

}  // namespace

void CTreeList::ReadTrees(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CError(" Could not open tree file: " + path, 1, ErrStream::Out, path);
  m_TreeFile = path;
  ++m_iChanges;
  TokenStream toks(in, path);
  in.close();

  OpenTree open;
  std::set<const CNet*> seen;
  CNet* net = nullptr;
  CPort* drv = nullptr;
  using ConnIter = decltype(std::declval<CNet&>().GetNetConnList().begin());
  ConnIter cursor{};
  ConnIter connEnd{};

  while (!toks.AtEnd()) {
    const Token& tok = toks.Next();
    if (tok.text == "TREE") {
      CloseTree(open, path);
      const Token& name = toks.Expect("a net name after TREE", tok.line);
      const std::string netName(name.text);
      net = m_pCkt->FindNet(netName);
      if (!net)
        ThrowAt(path, name.line, "TREE names " + Quote(netName) + ", which is not a net of the circuit");
      if (!seen.insert(net).second)
        ThrowAt(path, name.line, "a second TREE for net " + Quote(netName));
      m_lTrees.push_back(std::make_unique<CTree>(net, m_pCorrModel));
      open = OpenTree();
      open.tree = m_lTrees.back().get();
      open.netName = netName;
      open.line = name.line;
      net->m_pTree = open.tree;
      auto& conns = net->GetNetConnList();
      drv = net->GetNetDrv();
      cursor = conns.begin();
      connEnd = conns.end();
    } else if (tok.text == "Pin") {
      if (!open.tree) ThrowAt(path, tok.line, "Pin record before any TREE record");
      const int64_t id = toks.ExpectInt("an integer node id", tok.line);
      const Token& kind = toks.Expect("a node kind", tok.line);
      const int64_t x = toks.ExpectInt("an integer x coordinate", tok.line);
      const int64_t y = toks.ExpectInt("an integer y coordinate", tok.line);
      const int64_t parentId = toks.ExpectInt("an integer parent id", tok.line);
      if (id == 0) ThrowAt(path, tok.line, "node id 0 is reserved for the root's parent");
      const CTreeNode* old = open.tree->GetNode(id);
      if (old && old->m_Type != CTreeNode::unknow)
        ThrowAt(path, tok.line, "duplicate node id " + std::to_string(id) + " in the tree of net " +
                                    Quote(open.netName));
      if (parentId == 0 && open.tree->m_pSrcNode)
        ThrowAt(path, tok.line, "a second root (parent id 0) in the tree of net " + Quote(open.netName));
      if (parentId == id)
        ThrowAt(path, tok.line, "node " + std::to_string(id) + " names itself as its parent");

      CTreeNode::NodeType type = CTreeNode::internal;
      CPort* pin = nullptr;
      if (kind.text == "source") {
        type = CTreeNode::source;
        pin = drv;
      } else if (kind.text == "sink") {
        type = CTreeNode::sink;
        if (cursor != connEnd && (*cursor)->m_ConnPort == drv) ++cursor;
        if (cursor == connEnd)
          ThrowAt(path, tok.line, "more \"sink\" records than net " + Quote(open.netName) +
                                      " has receiving pins");
        pin = (*cursor)->m_ConnPort;
        ++cursor;
      }
      // Coordinates: integer -> float, times 0.0001 in double, stored as float.
      const float fx = static_cast<float>(static_cast<double>(static_cast<float>(x)) * 0.0001);
      const float fy = static_cast<float>(static_cast<double>(static_cast<float>(y)) * 0.0001);
      if (parentId != 0 && !open.parentRefs.count(parentId)) open.parentRefs[parentId] = tok.line;
      open.tree->AddNode(id, fx, fy, type, parentId, pin);
    }
    // ENDTREE and any other token: skipped.
  }
  CloseTree(open, path);
}
