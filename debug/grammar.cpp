// grammar.cpp: the program's grammar and parse table, from its own description (yy_grammar),
// as one JSON object (--grammar=json, the page of --html) or as aligned text (--grammar).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug/env.h"

using json = nlohmann::ordered_json;

// Turns the grammar behind G into two views: dbg_grammar_json returns one JSON text, and
// dbg_print_grammar prints aligned columns to standard output. Both take the table entries from G
// and the explanations from dbg_lr_facts or dbg_ll_facts, and G.kind decides between the bottom-up
// and the top-down branch. entry_text and ranked_tokens serve both views, so a change there shows
// in both. dbg_grammar_state is shared too: it narrows the states to one and has to be set before
// either view is asked for.
static const DbgGrammar &G = yy_grammar;

// One table entry as the JSON and the text show it: "s4", "r2", "acc", "3"; "" for none.
static std::string entry_text(int row, int token) {
    // The letter G.action returns is the kind of entry; its number comes back through n. Kind 's'
    // with n = 4 gives "s4", while accept ignores n.
    int n = 0;
    switch (G.action(row, token, &n)) {
    case 's': return "s" + std::to_string(n);
    case 'r': return "r" + std::to_string(n);
    case 'a': return "acc";
    // A top-down entry is the bare production number. Production 0 gives "0", which callers can
    // still tell from the empty string of a missing entry.
    case 'p': return std::to_string(n);
    default: return "";
    }
}

// The right side of production p, in reading order.
static std::vector<std::string> right_side(int p) {
    // G.right returns the length and points names at the symbols. A production with an empty right
    // side has n = 0 and gives an empty vector, so an empty array in the JSON.
    const char *const *names = nullptr;
    int n = G.right(p, &names);
    return std::vector<std::string>(names, names + n);
}

// Token names of a set.
static json token_names(const DbgTokenSet &set) {
    // Made an array explicitly: a default json value is null, and an empty set would then come out
    // as null instead of [].
    json names = json::array();
    for (int t : dbg_token_list(set)) names.push_back(yy_token_names[t]);
    return names;
}

// Where a state's entries come from: its items, the item behind each entry, its conflicts.
static void state_facts(json &state, const DbgLrState &f) {
    // The explicit kinds keep a state without items, reasons or conflicts at [] and {} rather than
    // null.
    json items = json::array(), reasons = json::object(), conflicts = json::array();
    for (const DbgItem &it : f.items)
        items.push_back({{"production", it.production}, {"dot", it.dot}, {"kernel", it.kernel},
                         {"lookaheads", token_names(it.lookaheads)}});
    // Bounded by the facts' own length as well as by G.tokens, so a shorter actions vector is not
    // read past its end. A kind of 0 means no entry, hence no reason.
    for (int t = 0; t < G.tokens && static_cast<size_t>(t) < f.actions.size(); ++t)
        if (const DbgLrEntry &e = f.actions[static_cast<size_t>(t)]; e.kind)
            reasons[yy_token_names[t]] = {{"production", e.production}, {"dot", e.dot}};
    // Gotos go into the same reasons object as the actions, keyed by name. A nonterminal named
    // like a token would replace that token's reason.
    for (int n = 0; n < G.nonterminals && static_cast<size_t>(n) < f.gotos.size(); ++n)
        if (const DbgLrEntry &e = f.gotos[static_cast<size_t>(n)]; e.kind)
            reasons[G.nonterminal_names[n]] = {{"production", e.production}, {"dot", e.dot}};
    // A conflict no precedence settles is "none" in the two compilers' schema (they have
    // none), "default" where unsettled ones are counted.
    const char *unsettled = G.report_unsettled ? "default" : "none";
    // other >= 0 marks a reduce/reduce conflict, where reduce is the production chosen and other
    // the one given up. Otherwise it is shift/reduce, and shift holds the target state.
    for (const DbgConflict &c : f.conflicts) {
        const char *rule = c.rule == DBG_SETTLED_PRECEDENCE ? "precedence"
                           : c.rule == DBG_SETTLED_ASSOCIATIVITY ? "associativity" : unsettled;
        if (c.other >= 0)
            conflicts.push_back({{"token", yy_token_names[c.token]}, {"reduce", c.reduce}, {"other", c.other},
                                 {"chosen", "reduce"}, {"rule", rule}});
        else
            conflicts.push_back({{"token", yy_token_names[c.token]}, {"shift", c.shift}, {"reduce", c.reduce},
                                 {"chosen", c.error ? "error" : c.shift_chosen ? "shift" : "reduce"},
                                 {"rule", rule}});
    }
    state["items"] = items;
    state["reasons"] = reasons;
    state["conflicts"] = conflicts;
}

// The one state to show; a negative value shows them all. A number past the last row matches
// nothing, and the JSON then has an empty states array.
int dbg_grammar_state = -1;

// The conflicts no precedence settles, as yacc counts them: shift/reduce, reduce/reduce.
static void count_unsettled(int *shift_reduce, int *reduce_reduce) {
    *shift_reduce = *reduce_reduce = 0;
    // Goes through every state whatever dbg_grammar_state says, so the totals are those of the
    // whole grammar even when one state is shown.
    for (const DbgLrState &st : dbg_lr_facts().states)
        for (const DbgConflict &c : st.conflicts)
            if (c.rule == DBG_SETTLED_NOT) ++*(c.other >= 0 ? reduce_reduce : shift_reduce);
}

// The bottom-up table: one object per state, missing entries are errors.
static json bottom_up_table() {
    json states = json::array();
    const DbgLrFacts &facts = dbg_lr_facts();
    for (int s = 0; s < G.rows; ++s) {
        // With this filter the position in the array is no longer the state number, which is why
        // each object carries its own "state".
        if (dbg_grammar_state >= 0 && s != dbg_grammar_state) continue;
        json actions = json::object(), gotos = json::object();
        for (int t = 0; t < G.tokens; ++t) {
            std::string e = entry_text(s, t);
            if (!e.empty()) actions[yy_token_names[t]] = e;
        }
        for (int n = 0; n < G.nonterminals; ++n) {
            // Negative means no goto. State 0 is a valid number, so the test is >= 0 and not a
            // plain truth test.
            int g = G.go_to(s, n);
            if (g >= 0) gotos[G.nonterminal_names[n]] = g;
        }
        json state = {{"state", s}, {"actions", actions}, {"gotos", gotos}};
        // A state beyond the end of the facts still gets its actions and gotos, but no items,
        // reasons or conflicts keys.
        if (static_cast<size_t>(s) < facts.states.size()) state_facts(state, facts.states[static_cast<size_t>(s)]);
        states.push_back(state);
    }
    // The library reads a list of pairs that each begin with a string as an object, so this is
    // {"states": [...]}, not nested arrays.
    return {{"states", states}};
}

// The top-down table: nonterminal -> token -> production.
static json top_down_table() {
    json table = json::object();
    // The rows of a top-down table are nonterminals, so n also indexes their names.
    for (int n = 0; n < G.rows; ++n) {
        json row = json::object();
        int p = 0;
        for (int t = 0; t < G.tokens; ++t)
            if (G.action(n, t, &p) == 'p') row[yy_token_names[t]] = p;
        // Stored even when empty: a nonterminal without entries shows as {} and is not left out.
        table[G.nonterminal_names[n]] = row;
    }
    return table;
}

// FIRST, FOLLOW, nullable and why each entry is in the top-down table.
static void top_down_facts(json &all) {
    const DbgLlFacts &f = dbg_ll_facts();
    json first = json::object(), follow = json::object(), nullable = json::array(),
         reasons = json::object();
    // The facts are indexed without a size check here, unlike in state_facts: they need an element
    // for each nonterminal and, in entries, for each token.
    for (int n = 0; n < G.nonterminals; ++n) {
        const char *name = G.nonterminal_names[n];
        first[name] = token_names(f.first[static_cast<size_t>(n)]);
        follow[name] = token_names(f.follow[static_cast<size_t>(n)]);
        if (f.nullable[static_cast<size_t>(n)]) nullable.push_back(name);
        // The same shape as the table, nonterminal then token, so one pair of keys finds both the
        // production and its reason.
        json row = json::object();
        for (int t = 0; t < G.tokens; ++t)
            if (const DbgLlEntry &e = f.entries[static_cast<size_t>(n)][static_cast<size_t>(t)]; e.production >= 0)
                row[yy_token_names[t]] = e.why == 'f' ? "first" : "follow";
        reasons[name] = row;
    }
    all["first"] = first;
    all["follow"] = follow;
    all["nullable"] = nullable;
    all["reasons"] = reasons;
}

// The tokens that have a precedence, lowest first (ties in token order).
static std::vector<int> ranked_tokens() {
    std::vector<int> ranked;
    for (int t = 0; t < G.tokens; ++t)
        if (G.precedence && G.precedence[t] > 0) ranked.push_back(t);
    // Stability is what keeps ties in token order: levels 2, 1, 2 for tokens 5, 6, 7 give 6, 5, 7.
    std::stable_sort(ranked.begin(), ranked.end(), [](int a, int b) { return G.precedence[a] < G.precedence[b]; });
    return ranked;
}

static const char *associativity_name(int t) {
    // A grammar without an associativity array, or a token marked neither l nor r, is reported as
    // "nonassoc".
    char a = G.associativity ? G.associativity[t] : 0;
    return a == 'l' ? "left" : a == 'r' ? "right" : "nonassoc";
}

// The whole description as one JSON object.
std::string dbg_grammar_json() {
    json productions = json::array(), tokens = json::array();
    for (int p = 0; p < G.productions; ++p)
        productions.push_back({{"number", p}, {"left", G.nonterminal_names[G.left(p)]},
                               {"right", right_side(p)}});
    for (int t = 0; t < G.tokens; ++t)
        tokens.push_back({{"name", yy_token_names[t]}, {"number", t}, {"matches", G.token_matches[t]}});
    json precedence = json::array();
    for (int t : ranked_tokens())
        precedence.push_back({{"token", yy_token_names[t]}, {"level", G.precedence[t]},
                              {"associativity", associativity_name(t)}});
    // ordered_json keeps keys in the order they are inserted, so the order written here is the
    // order in the output.
    json all = {{"format_version", DBG_JSON_FORMAT_VERSION},
                {"kind", G.kind == DBG_BOTTOM_UP ? "bottom-up" : "top-down"},
                {"productions", productions}, {"tokens", tokens}, {"precedence", precedence},
                {"table", G.kind == DBG_BOTTOM_UP ? bottom_up_table() : top_down_table()}};
    if (G.kind == DBG_TOP_DOWN) top_down_facts(all);
    if (G.more_json) {
        // The extra text must be valid JSON, since parse throws otherwise. Its top-level keys are
        // merged into the object, and one that already exists is replaced.
        json more = json::parse(G.more_json());
        for (const auto &[key, value] : more.items()) all[key] = value;
    }
    if (G.report_unsettled) {
        int sr = 0, rr = 0;
        count_unsettled(&sr, &rr);
        // Written after the merge, so these counts win over an "unsettled" key in the extra JSON.
        all["unsettled"] = {{"shift/reduce", sr}, {"reduce/reduce", rr}};
    }
    return dbg_json_text(all);
}

// A text table: the first row is the heading; columns as wide as their widest cell.
static void print_columns(const std::vector<std::vector<std::string>> &rows) {
    std::vector<size_t> width;
    for (const auto &r : rows)
        for (size_t c = 0; c < r.size(); ++c) {
            // Rows may differ in length. The widths grow as longer rows turn up, and a short row
            // has no say in the columns it lacks.
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], r[c].size());
        }
    for (const auto &r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            std::string cell = r[c];
            // Only ever pads, as the width is the largest cell's: "s4" in a column of width 5 gets
            // three blanks. Widths count bytes, so the columns line up for one-byte characters.
            cell.resize(width[c], ' ');
            line += (c ? "  " : "") + cell;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        printf("  %s\n", line.c_str());
    }
}

// Token names of a set, joined by blanks.
static std::string joined_names(const DbgTokenSet &set) {
    std::string text;
    for (int t : dbg_token_list(set)) {
        if (!text.empty()) text += ' ';
        text += yy_token_names[t];
    }
    return text;
}

// A settled conflict in words: "shift 7 or reduce by 1: shift, STAR binds tighter than PLUS".
std::string dbg_conflict_text(const DbgConflict &c) {
    std::string token = yy_token_names[c.token];
    // Reduce/reduce is finished here, because precedence plays no part in it. The closing words
    // are fixed and count on reduce being the lower-numbered production.
    if (c.other >= 0)
        return "reduce by " + std::to_string(c.reduce) + " or by " + std::to_string(c.other) + ": reduce by " +
               std::to_string(c.reduce) + ", the earlier production";
    std::string text = "shift " + std::to_string(c.shift) + " or reduce by " + std::to_string(c.reduce) +
                       ": " + (c.error ? "error" : c.shift_chosen ? "shift" : "reduce");
    // The operator the production's precedence comes from: its last token that has one.
    const char *const *names = nullptr;
    std::string op;
    // Searches from the right end and stops at the first symbol that is a token with a precedence.
    // For a right side of expr PLUS expr it passes the last expr and stops at PLUS.
    for (int i = G.right(c.reduce, &names) - 1; i >= 0 && op.empty(); --i)
        for (int t = 0; t < G.tokens; ++t)
            if (G.precedence && G.precedence[t] && strcmp(names[i], yy_token_names[t]) == 0) op = names[i];
    if (op.empty()) op = "production " + std::to_string(c.reduce);  // its precedence from %prec
    // Choosing the shift means the lookahead token won; choosing the reduction means the
    // production's operator did.
    if (c.rule == DBG_SETTLED_PRECEDENCE)
        return text + ", " + (c.shift_chosen ? token + " binds tighter than " + op
                                             : op + " binds tighter than " + token);
    // The error flag is tested first, giving "nonassociative". Otherwise a shift groups to the
    // right and a reduction to the left.
    if (c.rule == DBG_SETTLED_ASSOCIATIVITY)
        return text + ", " + token + " is " + (c.error ? "non" : c.shift_chosen ? "right-" : "left-") + "associative";
    return text + ", no precedence applies";
}

// Every state's items, the item behind each entry, and the settled conflicts.
static void print_lr_facts() {
    printf("\nItems of each state, with their LALR(1) lookaheads; * marks the kernel, and each\n"
           "entry is followed by the item that calls for it\n");
    const DbgLrFacts &f = dbg_lr_facts();
    for (size_t s = 0; s < f.states.size(); ++s) {
        // The sign test has to come first: -1 converted to size_t is a huge number that no state
        // equals, and every state would be skipped.
        if (dbg_grammar_state >= 0 && s != static_cast<size_t>(dbg_grammar_state)) continue;
        const DbgLrState &st = f.states[s];
        printf("\n  state %zu\n", s);
        std::vector<std::vector<std::string>> rows;
        for (const DbgItem &it : st.items)
            rows.push_back({it.kernel ? "  *" : "   ", dbg_item_text(it.production, it.dot),
                            "[" + joined_names(it.lookaheads) + "]"});
        print_columns(rows);
        // Items and entries are separate tables, so that long item texts do not widen the columns
        // of the entries.
        rows.clear();
        for (int t = 0; t < G.tokens && static_cast<size_t>(t) < st.actions.size(); ++t)
            if (const DbgLrEntry &e = st.actions[static_cast<size_t>(t)]; e.kind)
                rows.push_back({"   ", yy_token_names[t], entry_text(static_cast<int>(s), t),
                                dbg_item_text(e.production, e.dot)});
        // The goto's number is taken from the facts here, while an action's text comes from the
        // table through entry_text.
        for (int n = 0; n < G.nonterminals && static_cast<size_t>(n) < st.gotos.size(); ++n)
            if (const DbgLrEntry &e = st.gotos[static_cast<size_t>(n)]; e.kind)
                rows.push_back({"   ", G.nonterminal_names[n], std::to_string(e.value),
                                dbg_item_text(e.production, e.dot)});
        print_columns(rows);
        for (const DbgConflict &c : st.conflicts)
            printf("     conflict on %s: %s\n", yy_token_names[c.token], dbg_conflict_text(c).c_str());
    }
}

// Nullable, FIRST and FOLLOW, and whether each entry comes from FIRST or FOLLOW.
static void print_ll_facts() {
    const DbgLlFacts &f = dbg_ll_facts();
    printf("\nNullable, FIRST and FOLLOW (action symbols derive the empty string)\n");
    // The first row is the heading; its empty first cell stands over the nonterminal names.
    std::vector<std::vector<std::string>> rows{{"", "nullable", "FIRST", "FOLLOW"}};
    for (int n = 0; n < G.nonterminals; ++n)
        rows.push_back({G.nonterminal_names[n], f.nullable[static_cast<size_t>(n)] ? "yes" : "no",
                        joined_names(f.first[static_cast<size_t>(n)]), joined_names(f.follow[static_cast<size_t>(n)])});
    print_columns(rows);
    printf("\nWhy each entry: first, the token is in FIRST of the right side; follow, the right\n"
           "side is nullable and the token is in FOLLOW of the left side\n");
    rows.clear();
    for (int n = 0; n < G.nonterminals; ++n)
        for (int t = 0; t < G.tokens; ++t)
            if (const DbgLlEntry &e = f.entries[static_cast<size_t>(n)][static_cast<size_t>(t)]; e.production >= 0)
                rows.push_back({G.nonterminal_names[n], yy_token_names[t], std::to_string(e.production),
                                e.why == 'f' ? "first" : "follow", dbg_production_text(e.production)});
    print_columns(rows);
}

// The description for a person: productions, tokens and the table, aligned.
void dbg_print_grammar() {
    // Single-state output ends here, without the productions, the tokens and the full table.
    if (dbg_grammar_state >= 0) {  // one state: its items, entries and conflicts
        printf("%s: state %d of %d\n", G.program, dbg_grammar_state, G.rows);
        print_lr_facts();
        return;
    }
    printf("%s: grammar\n\nProductions\n", G.program);
    for (int p = 0; p < G.productions; ++p) printf("  %2d  %s\n", p, dbg_production_text(p).c_str());
    printf("\nTokens\n");
    // One vector serves several tables in turn. It must be cleared after each print, or the old
    // rows would appear again and widen the next table.
    std::vector<std::vector<std::string>> rows;
    for (int t = 0; t < G.tokens; ++t)
        rows.push_back({std::to_string(t), yy_token_names[t], G.token_matches[t]});
    print_columns(rows);
    rows.clear();
    if (!ranked_tokens().empty()) {
        printf("\nPrecedence, lowest first (a production has that of its last token that has one)\n");
        for (int t : ranked_tokens())
            rows.push_back({std::to_string(G.precedence[t]), associativity_name(t), yy_token_names[t]});
        print_columns(rows);
        rows.clear();
    }
    std::vector<std::string> heading{G.kind == DBG_BOTTOM_UP ? "state" : ""};
    for (int t = 0; t < G.tokens; ++t) heading.push_back(yy_token_names[t]);
    if (G.kind == DBG_BOTTOM_UP) {
        printf("\nParse table: sN shift and go to state N, rN reduce by production N, acc accept,\n"
               "a number under a nonterminal the goto state; blank is an error\n");
        // This bar is a column of its own between actions and gotos. The rows below add one at the
        // same place; without it their gotos would stand one column off the headings.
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
                // State 0 prints as "0"; only a negative goto leaves the cell blank.
                row.push_back(g >= 0 ? std::to_string(g) : "");
            }
        }
        rows.push_back(row);
    }
    // Printed once all rows are in, since the column widths depend on every cell.
    print_columns(rows);
    if (G.kind == DBG_BOTTOM_UP)
        print_lr_facts();
    else
        print_ll_facts();
}
