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
#include <atomic>
#include <cstdint>
#include <exception>
#include <fstream>
#include <map>
#include <unordered_set>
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

// The whole file, held in one buffer, cut into tokens (views into the buffer)
// with their line numbers as they are asked for.
class TokenStream {
 public:
  TokenStream(std::istream& in, const std::string& path) : m_path(path) {
    std::ostringstream all;
    all << in.rdbuf();
    m_text = all.str();
  }

  // The next token into tok; false at the end of the text.
  bool Next(Token& tok) {
    const size_t n = m_text.size();
    while (m_iPos < n && IsSpace(m_text[m_iPos])) {
      if (m_text[m_iPos] == '\n') ++m_iLine;
      ++m_iPos;
    }
    if (m_iPos >= n) return false;
    const size_t start = m_iPos;
    while (m_iPos < n && !IsSpace(m_text[m_iPos])) ++m_iPos;
    tok = {std::string_view(m_text).substr(start, m_iPos - start), m_iLine};
    return true;
  }

  // The next token, or an error naming what was expected.
  Token Expect(const std::string& what, int line) {
    Token tok;
    if (!Next(tok)) ThrowAt(m_path, line ? line : m_iLine, "expected " + what + ", found end of file");
    return tok;
  }

  // A decimal 64-bit integer with an optional sign, the whole token.
  int64_t ExpectInt(const std::string& what, int line) {
    const Token tok = Expect(what, line);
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
  size_t m_iPos = 0;
  int m_iLine = 1;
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

// Reads the file into parsed, up to its first fault (kept in parsed.m_Error
// with where it falls among the checks that need the circuit).
void ParseInto(CTreeFile& parsed, const std::atomic<bool>* cancel) {
  const std::string& path = parsed.m_Path;
  std::ifstream in(path);
  if (!in) return;
  parsed.m_bOpened = true;
  TokenStream toks(in, path);
  in.close();

  CTreeFile::Fault at;  // where a fault thrown now falls
  OpenTree open;
  CTreeFile::Parsed* cur = nullptr;
  try {
    Token tok;
    while (toks.Next(tok)) {
      if (tok.text == "TREE") {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        at = {parsed.m_vTrees.size(), true, 0};
        CloseTree(open, path);
        const Token name = toks.Expect("a net name after TREE", tok.line);
        parsed.m_vTrees.emplace_back();
        cur = &parsed.m_vTrees.back();
        cur->tree = std::make_unique<CTree>(nullptr, nullptr);
        cur->netName = std::string(name.text);
        cur->nameLine = name.line;
        open = OpenTree();
        open.tree = cur->tree.get();
        open.netName = cur->netName;
        open.line = name.line;
      } else if (tok.text == "Pin") {
        at = {cur ? parsed.m_vTrees.size() - 1 : 0, !cur, cur ? cur->pins.size() : 0};
        if (!open.tree) ThrowAt(path, tok.line, "Pin record before any TREE record");
        const int64_t id = toks.ExpectInt("an integer node id", tok.line);
        const Token kind = toks.Expect("a node kind", tok.line);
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
        if (kind.text == "source")
          type = CTreeNode::source;
        else if (kind.text == "sink")
          type = CTreeNode::sink;
        // Coordinates: integer -> float, times 0.0001 in double, stored as float.
        const float fx = static_cast<float>(static_cast<double>(static_cast<float>(x)) * 0.0001);
        const float fy = static_cast<float>(static_cast<double>(static_cast<float>(y)) * 0.0001);
        if (parentId != 0 && !open.parentRefs.count(parentId)) open.parentRefs[parentId] = tok.line;
        CTreeNode* node = open.tree->AddNode(id, fx, fy, type, parentId, nullptr);
        if (type != CTreeNode::internal) cur->pins.push_back({node, tok.line, type == CTreeNode::sink});
      }
      // ENDTREE and any other token: skipped.
    }
    at = {parsed.m_vTrees.size(), true, 0};
    CloseTree(open, path);
  } catch (const CError&) {
    parsed.m_Error = std::current_exception();
    parsed.m_ErrorAt = at;
  }
}

}  // namespace

std::unique_ptr<CTreeFile> CTreeList::ParseTreeFile(const std::string& path, const std::atomic<bool>* cancel) {
  auto parsed = std::make_unique<CTreeFile>();
  parsed->m_Path = path;
  ParseInto(*parsed, cancel);
  return parsed;
}

void CTreeList::ReadTrees(const std::string& path) { ReadTrees(path, ParseTreeFile(path)); }

void CTreeList::ReadTrees(const std::string& path, std::unique_ptr<CTreeFile> parsed) {
  ReleaseLeft();
  if (!parsed->m_bOpened) throw CError(" Could not open tree file: " + path, 1, ErrStream::Out, path);
  m_TreeFile = path;
  ++m_iChanges;

  // The file's own fault, once every check of the circuit before it has passed.
  auto faultAt = [&parsed](size_t tree, bool beforeName, size_t pins) {
    const CTreeFile::Fault& f = parsed->m_ErrorAt;
    if (parsed->m_Error && f.tree == tree && f.beforeName == beforeName && (beforeName || f.pins == pins))
      std::rethrow_exception(parsed->m_Error);
  };
  std::unordered_set<const CNet*> seen;
  seen.reserve(parsed->m_vTrees.size());
  for (size_t k = 0;; ++k) {
    faultAt(k, true, 0);
    if (k == parsed->m_vTrees.size()) break;
    CTreeFile::Parsed& p = parsed->m_vTrees[k];
    CNet* net = m_pCkt->FindNet(p.netName);
    if (!net) ThrowAt(path, p.nameLine, "TREE names " + Quote(p.netName) + ", which is not a net of the circuit");
    if (!seen.insert(net).second) ThrowAt(path, p.nameLine, "a second TREE for net " + Quote(p.netName));
    CTree* tree = p.tree.get();
    tree->m_pNet = net;
    tree->m_pCorrModel = m_pCorrModel;
    m_lTrees.push_back(std::move(p.tree));
    net->m_pTree = tree;
    // Sinks are the net's connections in list order, the driver skipped.
    auto& conns = net->GetNetConnList();
    CPort* drv = net->GetNetDrv();
    auto cursor = conns.begin();
    const auto connEnd = conns.end();
    for (size_t j = 0; j < p.pins.size(); ++j) {
      faultAt(k, false, j);
      const CTreeFile::PinNode& pn = p.pins[j];
      CPort* pin = drv;
      if (pn.sink) {
        if (cursor != connEnd && (*cursor)->m_ConnPort == drv) ++cursor;
        if (cursor == connEnd)
          ThrowAt(path, pn.line, "more \"sink\" records than net " + Quote(p.netName) + " has receiving pins");
        pin = (*cursor)->m_ConnPort;
        ++cursor;
      }
      pn.node->m_pConnPort = pin;
      if (pin) pin->m_pTreeNode = pn.node;
    }
    faultAt(k, false, p.pins.size());
  }
}
