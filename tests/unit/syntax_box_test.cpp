// Box: moving hands over the one node, which is destroyed exactly once,
// also when a box is assigned a box from inside its own node.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "syntax/box.h"

namespace kalmo::syntax {
namespace {

// Counts the nodes alive, and a child box, as in a recursive syntax node.
struct Node {
  static int alive;

  explicit Node(int v) : value(v) { ++alive; }
  Node(Node&& other) noexcept
      : value(other.value), child(std::move(other.child)) {
    ++alive;
  }
  ~Node() { --alive; }

  int value;
  std::optional<Box<Node>> child;
};

int Node::alive = 0;

TEST(Box, MovingHandsOverTheSameNode) {
  {
    Box<Node> a(Node(1));
    EXPECT_EQ(Node::alive, 1);
    const Node* node = a.operator->();
    Box<Node> b(std::move(a));
    EXPECT_EQ(b.operator->(), node);
    EXPECT_EQ(a.operator->(), nullptr);
    EXPECT_EQ(b->value, 1);

    Box<Node> c(Node(2));
    c = std::move(b);
    EXPECT_EQ(c.operator->(), node);
    EXPECT_EQ(Node::alive, 1);
  }
  EXPECT_EQ(Node::alive, 0);
}

TEST(Box, AssignedItsOwnChild) {
  {
    Box<Node> parent(Node(1));
    parent->child.emplace(Node(2));
    EXPECT_EQ(Node::alive, 2);
    parent = std::move(*parent->child);
    EXPECT_EQ(parent->value, 2);
    EXPECT_EQ(Node::alive, 1);

    Box<Node>& same = parent;
    parent = std::move(same);
    EXPECT_EQ(parent->value, 2);
    EXPECT_EQ(Node::alive, 1);
  }
  EXPECT_EQ(Node::alive, 0);
}

}  // namespace
}  // namespace kalmo::syntax
