// finish.cpp: turns what the reader read into the numbered grammar, as bison numbers it, and
// checks it as bison does: symbols used but never defined, nonterminals that derive no string
// of tokens (errors), unreachable nonterminals and their rules, unused tokens (warnings).
// Rules of unreachable nonterminals go last, and those nonterminals after the others, as bison
// moves them, so that every number matches bison's report.
#include <algorithm>

#include "grammar/grammar.h"
#include "grammar/internal.h"

namespace gram {
namespace {

// Raises g.errors along with the list, and finish_grammar tests that count to decide whether to go
// on, so an error pushed to the list directly would not stop it.
void add_error(Grammar &g, int line, int column, const std::string &message) {
    g.diagnostics.push_back({true, line, column, message});
    ++g.errors;
}

// Leaves g.errors alone, so a grammar with warnings still gets its numbers and productions.
void add_warning(Grammar &g, int line, int column, const std::string &message) {
    g.diagnostics.push_back({false, line, column, message});
}

// Symbols used in a rule but neither a token nor given a rule.
void check_defined(Grammar &g, std::vector<Pending> &pending) {
    for (Pending &p : pending)
        if (p.cls == CLASS_NONE && p.used) {
            add_error(
                g, p.line, p.column,
                "symbol '" + p.name + "' is used, but is not defined as a token and has no rules");
            p.cls = CLASS_NTERM;  // as bison goes on, to find the later faults too
        }
}

// A mid-rule action whose value a later action of its rule names ($N) is @N, not $@N.
void name_midrules(ReadResult &res) {
    // Positions count from 0 and $N from 1, so a mid-rule action at position 1 is $2 to the
    // actions after it. An action at the same position or earlier does not count, even if it names
    // that number.
    for (const RawRule &rule : res.rules)
        for (size_t m = 0; m < rule.midrules.size(); ++m) {
            int position = rule.mid_positions[m];
            bool named = false;
            for (const auto &[at, refs] : rule.code_refs)
                if (at > position &&
                    std::find(refs.begin(), refs.end(), position + 1) != refs.end())
                    named = true;
            // A midrules entry is an index into res.rules; the left side of that rule is the
            // symbol to rename.
            Pending &p = res.pending[static_cast<size_t>(
                res.rules[static_cast<size_t>(rule.midrules[m])].lhs)];
            // $@1 becomes @1. The prefix test leaves a name already shortened as it is.
            if (named && p.name.rfind("$@", 0) == 0) p.name = p.name.substr(1);
        }
}

}  // namespace

// Appends to g.symbols and g.productions and then indexes them by number, so both must be empty on
// entry. A return on errors leaves both untouched, with just the diagnostics added. The name
// changes in name_midrules must come before the symbols are built, since those copy the names.
void finish_grammar(Grammar &g, ReadResult &res) {
    std::vector<Pending> &pending = res.pending;
    check_defined(g, pending);
    name_midrules(res);

    // Without an explicit start symbol the left side of the first rule serves; it has a rule by
    // its origin, so the checks below concern the explicit one alone.
    int start = res.start_symbol >= 0 ? res.start_symbol : res.first_rule_lhs;
    if (res.start_symbol >= 0) {
        const Pending &s = pending[static_cast<size_t>(res.start_symbol)];
        if (s.cls == CLASS_TOKEN)
            add_error(g, res.start_line, res.start_column,
                      "the start symbol " + s.name + " is a token");
        else if (!s.has_rules)
            add_error(g, res.start_line, res.start_column,
                      "start symbol " + s.name + " does not derive any sentence");
    }
    // With no start there is nothing to number from, and the lines below use start as an index.
    // This case adds no diagnostic of its own.
    if (start < 0 || g.errors) return;

    // Productive nonterminals, to a fixed point over the rules.
    std::vector<bool> productive(pending.size(), false);
    for (size_t i = 0; i < pending.size(); ++i) productive[i] = pending[i].cls == CLASS_TOKEN;
    // A left side becomes productive once one of its rules has a wholly productive right side; an
    // empty right side passes at once. For e: e '+' t | t and t: NUM, the first pass marks t, the
    // second marks e through e: t, and the third changes nothing and ends the loop. Marks are
    // never withdrawn, so it must end.
    for (bool changed = true; changed;) {
        changed = false;
        for (const RawRule &rule : res.rules) {
            if (productive[static_cast<size_t>(rule.lhs)]) continue;
            if (std::all_of(rule.rhs.begin(), rule.rhs.end(), [&](const RawSymbol &s) {
                    return productive[static_cast<size_t>(s.symbol)];
                }))
                productive[static_cast<size_t>(rule.lhs)] = changed = true;
        }
    }
    // Unreachable nonterminals are tested here too, so one that derives nothing is an error and
    // not merely a useless symbol. A fault of the start is placed at its explicit declaration if
    // there is one, else at its definition.
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].cls == CLASS_NTERM && !productive[i]) {
            const Pending &p = pending[i];
            if (static_cast<int>(i) == start && res.start_symbol >= 0)
                add_error(g, res.start_line, res.start_column,
                          "start symbol " + p.name + " does not derive any sentence");
            else if (static_cast<int>(i) == start)
                add_error(g, p.def_line, p.def_column,
                          "start symbol " + p.name + " does not derive any sentence");
            else
                add_error(g, p.def_line, p.def_column,
                          "nonterminal " + p.name + " derives no string of tokens");
        }
    if (g.errors) return;

    // Reachable nonterminals, from the start symbol.
    std::vector<bool> reachable(pending.size(), false);
    reachable[static_cast<size_t>(start)] = true;
    // Spreads from the start through the rules of reached left sides until a pass adds nothing.
    // Tokens are marked as well as nonterminals, which the unused token warning at the end relies
    // on.
    for (bool changed = true; changed;) {
        changed = false;
        for (const RawRule &rule : res.rules) {
            if (!reachable[static_cast<size_t>(rule.lhs)]) continue;
            for (const RawSymbol &s : rule.rhs)
                if (!reachable[static_cast<size_t>(s.symbol)])
                    reachable[static_cast<size_t>(s.symbol)] = changed = true;
            // A symbol named by %prec in a reached rule counts as reached although it is not on
            // the right side.
            if (rule.prec_symbol >= 0) reachable[static_cast<size_t>(rule.prec_symbol)] = true;
        }
    }

    // Symbol numbers: $end, error, $undefined, the tokens in order; $accept, then the
    // reachable nonterminals in order, then the others.
    std::vector<int> number(pending.size(), -1);
    // These lists hold indexes into pending, not symbol numbers; number translates from the one to
    // the other as symbols are appended.
    std::vector<int> tokens, nterms, useless;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].cls == CLASS_TOKEN && pending[i].order >= 0 && !pending[i].is_end)
            tokens.push_back(static_cast<int>(i));
        if (pending[i].cls == CLASS_NTERM)
            (reachable[i] ? nterms : useless).push_back(static_cast<int>(i));
    }
    // Makes a comparison of two pending indexes from a function that picks the sort key. The key
    // is captured by value because the parameter is gone by the time std::sort calls the
    // comparison.
    auto by = [&](auto key) {
        return [&, key](int a, int b) {
            return key(pending[static_cast<size_t>(a)]) < key(pending[static_cast<size_t>(b)]);
        };
    };
    std::sort(tokens.begin(), tokens.end(), by([](const Pending &p) { return p.order; }));
    std::sort(nterms.begin(), nterms.end(), by([](const Pending &p) { return p.nterm_order; }));
    std::sort(useless.begin(), useless.end(), by([](const Pending &p) { return p.nterm_order; }));
    // Numbers are given in list order, so appending the useless ones keeps the reachable
    // nonterminals contiguous.
    nterms.insert(nterms.end(), useless.begin(), useless.end());

    auto predefined = [](const char *name, TokenForm form) {
        Symbol s{name, true, 0, 0, form, "", 0, ASSOC_NONE, false};
        return s;
    };
    // These three pushes must stay in this order: END_TOKEN, ERROR_TOKEN and UNDEF_TOKEN are used
    // as indexes below.
    g.symbols.push_back(predefined("$end", FORM_NONE));
    g.symbols.push_back(predefined("error", FORM_NONE));
    g.symbols.push_back(predefined("$undefined", FORM_NONE));
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].is_end && pending[i].cls == CLASS_TOKEN) {
            // %token NAME 0: the end of input under the grammar's own name.
            number[i] = END_TOKEN;
            g.symbols[END_TOKEN].name =
                pending[i].alias.empty() ? pending[i].name : pending[i].alias;
            g.symbols[END_TOKEN].line = pending[i].line,
            g.symbols[END_TOKEN].column = pending[i].column;
            g.symbols[END_TOKEN].used = pending[i].used;
        }
    // Slot 0 of pending is the error token. It can carry a precedence level, which productions may
    // take over later.
    const Pending &error = pending[0];
    number[0] = ERROR_TOKEN;
    g.symbols[ERROR_TOKEN].prec = error.prec, g.symbols[ERROR_TOKEN].assoc = error.assoc;
    g.symbols[ERROR_TOKEN].used = error.used;
    for (int i : tokens) {
        const Pending &p = pending[static_cast<size_t>(i)];
        // The number is the size before the push, so the first token of the grammar gets 3.
        number[static_cast<size_t>(i)] = static_cast<int>(g.symbols.size());
        Symbol s{p.alias.empty() ? p.name : p.alias,
                 true,
                 p.line,
                 p.column,
                 p.form,
                 p.name,
                 p.prec,
                 p.assoc,
                 p.used};
        // The first case that fits decides what is typed: a pattern wins over a character, and
        // that over an alias. A name that is itself quoted loses its quotes, "->" with four
        // characters giving the two of ->. Otherwise the form stays and the text is the name.
        if (!p.pattern.empty())
            s.form = FORM_PATTERN, s.text = p.pattern;
        else if (p.form == FORM_CHAR)
            s.text = p.typed;
        else if (!p.alias.empty())
            s.form = FORM_ALIAS, s.text = p.typed_alias;
        else if (p.name[0] == '"')
            s.form = FORM_ALIAS, s.text = p.name.substr(1, p.name.size() - 2);
        g.symbols.push_back(s);
    }
    // Must be taken between the last token and $accept, since is_token compares against it.
    g.ntokens = static_cast<int>(g.symbols.size());
    // Bison's token numbers: a character literal keeps its code, a declared number stays, and
    // the others ($undefined first) count on from the largest of those and 256.
    int max_code = 256;
    // The largest declared number has to be known before any is handed out, or a counted one could
    // collide with it. With A declared as 300, '+' and B undeclared: $undefined gets 301, '+'
    // keeps 43 and B gets 302. With none declared, $undefined is 257 and counting goes on from
    // 258.
    for (int i : tokens) max_code = std::max(max_code, pending[static_cast<size_t>(i)].user_code);
    g.symbols[END_TOKEN].code = 0;
    g.symbols[ERROR_TOKEN].code = 256;
    g.symbols[UNDEF_TOKEN].code = ++max_code;
    for (int i : tokens) {
        Symbol &s = g.symbols[static_cast<size_t>(number[static_cast<size_t>(i)])];
        int user = pending[static_cast<size_t>(i)].user_code;
        // The cast keeps a byte above 127 from giving a negative code where char is signed.
        s.code = user >= 0             ? user
                 : s.form == FORM_CHAR ? static_cast<unsigned char>(s.text[0])
                                       : ++max_code;
    }
    g.symbols.push_back({"$accept", false, 0, 0, FORM_NONE, "", 0, ASSOC_NONE, true});
    for (int i : nterms) {
        const Pending &p = pending[static_cast<size_t>(i)];
        number[static_cast<size_t>(i)] = static_cast<int>(g.symbols.size());
        // The start counts as used even if no rule mentions it, since $accept does.
        g.symbols.push_back(
            {p.name, false, p.line, p.column, FORM_NONE, "", 0, ASSOC_NONE, p.used || i == start});
    }
    g.start = number[static_cast<size_t>(start)];
    g.uses_error = error.used;

    // Productions: $accept -> start, the reachable rules in order, then the others.
    std::vector<int> order, tail;
    // Both lists keep the written order within themselves.
    for (size_t k = 0; k < res.rules.size(); ++k)
        (reachable[static_cast<size_t>(res.rules[k].lhs)] ? order : tail)
            .push_back(static_cast<int>(k));
    order.insert(order.end(), tail.begin(), tail.end());
    std::vector<int> index_of(res.rules.size(), -1);
    // Maps a rule's index as read to its production number, one higher because production 0 is
    // $accept. If the second of three rules is unreachable, the order is 0, 2, 1 and the numbers
    // are 1, 3, 2. It is filled before the productions are built because a mid-rule action's rule
    // can precede its holder.
    for (size_t k = 0; k < order.size(); ++k)
        index_of[static_cast<size_t>(order[k])] = static_cast<int>(k) + 1;
    // g.ntokens is the number of $accept, the first symbol after the tokens. The right side is the
    // start alone, without $end.
    g.productions.push_back({g.ntokens, {g.start}, -1, 0, ASSOC_NONE, 0, 0, -1, true});
    for (int k : order) {
        const RawRule &rule = res.rules[static_cast<size_t>(k)];
        Production p{number[static_cast<size_t>(rule.lhs)],
                     {},
                     -1,
                     0,
                     ASSOC_NONE,
                     rule.line,
                     rule.column,
                     rule.midrule ? index_of[static_cast<size_t>(rule.holder_index)] : -1,
                     reachable[static_cast<size_t>(rule.lhs)]};
        // An empty right side keeps the position of the rule itself.
        if (!rule.rhs.empty()) p.line = rule.rhs[0].line, p.column = rule.rhs[0].column;
        for (const RawSymbol &s : rule.rhs) {
            int n = number[static_cast<size_t>(s.symbol)];
            p.rhs.push_back(n);
            // Each token overwrites the one before, so the last one stays: e '+' e '*' e takes
            // '*'. With default_prec off, just %prec can give a precedence.
            if (res.default_prec && g.is_token(n)) p.prec_symbol = n;
        }
        // Comes after the loop so that %prec overrides the last token.
        if (rule.prec_symbol >= 0) {
            p.prec_symbol = number[static_cast<size_t>(rule.prec_symbol)];
            const Pending &ps = pending[static_cast<size_t>(rule.prec_symbol)];
            if (!ps.declared && ps.form != FORM_CHAR)  // where bison puts it: the rule's start
                add_warning(g, p.line, p.column, "token for %prec is not defined: " + ps.name);
        }
        // The level is copied from the finished symbols. A production without such a token keeps
        // level 0 and ASSOC_NONE.
        if (p.prec_symbol >= 0 && g.is_token(p.prec_symbol)) {
            p.prec = g.symbols[static_cast<size_t>(p.prec_symbol)].prec;
            p.assoc = g.symbols[static_cast<size_t>(p.prec_symbol)].assoc;
        }
        g.productions.push_back(p);
    }

    // The list is already sorted, so these warnings follow the order of the symbol numbers.
    for (int i : useless) {
        const Pending &p = pending[static_cast<size_t>(i)];
        add_warning(g, p.def_line, p.def_column, "nonterminal useless in grammar: " + p.name);
    }
    // Bison's report lists these under "Terminals unused in grammar".
    for (int i : tokens) {
        // A token is reported when it is neither marked used nor reached from the start, under the
        // same name its symbol got: the alias if it has one.
        const Pending &p = pending[static_cast<size_t>(i)];
        if (!p.used && !reachable[static_cast<size_t>(i)])
            add_warning(g, p.line, p.column,
                        "terminal unused in grammar: " + (p.alias.empty() ? p.name : p.alias));
    }
}

}  // namespace gram
