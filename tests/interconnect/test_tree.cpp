// Routing trees: the tree-file reader, tree editing and grid segmentation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "netlist/ckt.h"
#include "variation/corrmodel.h"
#include "common/error.h"
#include "interconnect/tree.h"
#include "interconnect/treelist.h"
#include "support/scoped_threads.h"
#include "support/testutil.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
  return testutil::WriteScratch(name, text);
}

// A circuit of nets whose connection lists are built in a chosen order
// (connection lists are newest first).
struct Circuit {
  CCkt ckt{nullptr};

  // Finds or creates, so one gate can take part in several nets and keeps a single "out" port. The
  // port stays unconnected until a net names the gate as its driver.
  CInst* Gate(const std::string& name) {
    CInst* inst = ckt.FindInst(name);
    if (!inst) {
      inst = ckt.InsertInst(name, GateKind::Nand);
      inst->Insert("out", PinDir::Output);
    }
    return inst;
  }
  // Connects the pins in the order given; the first one named "*" is the
  // driver ("*A" drives from primary input A, "*G1" from gate G1's output).
  // Gate input pins are "G2.in1", primary outputs "POx".
  CNet* Net(const std::string& name, const std::vector<std::string>& pins,
            NetType type = external) {
    // For example {"G1.in1", "*A"} leaves the list as A, G1.in1. Tests that depend on which sink
    // meets which pin have to read the vector backwards.
    CNet* net = ckt.InsertNet(name, type);
    for (const std::string& pin : pins) {
      if (pin[0] == '*') {
        // The first letters decide what a name means: a driver starting with G is a gate, so a
        // primary input must not start with G, and a receiving gate must not start with PO.
        const std::string sig = pin.substr(1);
        if (sig[0] == 'G') {
          CInst* g = Gate(sig);
          net->InsertConn(net, g, g->FindPort("out"), true);
        } else {
          net->InsertConn(net, nullptr, ckt.InsertPI(sig), true);
        }
      } else if (pin.compare(0, 2, "PO") == 0) {
        net->InsertConn(net, nullptr, ckt.InsertPO(pin), false);
      } else {
        const size_t dot = pin.find('.');
        CInst* g = Gate(pin.substr(0, dot));
        // A new input port is inserted at each mention, so a gate pin should be named once per
        // circuit and needs its ".pin" part.
        net->InsertConn(net, g, g->Insert(pin.substr(dot + 1), PinDir::Input), false);
      }
    }
    return net;
  }
};

// A snapshot of one node by value, which stays comparable after the tree is edited. Edge layers,
// lengths and cells are not part of it.
struct Shape {
  int64_t id;
  int64_t parent;
  float x, y;
  CTreeNode::NodeType type;
  // Coordinates are compared exactly. That works because both sides come from the same integers by
  // the same conversion, or from one tree before and after.
  bool operator==(const Shape& o) const {
    return id == o.id && parent == o.parent && x == o.x && y == o.y && type == o.type;
  }
};

std::vector<Shape> ShapeOf(const CTree* tree) {
  std::vector<Shape> s;
  for (const auto& e : tree->m_NodeMap) {
    const CTreeNode* n = e.second.get();
    // The root gets parent 0, the same mark the tree file uses. The vector follows the iteration
    // order of the node map, and comparing two trees relies on that order being the same for both.
    s.push_back({n->m_iId, n->m_pParent ? n->m_pParent->m_iId : 0, n->m_Loc.x, n->m_Loc.y, n->m_Type});
  }
  return s;
}

// Checks the structural invariants of a tree: every non-root node is the
// child of exactly its parent and map ids match node ids.
void ExpectConsistent(const CTree* tree) {
  for (const auto& e : tree->m_NodeMap) {
    const CTreeNode* n = e.second.get();
    EXPECT_EQ(e.first, n->m_iId);
    // The root is recognised by m_pSrcNode and not by its missing parent, so any other node that
    // has lost its parent fails below.
    if (n == tree->m_pSrcNode) {
      EXPECT_EQ(n->m_pParent, nullptr);
      continue;
    }
    // ASSERT guards the dereference that follows, but it only leaves this helper; the calling test
    // carries on. The check runs from child to parent, so a stale extra entry in some other node's
    // child list would not be noticed.
    ASSERT_NE(n->m_pParent, nullptr) << "node " << n->m_iId;
    const auto it = n->m_pParent->m_lChild.find(n->m_iId);
    ASSERT_NE(it, n->m_pParent->m_lChild.end());
    EXPECT_EQ(it->second.m_pFromNode, n->m_pParent);
    EXPECT_EQ(it->second.m_pToNode, n);
  }
}

}  // namespace

TEST(TreeRead, ChildBeforeParentBuildsTheSameTree) {
  Circuit a, b;
  // Each reading gets a circuit of its own, because a net holds one tree and its ports point at
  // the nodes of that tree.
  for (Circuit* c : {&a, &b}) c->Net("netA", {"G1.in1", "*A"});
  const std::string parentFirst =
      "TREE netA\nPin 1 source 0 0 0\nPin 3 steiner 20000 0 1\nPin 2 sink 20000 30000 3\nENDTREE\n";
  const std::string childFirst =
      "TREE netA\nPin 2 sink 20000 30000 3\nPin 3 steiner 20000 0 1\nPin 1 source 0 0 0\nENDTREE\n";
  CTreeList la(&a.ckt), lb(&b.ckt);
  la.ReadTrees(WriteFile("tree_parent_first.tre", parentFirst));
  lb.ReadTrees(WriteFile("tree_child_first.tre", childFirst));
  const CTree* ta = a.ckt.FindNet("netA")->m_pTree;
  const CTree* tb = b.ckt.FindNet("netA")->m_pTree;
  ASSERT_TRUE(ta && tb);
  EXPECT_EQ(ShapeOf(ta), ShapeOf(tb));
  EXPECT_EQ(tb->m_pSrcNode->m_iId, 1);
  ExpectConsistent(tb);
  // The sink stands for G1.in1 and the source for the driver, both ways.
  EXPECT_EQ(b.ckt.FindInst("G1")->FindPort("in1")->m_pTreeNode, tb->GetNode(2));
  EXPECT_EQ(b.ckt.FindPI("A")->m_pTreeNode, tb->m_pSrcNode);
}

TEST(TreeRead, ChildNamedBeforeParentLeavesAnUnknownPlaceholder) {
  // Without net and list the tree can still be built by AddNode, as long as no port is passed.
  CTree tree(nullptr, nullptr);
  // The node names parent 3 before 3 exists. The tree creates 3 at once so the edge has an end,
  // and its type stays unknow until its own record arrives.
  tree.AddNode(2, 1.0f, 1.0f, CTreeNode::sink, 3, nullptr);
  ASSERT_NE(tree.GetNode(3), nullptr);
  EXPECT_EQ(tree.GetNode(3)->m_Type, CTreeNode::unknow);
  // New ids count down from -1, away from the usual positive ids of a file. The second call gives
  // -2 although no node -1 was added, so an id is used up by asking for it.
  EXPECT_EQ(tree.GetNewNodeID(), -1);
  EXPECT_EQ(tree.GetNewNodeID(), -2);
}

// Sinks are matched in file order to the connection list (newest first),
// skipping the driver wherever it stands.
TEST(TreeRead, SinkMatchingSkipsTheDriver) {
  // Traced for the second case: connecting G3, A, G2 gives the list G2, A, G3. Sink 5 takes G2,
  // the driver A is passed over, and sink 6 takes G3.
  struct Case {
    const char* name;
    std::vector<std::string> connectOrder;  // list order is the reverse
    const char* firstSink;
    const char* secondSink;
  };
  const Case cases[] = {
      {"driver first", {"G3.in1", "G2.in1", "*A"}, "G2", "G3"},
      {"driver in the middle", {"G3.in1", "*A", "G2.in1"}, "G2", "G3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Circuit cir;
    CNet* net = cir.Net("netA", c.connectOrder);
    CTreeList list(&cir.ckt);
    list.ReadTrees(WriteFile("tree_match.tre",
                             "TREE netA\nPin 1 source 0 0 0\nPin 5 sink 10000 0 1\n"
                             "Pin 6 sink 0 10000 1\nENDTREE\n"));
    const CTree* tree = net->m_pTree;
    EXPECT_EQ(cir.ckt.FindInst(c.firstSink)->FindPort("in1")->m_pTreeNode, tree->GetNode(5));
    EXPECT_EQ(cir.ckt.FindInst(c.secondSink)->FindPort("in1")->m_pTreeNode, tree->GetNode(6));
    EXPECT_EQ(tree->GetNode(5)->m_pConnPort->m_PortName, "in1");
    EXPECT_NO_THROW(list.CheckTrees());
  }
}

TEST(TreeRead, SteinerRecordAndLayersByPosition) {
  Circuit cir;
  CNet* net = cir.Net("netA", {"G1.in1", "*A"});
  CTreeList list(&cir.ckt);
  // Records are separated by blanks of any kind, so two may share a line and a line may be
  // indented. Coordinates are in units of 0.0001: 123456 is read as 12.3456.
  list.ReadTrees(WriteFile("tree_steiner.tre",
                           "TREE netA\n Pin 1 source 123456 0 0\n"
                           "Pin 3 steiner 123456 70000 1 Pin 7 steiner 123456 70000 3\n"
                           "Pin 8 sink 200000 70000 7\nENDTREE\n"));
  const CTree* tree = net->m_pTree;
  const CTreeNode* n7 = tree->GetNode(7);
  ASSERT_NE(n7, nullptr);
  EXPECT_EQ(n7->m_Type, CTreeNode::internal);
  EXPECT_FLOAT_EQ(n7->m_Loc.x, 12.3456f);
  EXPECT_FLOAT_EQ(n7->m_Loc.y, 7.0f);
  EXPECT_EQ(n7->m_pConnPort, nullptr);
  EXPECT_EQ(n7->m_pParent, tree->GetNode(3));
  // Equal x is enough for M1, even when y is equal too, which is why the zero-length edge from 3
  // to 7 is M1 and not M2.
  EXPECT_EQ(tree->GetNode(1)->m_lChild.at(3).m_Layer, CTreeEdge::M1);  // equal x
  EXPECT_EQ(tree->GetNode(3)->m_lChild.at(7).m_Layer, CTreeEdge::M1);  // zero length
  EXPECT_EQ(n7->m_lChild.at(8).m_Layer, CTreeEdge::M2);                // equal y
}

TEST(TreeRead, NetsWithoutTreeAreFoundByTheUpFrontCheck) {
  Circuit cir;
  CNet* a = cir.Net("netA", {"G1.in1", "*A"});
  CNet* b = cir.Net("netB", {"G1.in2", "*B"});
  CTreeList list(&cir.ckt);
  const std::string path =
      WriteFile("tree_partial.tre", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 0 1\nENDTREE\n");
  // Reading accepts a file that leaves nets out. It takes CheckTrees, or CheckNetTree for a single
  // net, to find them, so one of these has to run before code that relies on m_pTree.
  list.ReadTrees(path);
  EXPECT_NE(a->m_pTree, nullptr);
  EXPECT_EQ(b->m_pTree, nullptr);
  EXPECT_NO_THROW(list.CheckNetTree(a));
  try {
    list.CheckTrees();
    FAIL() << "no error";
  } catch (const CError& e) {
    EXPECT_EQ(e.Status(), 1);
    EXPECT_NE(std::string(e.what()).find("\"netB\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  // A tree that leaves a receiving pin without a sink is refused as well.
  CNet* c = cir.Net("netC", {"G1.in3", "G2.in1", "*C"});
  // The list of netC is C, G2.in1, G1.in3. The only sink goes to G2.in1, the newest receiving pin,
  // so G1.in3 is left over and is the one named in the message.
  list.ReadTrees(WriteFile("tree_short.tre", "TREE netC\nPin 1 source 0 0 0\nPin 2 sink 1 0 1\n"));
  try {
    list.CheckNetTree(c);
    FAIL() << "no error";
  } catch (const CError& e) {
    EXPECT_NE(std::string(e.what()).find("G1-in3"), std::string::npos) << e.what();
  }
}

TEST(TreeRead, CheckTreesThrowsTheFirstFaultByNetNameThenTheWorkBesideIt) {
  // Nets without a tree, met in another order than their names' in the
  // hashed index; the work beside the check faults too.
  Circuit cir;
  int g = 0;
  for (const char* name : {"netZ", "netM", "netB", "netA", "netK"})
    ++g, cir.Net(name, {"G" + std::to_string(g) + ".in1", "*A" + std::to_string(g)});
  CTreeList list(&cir.ckt);
  list.ReadTrees(WriteFile("tree_first.tre", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 0 1\nENDTREE\n"));
  auto aside = [] { throw CError("beside the check", 1); };
  for (const char* threads : {"1", "4"}) {
    testutil::ScopedThreads scoped(threads);
    try {
      list.CheckTrees(aside);
      FAIL() << "no error";
    } catch (const CError& e) {
      EXPECT_NE(std::string(e.what()).find("\"netB\""), std::string::npos) << threads << ": " << e.what();
    }
  }
  // Every tree in place: the fault beside the check is thrown.
  Circuit whole;
  whole.Net("netA", {"G1.in1", "*A"});
  CTreeList good(&whole.ckt);
  good.ReadTrees(WriteFile("tree_whole.tre", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 0 1\nENDTREE\n"));
  for (const char* threads : {"1", "4"}) {
    testutil::ScopedThreads scoped(threads);
    EXPECT_NO_THROW(good.CheckTrees());
    try {
      good.CheckTrees(aside);
      FAIL() << "no error";
    } catch (const CError& e) {
      EXPECT_EQ(std::string(e.what()), "beside the check") << threads;
    }
  }
}

TEST(TreeRead, ClearUnlinksNetsAndPins) {
  Circuit cir;
  CNet* net = cir.Net("netA", {"G1.in1", "*A"});
  CTreeList list(&cir.ckt);
  // The file has no ENDTREE; the end of the file closes the last tree as well.
  const std::string path = WriteFile("tree_clear.tre", "TREE netA Pin 1 source 0 0 0 Pin 2 sink 5 5 1");
  list.ReadTrees(path);
  // Emptying the list is not enough: the net, the receiving pin and the driving port each hold a
  // pointer into the tree, and each must be null again before the file is read a second time.
  list.Clear();
  EXPECT_TRUE(list.m_lTrees.empty());
  EXPECT_EQ(net->m_pTree, nullptr);
  EXPECT_EQ(cir.ckt.FindInst("G1")->FindPort("in1")->m_pTreeNode, nullptr);
  EXPECT_EQ(cir.ckt.FindPI("A")->m_pTreeNode, nullptr);
  list.ReadTrees(path);  // read again before the next analysis
  EXPECT_NE(net->m_pTree, nullptr);
}

TEST(TreeRead, BadFilesAreRefusedWithFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    int line;
    const char* what;
  };
  const Case cases[] = {
      {"unknown net", "TREE netA Pin 1 source 0 0 0 Pin 2 sink 1 1 1\n\nTREE netZ\n", 3,
       "\"netZ\", which is not a net"},
      {"pin before tree", "\nPin 1 source 0 0 0\nTREE netA\n", 2, "before any TREE"},
      {"surplus sink", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 1\nPin 3 sink 2 2 1\n", 4,
       "more \"sink\" records"},
      {"non-integer x", "TREE netA\nPin 1 source 12x 0 0\n", 2, "expected an integer x coordinate, found \"12x\""},
      {"decimal y", "TREE netA\nPin 1 source 12 0.5 0\n", 2, "integer y coordinate, found \"0.5\""},
      {"truncated record", "TREE netA\nPin 1 source 12\n", 2, "found end of file"},
      {"duplicate id", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 1\nPin 2 steiner 1 1 1\n", 4,
       "duplicate node id 2"},
      {"parent never defined", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 9\nENDTREE\n", 3,
       "parent id 9 is never defined"},
      {"second root", "TREE netA\nPin 1 source 0 0 0\nPin 2 steiner 1 1 0\n", 3, "second root"},
      {"second tree of a net", "TREE netA Pin 1 source 0 0 0 Pin 2 sink 1 1 1\nTREE netA\n", 2,
       "second TREE"},
      {"detached cycle", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 3\nPin 3 steiner 1 1 2\n", 1,
       "not connected to its root"},
      // The first fault in file order, whether the circuit or the file alone shows it.
      {"unknown net, then a bad number", "TREE netZ\nPin 1 source 0 0 0\nTREE netA\nPin 1 source x 0 0\n", 1,
       "\"netZ\", which is not a net"},
      {"bad number, then an unknown net", "TREE netA\nPin 1 source 0 0 0\nPin 1 sink 1 1 1\nTREE netZ\n", 3,
       "duplicate node id 1"},
      {"surplus sink, then a bad number",
       "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 1\nPin 3 sink 2 2 1\nPin 4 steiner q 0 1\n", 4,
       "more \"sink\" records"},
      {"open parent, then an unknown net", "TREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 7\nTREE netZ\n", 3,
       "parent id 7 is never defined"},
      // Faults after good trees of other nets.
      {"second tree of a net after others",
       "TREE netB Pin 1 source 0 0 0 Pin 2 sink 1 1 1\nTREE netA Pin 1 source 0 0 0 Pin 2 sink 1 1 1\nTREE netB\n", 3,
       "second TREE"},
      {"surplus sink after a good tree",
       "TREE netB Pin 1 source 0 0 0 Pin 2 sink 1 1 1\nTREE netA\nPin 1 source 0 0 0\nPin 2 sink 1 1 1\n"
       "Pin 3 sink 2 2 1\nTREE netZ\n",
       5, "more \"sink\" records"},
  };
  // Read when asked for, read beforehand without the circuit (as on a second
  // thread while the netlist is read), and read beforehand in ranges of one
  // TREE line each side by side, on threads of the pool or of its own.
  CTreeList::ParseOptions pool, own;
  pool.threads = 4, pool.pieceBytes = 1;
  own.threads = 3, own.pieceBytes = 8, own.ownThreads = true;
  const CTreeList::ParseOptions* reads[] = {nullptr, &pool, &own};
  for (const Case& c : cases)
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(std::string(c.name) + " read " + std::to_string(mode));
      Circuit cir;
      cir.Net("netA", {"G1.in1", "*A"});
      cir.Net("netB", {"G1.in2", "*B"});
      CTreeList list(&cir.ckt);
      const std::string path = WriteFile("tree_bad.tre", c.text);
      try {
        if (mode == 1)
          list.ReadTrees(path, CTreeList::ParseTreeFile(path));
        else if (mode > 1)
          list.ReadTrees(path, CTreeList::ParseTreeFile(path, nullptr, *reads[mode - 1]));
        else
          list.ReadTrees(path);
        FAIL() << "no error";
      } catch (const CError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(e.Status(), 1);
        EXPECT_EQ(msg.rfind(path + ":" + std::to_string(c.line) + ": ", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
      }
    }
}

// A parsed tree file as text: every tree with its name's line, its nodes
// (id, kind, place, parent) and its pins' nodes and lines; the fault and
// where it falls.
std::string DumpParsed(const CTreeFile& f) {
  std::string out;
  for (const CTreeFile::Parsed& t : f.m_vTrees) {
    out += t.netName + "@" + std::to_string(t.nameLine) + ":";
    for (const auto& [id, node] : t.tree->m_NodeMap)
      out += " " + std::to_string(id) + "/" + std::to_string(node->m_Type) + "/" + std::to_string(node->m_Loc.x) +
             "," + std::to_string(node->m_Loc.y) + "/" +
             (node->m_pParent ? std::to_string(node->m_pParent->m_iId) : std::string("-"));
    for (const CTreeFile::PinNode& p : t.pins)
      out += " pin" + std::to_string(p.node->m_iId) + "@" + std::to_string(p.line) + (p.sink ? "s" : "");
    out += "\n";
  }
  if (f.m_Error) {
    try {
      std::rethrow_exception(f.m_Error);
    } catch (const CError& e) {
      out += std::string("fault ") + e.what();
    }
    out += " at " + std::to_string(f.m_ErrorAt.tree) + (f.m_ErrorAt.beforeName ? " before name " : " pin ") +
           std::to_string(f.m_ErrorAt.pins);
  }
  return out;
}

TEST(TreeRead, RangesReadSideBySideGiveTheFileReadInOneGo) {
  // Trees of a few lines each, a "TREE" at a line's start that is a net name
  // or a node kind (the range before it runs past it: the file is read again
  // in one go), CRLF endings, and a fault late in the file.
  std::string plain, tricky, faulty;
  for (int k = 0; k < 300; ++k) {
    const std::string t = "TREE net" + std::to_string(k) + (k % 7 ? "\n" : "\r\n") + "Pin 1 source " +
                          std::to_string(k) + " 0 0\nPin 2 steiner 5 " + std::to_string(k) +
                          " 1\nPin 3 sink 7 7 2\nENDTREE\n";
    plain += t;
    tricky += k == 150 ? "TREE\nTREE\nPin 1 source 0 0 0 Pin 2\nTREE 1 1 1\n" : t;
    faulty += k == 250 ? "TREE netF\nPin 1 source 0 0 0\nPin 1 sink 1 1 1\n" : t;
  }
  for (const std::string* text : {&plain, &tricky, &faulty}) {
    const std::string path = WriteFile("tree_ranges.tre", *text);
    const std::string one = DumpParsed(*CTreeList::ParseTreeFile(path));
    for (int threads : {2, 5})
      for (std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{3000}})
        for (bool ownThreads : {false, true}) {
          CTreeList::ParseOptions options;
          options.threads = threads, options.pieceBytes = piece, options.ownThreads = ownThreads;
          EXPECT_EQ(DumpParsed(*CTreeList::ParseTreeFile(path, nullptr, options)), one)
              << threads << " threads, pieces of " << piece << (ownThreads ? ", own threads" : "");
        }
  }
}

TEST(TreeRead, MissingFile) {
  Circuit cir;
  CTreeList list(&cir.ckt);
  try {
    list.ReadTrees("/nonexistent/c17.tre");
    FAIL() << "no error";
  } catch (const CError& e) {
    // The leading blank belongs to the message. There is no line to report here, and the error is
    // marked for standard output.
    EXPECT_STREQ(e.what(), " Could not open tree file: /nonexistent/c17.tre");
    EXPECT_EQ(e.Status(), 1);
    EXPECT_EQ(e.Stream(), ErrStream::Out);
  }
}

TEST(TreeEdit, DiagonalEdgeBecomesVerticalThenHorizontal) {
  CTree tree(nullptr, nullptr);
  tree.AddNode(1, 0.0f, 0.0f, CTreeNode::source, 0, nullptr);
  tree.AddNode(2, 10.0f, 5.0f, CTreeNode::sink, 1, nullptr);
  // The edge from (0, 0) to (10, 5) is neither vertical nor horizontal, so it is split at the
  // parent's x and the child's y, (0, 5). The bend takes the first new id, -1.
  tree.SetEdgeLayer(tree.m_pSrcNode);
  const CTreeNode* bend = tree.GetNode(-1);
  ASSERT_NE(bend, nullptr);
  EXPECT_EQ(bend->m_Type, CTreeNode::internal);
  EXPECT_EQ(bend->m_Loc.x, 0.0f);
  EXPECT_EQ(bend->m_Loc.y, 5.0f);
  // The size matters: the direct edge to node 2 has to go when the bend is put in, or node 2 would
  // hang from two parents.
  ASSERT_EQ(tree.m_pSrcNode->m_lChild.size(), 1u);
  EXPECT_EQ(tree.m_pSrcNode->m_lChild.at(-1).m_Layer, CTreeEdge::M1);
  EXPECT_EQ(bend->m_lChild.at(2).m_Layer, CTreeEdge::M2);
  EXPECT_EQ(tree.GetNode(2)->m_pParent, bend);
  ExpectConsistent(&tree);
}

namespace {

// A 4 x 4 grid of 10 x 10 cells over the die whose lower-left corner is low.
struct Grid {
  // The order of the members counts, as list takes the address of cir.ckt and so has to be
  // constructed after it and destroyed before it.
  Circuit cir;
  CCorrModel model{4, 4, 1};
  CTreeList list{&cir.ckt};

  explicit Grid(Loc low = Loc{0.0f, 0.0f}) {
    // The die corners come first because UdtDelta derives the cell size from them: 40 units over 4
    // columns gives 10. The model must be set up before SetWireGrid or CalGrid is used.
    cir.ckt.m_LowLeft = low;
    cir.ckt.m_UpRight = Loc{low.x + 40.0f, low.y + 40.0f};
    model.UdtDelta(cir.ckt.m_LowLeft, cir.ckt.m_UpRight, 1.0f, 1.0f);
    list.SetPtCorrModel(&model);
  }
  // The text needs exactly two sinks; the first stands for G2.in1 and the second for G1.in1. Meant
  // to be called once per Grid, and the tree returned lives only as long as the list.
  CTree* Read(const std::string& text, NetType type = external) {
    CNet* net = cir.Net("netA", {"G1.in1", "G2.in1", "*A"}, type);
    list.ReadTrees(WriteFile("tree_grid.tre", text));
    return net->m_pTree;
  }
};

// One edge by value, so that a test can go through the edges without nested maps. The length is in
// 0.1 x placement units, and the cell number is column + 4 x row.
struct EdgeView {
  int64_t from, to;
  float len;
  int cell;
};

std::vector<EdgeView> EdgesOf(const CTree* tree) {
  std::vector<EdgeView> v;
  for (const auto& e : tree->m_NodeMap)
    for (const auto& c : e.second->m_lChild)
      v.push_back({e.first, c.first, c.second.m_fLen, c.second.m_iGridIndex});
  return v;
}

}  // namespace

TEST(TreeGrid, CalGridAndBorders) {
  // The offset of 5 shows whether positions are taken relative to the die corner: the borders lie
  // at 15, 25 and 35, not at 10, 20 and 30.
  Grid g(Loc{5.0f, 5.0f});
  Loc cell;
  EXPECT_EQ(g.list.CalGrid(Loc{15.0f, 7.0f}, cell), CTreeNode::onborder);  // x on a border line
  EXPECT_EQ(cell.x, 1.0f);  // belongs to the cell on its right
  EXPECT_EQ(cell.y, 0.0f);
  // unknow here means only that the point is on no border. (14 - 5) / 10 is 0.9, which is cut down
  // to column 0.
  EXPECT_EQ(g.list.CalGrid(Loc{14.0f, 7.0f}, cell), CTreeNode::unknow);
  EXPECT_EQ(cell.x, 0.0f);
  // Points outside the die are pulled to the nearest cell: x = -30 goes to column 0 and y = 100 to
  // row 3, the last one. Without that the index would fall outside the grid.
  EXPECT_EQ(g.list.CalGrid(Loc{-30.0f, 100.0f}, cell), CTreeNode::unknow);  // a pad outside
  EXPECT_EQ(cell.x, 0.0f);
  EXPECT_EQ(cell.y, 3.0f);
  // The border between columns 0 and 1 of a die starting at x = 5 lies at 15.
  CTree* tree = g.Read("TREE netA Pin 1 source 100000 200000 0 Pin 2 sink 250000 200000 1 "
                       "Pin 3 sink 100000 210000 1");
  g.list.SetWireGrid();
  const CTreeNode* cut = tree->GetNode(-1);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->m_Type, CTreeNode::onborder);
  EXPECT_EQ(cut->m_Loc.x, 15.0f);
  EXPECT_EQ(cut->m_Loc.y, 20.0f);
}

// Rightward and upward edges are cut at every border, leftward and downward
// ones once, at the border of the upper end's cell.
TEST(TreeGrid, BorderCutsByDirection) {
  struct Case {
    const char* name;
    bool vertical;
    int from, to;                 // source and sink coordinate along the edge
    std::vector<float> cuts;      // border nodes -1, -2, ... along the edge
    std::vector<int> edgeCells;   // from the source down
    std::vector<float> edgeLens;  // likewise, in 0.1 x placement units
  };
  // Leftward from 25 to 5, the upper end lies in column 2, whose left border is 20. The edge is
  // cut there and the remaining 15 units count wholly for cell 1, giving 0.5 and 1.5. Vertical
  // cases step the cell number by 4, one row of the grid.
  const Case cases[] = {
      {"rightward", false, 5, 25, {10.0f, 20.0f}, {0, 1, 2}, {0.5f, 1.0f, 0.5f}},
      {"leftward", false, 25, 5, {20.0f}, {2, 1}, {0.5f, 1.5f}},
      {"upward", true, 5, 25, {10.0f, 20.0f}, {0, 4, 8}, {0.5f, 1.0f, 0.5f}},
      {"downward", true, 25, 5, {20.0f}, {8, 4}, {0.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    // Swaps the axes for vertical cases, so one table serves both directions, and turns placement
    // units into the 0.0001 units of the file.
    auto at = [&](int along, int across) {
      const int x = c.vertical ? across : along;
      const int y = c.vertical ? along : across;
      return std::to_string(x * 10000) + " " + std::to_string(y * 10000);
    };
    // Sink 2 at the far end of the edge; sink 3 next to the source.
    CTree* tree = g.Read("TREE netA Pin 1 source " + at(c.from, 5) + " 0 Pin 2 sink " +
                         at(c.to, 5) + " 1 Pin 3 sink " + at(c.from, 6) + " 1");
    g.list.SetWireGrid();
    ExpectConsistent(tree);
    // Ids are handed out as the edge is cut from the source outwards, so cut i has id -(i + 1).
    // The branch to sink 3 is one unit long and stays inside its cell, so it takes none of them.
    for (size_t i = 0; i < c.cuts.size(); ++i) {
      const CTreeNode* cut = tree->GetNode(-static_cast<int64_t>(i) - 1);
      ASSERT_NE(cut, nullptr);
      EXPECT_EQ(cut->m_Type, CTreeNode::onborder);
      // A cut lies on a straight line with one child, just like the points that are merged inside
      // a cell. It carries the keep flag and stays in the tree.
      EXPECT_TRUE(cut->m_bKeep);
      EXPECT_EQ(c.vertical ? cut->m_Loc.y : cut->m_Loc.x, c.cuts[i]);
    }
    // The next id must be unused, which shows that no further cut or bend was made, above all for
    // the leftward and downward edges that pass a second border.
    EXPECT_EQ(tree->GetNode(-static_cast<int64_t>(c.cuts.size()) - 1), nullptr);
    // Walk from the source to sink 2.
    std::vector<int> cells;
    std::vector<float> lens;
    // Parent links give the only direct way along the edge, from the sink up. Inserting at the
    // front turns the result round to match the table, which runs from the source down.
    for (const CTreeNode* n = tree->GetNode(2); n->m_pParent; n = n->m_pParent) {
      const CTreeEdge& e = n->m_pParent->m_lChild.at(n->m_iId);
      EXPECT_EQ(e.m_Layer, c.vertical ? CTreeEdge::M1 : CTreeEdge::M2);
      cells.insert(cells.begin(), e.m_iGridIndex);
      lens.insert(lens.begin(), e.m_fLen);
    }
    EXPECT_EQ(cells, c.edgeCells);
    // The sizes must agree before the loop below indexes both vectors with the same i.
    ASSERT_EQ(lens.size(), c.edgeLens.size());
    for (size_t i = 0; i < lens.size(); ++i) EXPECT_FLOAT_EQ(lens[i], c.edgeLens[i]);
  }
}

TEST(TreeGrid, StraightThroughPointsMergeAndBorderSteinersStay) {
  Grid g;
  // 3 is a straight-through point inside cell 0; 4 lies on the border x = 10.
  CTree* tree = g.Read(
      "TREE netA\nPin 1 source 10000 10000 0\nPin 3 steiner 30000 10000 1\nPin 2 sink 50000 10000 3\n"
      "Pin 4 steiner 100000 30000 1\nPin 5 sink 120000 30000 4\n");
  // (The diagonal 1 -> 4 first becomes a bend at (1, 3).)
  g.list.SetWireGrid();
  ExpectConsistent(tree);
  // Node 3 at (3, 1) lies between 1 and 2 on one line and in one cell, so it is dropped and node 2
  // becomes a direct child of node 1.
  EXPECT_EQ(tree->GetNode(3), nullptr);
  const CTreeEdge& merged = tree->GetNode(1)->m_lChild.at(2);
  EXPECT_FLOAT_EQ(merged.m_fLen, 0.4f);  // (2 + 2) x 0.1
  EXPECT_EQ(merged.m_iGridIndex, 0);
  EXPECT_EQ(merged.m_Layer, CTreeEdge::M2);
  // Node 4 at (10, 3) is also passed straight through, from the bend at (1, 3) to sink 5 at (12,
  // 3), but it sits on a border and must separate the two cells. It belongs to the cell on its
  // right, number 1.
  const CTreeNode* border = tree->GetNode(4);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->m_Type, CTreeNode::onborder);
  EXPECT_TRUE(border->m_bKeep);
  EXPECT_EQ(border->m_iGridIndex, 1);
  // Every edge length is 0.1 x the Manhattan distance of its ends.
  for (const auto& e : EdgesOf(tree)) {
    const CTreeNode* a = tree->GetNode(e.from);
    const CTreeNode* b = tree->GetNode(e.to);
    EXPECT_FLOAT_EQ(e.len, 0.1f * a->m_Loc.Distance(b->m_Loc)) << e.from << "->" << e.to;
  }
}

TEST(TreeGrid, NegativeIdsFromTheFileAreNotReused) {
  Grid g;
  // The file itself uses -1 and -3, the range from which new ids are drawn. The edge to (15, 15)
  // needs a bend and then cuts at y = 10 and x = 10, so several new ids are wanted and -3 lies in
  // their way.
  CTree* tree = g.Read("TREE netA Pin -1 source 50000 50000 0 Pin -3 sink 150000 150000 -1 "
                       "Pin 4 sink 50000 60000 -1");
  // Kept from before the editing, so the test can tell that the source is still the same node
  // object and not one replaced under the same id.
  const CTreeNode* src = tree->m_pSrcNode;
  g.list.SetWireGrid();
  ExpectConsistent(tree);
  EXPECT_EQ(tree->m_pSrcNode, src);
  EXPECT_EQ(src->m_Loc.x, 5.0f);
  EXPECT_EQ(tree->GetNode(-3)->m_Type, CTreeNode::sink);
  // The bend at (5, 15) took the first free id, -2.
  const CTreeNode* bend = tree->GetNode(-2);
  ASSERT_NE(bend, nullptr);
  EXPECT_EQ(bend->m_Loc.x, 5.0f);
  EXPECT_EQ(bend->m_Loc.y, 15.0f);
}

TEST(TreeGrid, InternalNetKeepsShapeAndZeroLengths) {
  Grid g;
  // For an external net this edge, from (5, 5) to (25, 15), would get a bend and border cuts.
  CTree* tree = g.Read("TREE netA Pin 1 source 50000 50000 0 Pin 2 sink 250000 150000 1 "
                       "Pin 3 sink 50000 60000 1",
                       internal);
  // Taken by value before the call, since the tree is edited in place and a pointer would only
  // compare it with itself.
  const auto before = ShapeOf(tree);
  g.list.SetWireGrid();
  EXPECT_EQ(ShapeOf(tree), before);
  // Lengths are filled in by the same grid step, so for an internal net they keep the zero they
  // had after reading.
  for (const auto& e : EdgesOf(tree)) EXPECT_EQ(e.len, 0.0f);
}
