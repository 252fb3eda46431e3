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
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <fstream>
#include <map>
#include <unordered_set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "netlist/ckt.h"
#include "common/error.h"
#include "common/text_file.h"
#include "interconnect/treelist.h"
#include "common/threads.h"

namespace {

// White space of the "C" locale (the program never sets another).
inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Token {
  std::string_view text;
  int line;
};

// A range of the file's text cut into tokens (views into the text) with their
// line numbers as they are asked for.
class TokenStream {
 public:
  TokenStream(std::string_view text, size_t begin, int line, const std::string& path)
      : m_path(path), m_text(text), m_iPos(begin), m_iLine(line) {}

  // Skips white space; the position of the next token (the text's size at its end).
  size_t NextStart() {
    const size_t n = m_text.size();
    while (m_iPos < n && IsSpace(m_text[m_iPos])) {
      if (m_text[m_iPos] == '\n') ++m_iLine;
      ++m_iPos;
    }
    return m_iPos;
  }

  // The next token into tok; false at the end of the text.
  bool Next(Token& tok) {
    const size_t n = m_text.size();
    if (NextStart() >= n) return false;
    const size_t start = m_iPos;
    while (m_iPos < n && !IsSpace(m_text[m_iPos])) ++m_iPos;
    tok = {m_text.substr(start, m_iPos - start), m_iLine};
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
  const std::string& m_path;
  std::string_view m_text;
  size_t m_iPos;
  int m_iLine;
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

// What one range of the file gives: its trees in file order, its first fault
// (where it falls, with tree indices counted from the range's first tree),
// and where its parse stopped: at the first record that starts at or after
// the range's end (the text's size at its end).
struct RangeRead {
  std::vector<CTreeFile::Parsed> trees;
  std::exception_ptr error;
  CTreeFile::Fault at;
  size_t stop = 0;
  bool cancelled = false;
};

// Reads the records that start in [begin, end) of text, the first on line
// `line`, and the record running past end, as a read of the whole file would
// from begin: a range after the first starts at a TREE record.
void ParseRange(std::string_view text, size_t begin, size_t end, int line, const std::string& path,
                const std::atomic<bool>* cancel, RangeRead& out) {
  TokenStream toks(text, begin, line, path);
  std::vector<CTreeFile::Parsed>& trees = out.trees;
  CTreeFile::Fault at;  // where a fault thrown now falls
  OpenTree open;
  CTreeFile::Parsed* cur = nullptr;
  try {
    Token tok;
    for (;;) {
      out.stop = toks.NextStart();
      if (out.stop >= end || !toks.Next(tok)) break;
      if (tok.text == "TREE") {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
          out.cancelled = true;
          return;
        }
        at = {trees.size(), true, 0};
        CloseTree(open, path);
        const Token name = toks.Expect("a net name after TREE", tok.line);
        trees.emplace_back();
        cur = &trees.back();
        cur->tree = std::make_unique<CTree>(nullptr, nullptr);
        cur->netName = std::string(name.text);
        cur->nameLine = name.line;
        open = OpenTree();
        open.tree = cur->tree.get();
        open.netName = cur->netName;
        open.line = name.line;
      } else if (tok.text == "Pin") {
        at = {cur ? trees.size() - 1 : 0, !cur, cur ? cur->pins.size() : 0};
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
    // The range's last tree ends here, as at the next TREE record or the file's end.
    at = {trees.size(), true, 0};
    CloseTree(open, path);
  } catch (const CError&) {
    out.error = std::current_exception();
    out.at = at;
  }
}

// Calls f(i) for i in 0 .. n-1 on `threads` threads of its own (this one
// among them): a reader that runs beside the process's pool must not take it.
// The exception of the lowest failing index is rethrown.
template <class F>
void OnOwnThreads(int n, int threads, F f) {
  std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < n;) {
      try {
        f(i);
      } catch (...) {
        errors[static_cast<size_t>(i)] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads && t < n; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

// Reads the file into parsed, up to its first fault (kept in parsed.m_Error
// with where it falls among the checks that need the circuit). A large file
// is cut into ranges at TREE records that start a line, read side by side;
// when a range's reader runs past the start of the next (the TREE there was
// not a record of its own), the file is read again from its start on one
// thread. Either way the trees, the fault and where it falls are a read from
// the start's.
void ParseInto(CTreeFile& parsed, const std::atomic<bool>* cancel, const CTreeList::ParseOptions& options) {
  const std::string& path = parsed.m_Path;
  std::ifstream in(path);
  if (!in) return;
  parsed.m_bOpened = true;
  std::string text;
  try {
    text = ReadWholeFile(in, path, "routing trees");
  } catch (const CError&) {
    // The file's own fault, before its first tree.
    parsed.m_Error = std::current_exception();
    parsed.m_ErrorAt = CTreeFile::Fault{};
    return;
  }
  in.close();

  const size_t pieceBytes = std::max<size_t>(1, options.pieceBytes);
  std::vector<size_t> starts{0};
  if (options.threads > 1) {
    for (size_t want = pieceBytes; want < text.size(); want = starts.back() + pieceBytes) {
      size_t at = text.find("\nTREE", want - 1);
      while (at != std::string::npos && at + 5 < text.size() && !IsSpace(text[at + 5]))
        at = text.find("\nTREE", at + 1);
      if (at == std::string::npos || at + 5 >= text.size()) break;
      starts.push_back(at + 1);
    }
  }
  const int n = static_cast<int>(starts.size());
  std::vector<RangeRead> ranges(static_cast<size_t>(n));
  auto endOf = [&](int k) { return k + 1 < n ? starts[static_cast<size_t>(k) + 1] : text.size(); };
  if (n > 1) {
    // Lines before each range, counted side by side.
    std::vector<int> lines(static_cast<size_t>(n) + 1, 1);
    auto run = [&](auto f) {
      if (options.ownThreads)
        OnOwnThreads(n, options.threads, f);
      else
        ParallelFor(n, options.threads, [&](int k, int) { f(k); });
    };
    run([&](int k) {
      lines[static_cast<size_t>(k) + 1] = static_cast<int>(
          std::count(text.begin() + static_cast<std::ptrdiff_t>(starts[static_cast<size_t>(k)]),
                     text.begin() + static_cast<std::ptrdiff_t>(endOf(k)), '\n'));
    });
    for (int k = 0; k < n; ++k) lines[static_cast<size_t>(k) + 1] += lines[static_cast<size_t>(k)];
    run([&](int k) {
      ParseRange(text, starts[static_cast<size_t>(k)], endOf(k), lines[static_cast<size_t>(k)], path, cancel,
                 ranges[static_cast<size_t>(k)]);
    });
    // Every range after a fault or a stop is left out; a range whose
    // predecessor ran past its start sends the file to one read.
    for (int k = 0; k + 1 < n; ++k) {
      const RangeRead& r = ranges[static_cast<size_t>(k)];
      if (r.error || r.cancelled) break;
      if (r.stop != starts[static_cast<size_t>(k) + 1]) {
        ranges.clear();
        ranges.emplace_back();
        ParseRange(text, 0, text.size(), 1, path, cancel, ranges[0]);
        break;
      }
    }
  } else {
    ParseRange(text, 0, text.size(), 1, path, cancel, ranges[0]);
  }
  size_t total = 0;
  for (const RangeRead& r : ranges) total += r.trees.size();
  parsed.m_vTrees.reserve(total);
  for (RangeRead& r : ranges) {
    const size_t offset = parsed.m_vTrees.size();
    for (CTreeFile::Parsed& t : r.trees) parsed.m_vTrees.push_back(std::move(t));
    if (r.cancelled) return;
    if (r.error) {
      parsed.m_Error = r.error;
      parsed.m_ErrorAt = r.at;
      parsed.m_ErrorAt.tree += offset;
      return;
    }
  }
}

}  // namespace

std::unique_ptr<CTreeFile> CTreeList::ParseTreeFile(const std::string& path, const std::atomic<bool>* cancel) {
  return ParseTreeFile(path, cancel, ParseOptions{});
}

std::unique_ptr<CTreeFile> CTreeList::ParseTreeFile(const std::string& path, const std::atomic<bool>* cancel,
                                                    const ParseOptions& options) {
  auto parsed = std::make_unique<CTreeFile>();
  parsed->m_Path = path;
  ParseInto(*parsed, cancel, options);
  return parsed;
}

void CTreeList::ReadTrees(const std::string& path) { ReadTrees(path, ParseTreeFile(path)); }

namespace {

// A set of pointers: open addressing with linear probing, at most half full.
class PointerSet {
 public:
  explicit PointerSet(std::size_t expected) {
    std::size_t n = 16;
    while (n < 2 * expected) n *= 2;
    m_Slots.assign(n, nullptr);
  }
  // False when p was in the set already.
  bool Insert(const void* p) {
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t i = (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;;
         i = (i + 1) & mask) {
      if (m_Slots[i] == p) return false;
      if (!m_Slots[i]) {
        m_Slots[i] = p;
        return true;
      }
    }
  }

 private:
  std::vector<const void*> m_Slots;
};

}  // namespace

void CTreeList::ReadTrees(const std::string& path, std::unique_ptr<CTreeFile> parsed) {
  ReadTrees(path, std::move(parsed), WorkerThreadsOrOne());
}

void CTreeList::ReadTrees(const std::string& path, std::unique_ptr<CTreeFile> parsed, int threads) {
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
  std::vector<CTreeFile::Parsed>& trees = parsed->m_vTrees;
  const size_t count = trees.size();

  // Side by side: each tree's net, and whether the tree has a fault of its own
  // (no such net, more sink records than receiving pins, a fault of the file
  // within it). A net's sinks are its connections in list order, the driver
  // skipped, so a tree has room for as many as the connections other than the
  // driver.
  std::vector<CNet*> nets(count, nullptr);
  std::vector<char> faulty(count, 0);
  const CTreeFile::Fault& fileFault = parsed->m_ErrorAt;
  ParallelFor(
      static_cast<int>(count), threads,
      [&](int i, int) {
        const size_t k = static_cast<size_t>(i);
        const CTreeFile::Parsed& p = trees[k];
        CNet* net = m_pCkt->FindNet(p.netName);
        nets[k] = net;
        if (!net || (parsed->m_Error && fileFault.tree == k)) {
          faulty[k] = 1;
          return;
        }
        size_t room = 0;
        const CPort* drv = net->GetNetDrv();
        for (const auto& c : net->GetNetConnList())
          if (c->m_ConnPort != drv) ++room;
        size_t sinks = 0;
        for (const CTreeFile::PinNode& pn : p.pins) sinks += pn.sink ? 1 : 0;
        if (sinks > room) faulty[k] = 1;
      },
      ShortCallGrain(static_cast<int>(count), threads));
  // The first tree at fault, in file order (a second tree of a net included).
  size_t firstFault = count;
  {
    PointerSet seen(count);
    for (size_t k = 0; k < count; ++k)
      if (faulty[k] || !seen.Insert(nets[k])) {
        firstFault = k;
        break;
      }
  }
  // The trees before it are taken side by side: every one belongs to a net of
  // its own and links only that net's pins.
  ParallelFor(
      static_cast<int>(firstFault), threads,
      [&](int i, int) {
        CTreeFile::Parsed& p = trees[static_cast<size_t>(i)];
        CNet* net = nets[static_cast<size_t>(i)];
        CTree* tree = p.tree.get();
        tree->m_pNet = net;
        tree->m_pCorrModel = m_pCorrModel;
        net->m_pTree = tree;
        auto& conns = net->GetNetConnList();
        CPort* drv = net->GetNetDrv();
        auto cursor = conns.begin();
        for (const CTreeFile::PinNode& pn : p.pins) {
          CPort* pin = drv;
          if (pn.sink) {
            if ((*cursor)->m_ConnPort == drv) ++cursor;
            pin = (*cursor)->m_ConnPort;
            ++cursor;
          }
          pn.node->m_pConnPort = pin;
          if (pin) pin->m_pTreeNode = pn.node;
        }
      },
      ShortCallGrain(static_cast<int>(firstFault), threads));
  for (size_t k = 0; k < firstFault; ++k) m_lTrees.push_back(std::move(trees[k].tree));

  // From the first tree at fault (or the end), one by one: the fault is
  // reported where a read tree by tree meets it.
  std::unordered_set<const CNet*> seen;
  if (firstFault < count) seen.insert(nets.begin(), nets.begin() + static_cast<std::ptrdiff_t>(firstFault));
  for (size_t k = firstFault;; ++k) {
    faultAt(k, true, 0);
    if (k == count) break;
    CTreeFile::Parsed& p = trees[k];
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
