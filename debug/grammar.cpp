// grammar.cpp: the program's grammar and parse table, from its own description (yy_grammar),
// as one JSON object (--grammar=json, the page of --html) or as aligned text (--grammar).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug/env.h"

using json = nlohmann::ordered_json;

static const DbgGrammar &G = yy_grammar;

// One table entry as the JSON and the text show it: "s4", "r2", "acc", "3"; "" for none.
static std::string entry_text(int row, int token) {
    int n = 0;
    switch (G.action(row, token, &n)) {
    case 's': return "s" + std::to_string(n);
    case 'r': return "r" + std::to_string(n);
    case 'a': return "acc";
    case 'p': return std::to_string(n);
    default: return "";
    }
}

// The right side of production p, in reading order.
static std::vector<std::string> right_side(int p) {
    const char *names[DBG_MAX_RHS];
    int n = G.right(p, names);
    return std::vector<std::string>(names, names + n);
}

// The bottom-up table: one object per state, missing entries are errors.
static json bottom_up_table() {
    json states = json::array();
    for (int s = 0; s < G.rows; ++s) {
        json actions = json::object(), gotos = json::object();
        for (int t = 0; t < G.tokens; ++t) {
            std::string e = entry_text(s, t);
            if (!e.empty()) actions[yy_token_names[t]] = e;
        }
        for (int n = 0; n < G.nonterminals; ++n) {
            int g = G.go_to(s, n);
            if (g >= 0) gotos[G.nonterminal_names[n]] = g;
        }
        states.push_back({{"state", s}, {"actions", actions}, {"gotos", gotos}});
    }
    return {{"states", states}};
}

// The top-down table: nonterminal -> token -> production.
static json top_down_table() {
    json table = json::object();
    for (int n = 0; n < G.rows; ++n) {
        json row = json::object();
        int p = 0;
        for (int t = 0; t < G.tokens; ++t)
            if (G.action(n, t, &p) == 'p') row[yy_token_names[t]] = p;
        table[G.nonterminal_names[n]] = row;
    }
    return table;
}

// The whole description as one JSON object.
std::string dbg_grammar_json() {
    json productions = json::array(), tokens = json::array();
    for (int p = 0; p < G.productions; ++p)
        productions.push_back({{"number", p}, {"left", G.nonterminal_names[G.left(p)]},
                               {"right", right_side(p)}});
    for (int t = 0; t < G.tokens; ++t)
        tokens.push_back({{"name", yy_token_names[t]}, {"number", t}, {"matches", G.token_matches[t]}});
    json all = {{"productions", productions}, {"tokens", tokens},
                {"table", G.kind == DBG_BOTTOM_UP ? bottom_up_table() : top_down_table()}};
    return all.dump();
}

// A text table: the first row is the heading; columns as wide as their widest cell.
static void print_columns(const std::vector<std::vector<std::string>> &rows) {
    std::vector<size_t> width;
    for (const auto &r : rows)
        for (size_t c = 0; c < r.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], r[c].size());
        }
    for (const auto &r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            std::string cell = r[c];
            cell.resize(width[c], ' ');
            line += (c ? "  " : "") + cell;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        printf("  %s\n", line.c_str());
    }
}

// The description for a person: productions, tokens and the table, aligned.
void dbg_print_grammar() {
    printf("%s: grammar\n\nProductions\n", G.program);
    for (int p = 0; p < G.productions; ++p) {
        std::string rhs;
        for (const std::string &s : right_side(p)) rhs += " " + s;
        printf("  %2d  %s ->%s\n", p, G.nonterminal_names[G.left(p)], rhs.c_str());
    }
    printf("\nTokens\n");
    std::vector<std::vector<std::string>> rows;
    for (int t = 0; t < G.tokens; ++t)
        rows.push_back({std::to_string(t), yy_token_names[t], G.token_matches[t]});
    print_columns(rows);
    rows.clear();
    std::vector<std::string> heading{G.kind == DBG_BOTTOM_UP ? "state" : ""};
    for (int t = 0; t < G.tokens; ++t) heading.push_back(yy_token_names[t]);
    if (G.kind == DBG_BOTTOM_UP) {
        printf("\nParse table: sN shift and go to state N, rN reduce by production N, acc accept,\n"
               "a number under a nonterminal the goto state; blank is an error\n");
        heading.push_back("|");
        for (int n = 0; n < G.nonterminals; ++n) heading.push_back(G.nonterminal_names[n]);
    } else {
        printf("\nParse table: the production that expands the nonterminal on top of the stack\n"
               "for each lookahead token; blank is an error\n");
    }
    rows.push_back(heading);
    for (int r = 0; r < G.rows; ++r) {
        std::vector<std::string> row{G.kind == DBG_BOTTOM_UP ? std::to_string(r) : G.nonterminal_names[r]};
        for (int t = 0; t < G.tokens; ++t) row.push_back(entry_text(r, t));
        if (G.kind == DBG_BOTTOM_UP) {
            row.push_back("|");
            for (int n = 0; n < G.nonterminals; ++n) {
                int g = G.go_to(r, n);
                row.push_back(g >= 0 ? std::to_string(g) : "");
            }
        }
        rows.push_back(row);
    }
    print_columns(rows);
}
