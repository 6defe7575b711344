// tree.cpp: the parse tree of the page, rebuilt from the stacks at each pause.
//
// Each node: {"id", "symbol", "text" (lexeme or null), "born" (step), "parent" (id or null),
// "adopted" (step or null)}. The tree at step k is every node born at k or before, with its
// parent where adopted <= k. Bottom-up: a leaf is born at its shift, a left side at the push of
// its goto state, adopting the handle. Top-down: the start symbol is born at its push, an
// expansion's right side at the pause after the expansion, as children of the expanded node; a
// token's text is its match.
#include <cstring>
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
    long born = 0;      // step at which it exists first
    int parent = -1;
    long adopted = -1;  // step at which it got its parent
};

static struct Tree {
    std::vector<Node> nodes;
    std::vector<int> mirror;         // node of the stack item at each array index, -1 none
    int prev_depth = 0;              // stack depth at the previous step
    bool reducing = false;           // bottom-up: between a reduction and its goto push
    int expanding = 0;               // top-down: 2 before the pop, 1 while pushing, 0 none
    int expand_nonterminal = -1;     // top-down: the nonterminal being expanded
    std::vector<int> children;       // top-down: the expansion's nodes, in reading order
    size_t pushed = 0;               // top-down: how many of them are on the stack
} T;

void obs_tree_production(int production) {
    if (G.kind == DBG_BOTTOM_UP) {
        T.reducing = true;
        return;
    }
    // The expansion's right side is born at the next pause, under the node on top.
    int n = dbg_stack_depth();
    int parent = n > 0 ? T.mirror[E.depth - n] : -1;
    T.expanding = 2;
    T.expand_nonterminal = G.left(production);
    T.children.clear();
    T.pushed = 0;
    const char *names[DBG_MAX_RHS];
    int count = G.right(production, names);
    for (int i = 0; i < count; ++i) {
        Node node;
        node.symbol = names[i];
        node.born = node.adopted = obs_run.steps + 1;
        node.parent = parent;
        T.children.push_back(static_cast<int>(T.nodes.size()));
        T.nodes.push_back(node);
    }
}

// A new node of the tree, born now.
static int new_node(const char *symbol) {
    Node node;
    node.symbol = symbol ? symbol : "(null)";
    node.born = obs_run.steps;
    T.nodes.push_back(node);
    return static_cast<int>(T.nodes.size() - 1);
}

// The name of the token last fetched.
static const char *token_name() { return obs_run.token >= 0 ? yy_token_names[obs_run.token] : ""; }

// Bottom-up: an item was pushed at index k; true when it was a shift.
static bool bottom_up_push(int k) {
    const char *name = E.symbol_base[k];
    const int production = obs_run.production;
    if (T.reducing && production >= 0 && name &&
        strcmp(name, G.nonterminal_names[G.left(production)]) == 0) {
        // The left side adopts the handle, whose items sat at k (leftmost) up to k - len + 1.
        int node = new_node(name);
        const char *names[DBG_MAX_RHS];
        int len = G.right(production, names);
        for (int i = 0; i < len && k - i >= 0; ++i) {
            int child = T.mirror[k - i];
            if (child < 0) continue;
            T.nodes[child].parent = node;
            T.nodes[child].adopted = obs_run.steps;
        }
        T.mirror[k] = node;
        T.reducing = false;
        return false;
    }
    if (obs_run.token >= 0 && name && strcmp(name, token_name()) == 0) {
        int node = new_node(name);
        T.nodes[node].text = obs_run.lexeme;
        T.nodes[node].has_text = true;
        T.mirror[k] = node;
        return true;
    }
    T.mirror[k] = -1;  // the start state
    return false;
}

// Top-down: an item was pushed at index k.
static void top_down_push(int k) {
    if (T.expanding && T.pushed < T.children.size()) {
        // Pushed last symbol first.
        T.mirror[k] = T.children[T.children.size() - 1 - T.pushed];
        if (++T.pushed == T.children.size()) T.expanding = 0;
        return;
    }
    T.mirror[k] = new_node(E.symbol_base[k]);
}

json obs_tree_follow(int n, int redraw) {
    if (T.mirror.empty()) T.mirror.assign(static_cast<size_t>(E.depth), -1);
    const int top = E.depth - n;  // array index of the top item
    const int token = obs_run.token;
    bool shifted = false;
    if (n == T.prev_depth + 1) {
        if (G.kind == DBG_BOTTOM_UP)
            shifted = bottom_up_push(top);
        else
            top_down_push(top);
    } else if (n < T.prev_depth && G.kind == DBG_TOP_DOWN) {
        int old = E.depth - T.prev_depth;  // the item popped last
        if (T.prev_depth - n == 1 && E.state_base[old] == token && token > 0 &&
            T.mirror[old] >= 0 && !T.nodes[T.mirror[old]].has_text) {
            T.nodes[T.mirror[old]].text = obs_run.lexeme;  // a matched token
            T.nodes[T.mirror[old]].has_text = true;
        }
        if (T.expanding == 2) T.expanding = T.children.empty() ? 0 : 1;
    }
    T.prev_depth = n;

    if (G.kind == DBG_BOTTOM_UP) {
        if (n == 0) return nullptr;
        if (T.reducing && obs_run.production >= 0)
            return {{"state", E.state_base[top]},
                    {"nonterminal", G.nonterminal_names[G.left(obs_run.production)]}};
        if (token < 0 || shifted || redraw) return nullptr;  // a token is fetched first
        return {{"state", E.state_base[top]}, {"token", token_name()}};
    }
    if (token < 0) return nullptr;
    if (T.expanding)
        return {{"nonterminal", G.nonterminal_names[T.expand_nonterminal]}, {"token", token_name()}};
    int nt = n > 0 ? G.stack_nonterminal(E.state_base[top]) : -1;
    if (nt < 0) return nullptr;
    return {{"nonterminal", G.nonterminal_names[nt]}, {"token", token_name()}};
}

std::string obs_tree_json() {
    std::string out = "[";
    for (size_t i = 0; i < T.nodes.size(); ++i) {
        const Node &n = T.nodes[i];
        json node = {{"id", i}, {"symbol", obs_utf8(n.symbol)}};
        node["text"] = n.has_text ? json(obs_utf8(n.text)) : json(nullptr);
        node["born"] = n.born;
        node["parent"] = n.parent >= 0 ? json(n.parent) : json(nullptr);
        node["adopted"] = n.parent >= 0 ? json(n.adopted) : json(nullptr);
        if (i) out += ',';
        out += node.dump();
    }
    return out + "]";
}
