// tree.cpp: the parse tree of the page, built from the parser's moves at each pause.
//
// Each node: {"id", "symbol", "text" (lexeme or null), "matched" (step from which the text is
// known, or null), "born" (step), "parent" (id or null), "adopted" (step or null)}. The tree at step k is every node born at k or before, with its
// parent where adopted <= k. Bottom-up: a leaf is born at its shift, a left side at its goto,
// adopting the handle. Top-down: the start symbol is born at its push, an expansion's right
// side at the expansion, as children of the expanded node; a token's text is its match.
#include <string>
#include <vector>

#include "debug/observe.h"

static DbgEnv &E = dbg_env;
static const DbgGrammar &G = yy_grammar;

// One node of the parse tree.
struct Node {
    std::string symbol;
    std::string text;   // the lexeme of a token
    bool has_text = false;
    long matched = -1;  // step at which the text is known
    long born = 0;      // step at which it exists first
    int parent = -1;
    long adopted = -1;  // step at which it got its parent
};

static struct Tree {
    std::vector<Node> nodes;
    std::vector<int> mirror;         // node of the stack item at each array index, -1 none
    int production = -1;             // bottom-up: the reduction whose goto comes next
    std::vector<int> children;       // top-down: the expansion's nodes, in reading order
    size_t pushed = 0;               // top-down: how many of them are on the stack
} T;

// A new node of the tree, born now.
static int new_node(const char *symbol) {
    Node node;
    node.symbol = symbol ? symbol : "(null)";
    node.born = obs_run.steps;
    T.nodes.push_back(node);
    return static_cast<int>(T.nodes.size() - 1);
}

void obs_tree_move(int n) {
    if (T.mirror.empty()) T.mirror.assign(static_cast<size_t>(E.depth), -1);
    const ObsMove &m = obs_run.move;
    const int top = E.depth - n;  // array index of the top item
    const int popped = top - 1;   // array index of the item popped last
    switch (m.kind) {
    case DBG_MOVE_SHIFT: {
        int node = new_node(yy_token_names[m.token]);
        T.nodes[node].text = obs_run.lexeme;
        T.nodes[node].has_text = true;
        T.nodes[node].matched = obs_run.steps;
        T.mirror[top] = node;
        break;
    }
    case DBG_MOVE_REDUCE:
        T.production = m.production;
        break;
    case DBG_MOVE_GOTO: {
        // The left side adopts the handle, whose items sat at top (leftmost) up to top-len+1.
        int node = new_node(m.symbol);
        const char *const *names = nullptr;
        int len = T.production >= 0 ? G.right(T.production, &names) : 0;
        for (int i = 0; i < len && top - i >= 0; ++i) {
            int child = T.mirror[top - i];
            if (child < 0) continue;
            T.nodes[child].parent = node;
            T.nodes[child].adopted = obs_run.steps;
        }
        T.mirror[top] = node;
        T.production = -1;
        break;
    }
    case DBG_MOVE_PUSH:
        if (G.kind == DBG_BOTTOM_UP) {
            T.mirror[top] = -1;  // the start state
        } else if (T.pushed < T.children.size()) {
            // An expansion's right side, pushed last symbol first.
            T.mirror[top] = T.children[T.children.size() - 1 - T.pushed++];
        } else {
            T.mirror[top] = new_node(m.symbol);
        }
        break;
    case DBG_MOVE_EXPAND: {
        int parent = popped >= 0 ? T.mirror[popped] : -1;
        T.children.clear();
        T.pushed = 0;
        const char *const *names = nullptr;
        int count = G.right(m.production, &names);
        for (int i = 0; i < count; ++i) {
            int node = new_node(names[i]);
            T.nodes[node].parent = parent;
            T.nodes[node].adopted = obs_run.steps;
            T.children.push_back(node);
        }
        break;
    }
    case DBG_MOVE_MATCH:
    case DBG_MOVE_RECOVER:
        if (G.kind == DBG_TOP_DOWN && popped >= 0 && T.mirror[popped] >= 0) {
            Node &node = T.nodes[T.mirror[popped]];
            node.text = obs_run.lexeme;
            node.has_text = true;
            node.matched = obs_run.steps;
        }
        break;
    default:
        break;
    }
}

std::string obs_tree_json() {
    std::string out = "[";
    for (size_t i = 0; i < T.nodes.size(); ++i) {
        const Node &n = T.nodes[i];
        json node = {{"id", i}, {"symbol", obs_utf8(n.symbol)}};
        node["text"] = n.has_text ? json(obs_utf8(n.text)) : json(nullptr);
        node["matched"] = n.has_text ? json(n.matched) : json(nullptr);
        node["born"] = n.born;
        node["parent"] = n.parent >= 0 ? json(n.parent) : json(nullptr);
        node["adopted"] = n.parent >= 0 ? json(n.adopted) : json(nullptr);
        if (i) out += ',';
        out += node.dump();
    }
    return out + "]";
}
