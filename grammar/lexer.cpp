// lexer.cpp: the DFA that reads a grammar's tokens. Every typed token becomes a small NFA (a
// literal text, or a pattern's regular expression, built by Thompson's construction); their
// union, with one more for the blanks to skip, becomes a DFA by the subset construction. A DFA
// state accepts the best token among its NFA states: literal texts before patterns, then the
// earlier declaration (the lower symbol number); skipping comes last. Bytes that no state tells
// apart share a class.
//
// Patterns: alternation |, concatenation, the postfix * + ?, parentheses, '.' (any byte but a
// line end), classes [a-z_] and [^...], and backslash escapes (\n \t \r \f \v \a \b \0, \xHH,
// \ooo, or the character itself).
#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <map>

#include "grammar/grammar.h"
#include "grammar/internal.h"

namespace gram {
namespace {

using ByteSet = std::bitset<256>;

struct Nfa {
    struct Node {
        std::vector<std::pair<ByteSet, int>> edges;  // on a byte of the set, to a node
        std::vector<int> empty;                      // without reading
        int accept = DFA_NONE;                       // token accepted here
        int rank = 0;                                // its priority: lower wins
    };
    std::vector<Node> nodes;

    int add() {
        nodes.emplace_back();
        return static_cast<int>(nodes.size()) - 1;
    }
};

// A piece of NFA: entered at start, left at end.
struct Piece {
    int start, end;
};

// The parser of one pattern; on a fault, error says what, and parsing stops.
struct Regex {
    const std::string &text;
    Nfa &nfa;
    size_t pos = 0;
    int depth = 0;  // open parentheses
    std::string error;
    static constexpr int MAX_DEPTH = 500;  // keeps the recursion well inside any stack

    Regex(const std::string &t, Nfa &n) : text(t), nfa(n) {}

    bool more() const { return pos < text.size() && error.empty(); }
    int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }

    Piece piece(const ByteSet &set) {
        Piece p{nfa.add(), nfa.add()};
        nfa.nodes[static_cast<size_t>(p.start)].edges.emplace_back(set, p.end);
        return p;
    }
    Piece empty_piece() {
        Piece p{nfa.add(), nfa.add()};
        nfa.nodes[static_cast<size_t>(p.start)].empty.push_back(p.end);
        return p;
    }
    void link(int from, int to) { nfa.nodes[static_cast<size_t>(from)].empty.push_back(to); }

    // One escaped character; the backslash has been read.
    int escape() {
        if (pos >= text.size()) {
            error = "a backslash ends the pattern";
            return -1;
        }
        int c = static_cast<unsigned char>(text[pos++]);
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'f': return '\f';
        case 'v': return '\v';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'x': {
            int v = 0, n = 0;
            while (n < 2 && isxdigit(peek())) {
                int d = peek();
                v = v * 16 + (isdigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
                ++pos, ++n;
            }
            if (n == 0) error = "\\x without hexadecimal digits";
            return v;
        }
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int n = 1; n < 3 && peek() >= '0' && peek() <= '7'; ++n)
                    v = v * 8 + (text[pos++] - '0');
                if (v > 255) error = "octal escape beyond \\377";
                return v & 255;
            }
            return c;
        }
    }

    // A class; the '[' has been read.
    ByteSet klass() {
        ByteSet set;
        bool negate = peek() == '^';
        if (negate) ++pos;
        bool first = true;
        while (error.empty()) {
            if (pos >= text.size()) {
                error = "missing ']'";
                break;
            }
            int c = static_cast<unsigned char>(text[pos++]);
            if (c == ']' && !first) break;
            first = false;
            if (c == '\\') c = escape();
            int hi = c;
            if (peek() == '-' && pos + 1 < text.size() && text[pos + 1] != ']') {
                ++pos;
                hi = static_cast<unsigned char>(text[pos++]);
                if (hi == '\\') hi = escape();
                if (hi < c) error = "range out of order in a class";
            }
            for (int k = c; k <= hi && k >= 0; ++k) set.set(static_cast<size_t>(k));
        }
        if (negate) set.flip();
        if (set.none() && error.empty()) error = "a class that matches nothing";
        return set;
    }

    // atom: a character, an escape, '.', a class or a parenthesised alternation.
    Piece atom() {
        int c = static_cast<unsigned char>(text[pos++]);
        ByteSet set;
        switch (c) {
        case '(': {
            if (++depth > MAX_DEPTH) {
                error = "parentheses nested too deep";
                return empty_piece();
            }
            Piece p = alternation();
            --depth;
            if (peek() != ')') {
                if (error.empty()) error = "missing ')'";
                return p;
            }
            ++pos;
            return p;
        }
        case '[': return piece(klass());
        case '.':
            set.set();
            set.reset('\n');
            return piece(set);
        case '*':
        case '+':
        case '?':
            error = std::string("nothing to repeat before '") + static_cast<char>(c) + "'";
            return empty_piece();
        case ')': error = "unmatched ')'"; return empty_piece();
        case '\\': c = escape(); break;
        default: break;
        }
        set.set(static_cast<size_t>(c & 255));
        return piece(set);
    }

    // factor: an atom with its postfix operators.
    Piece factor() {
        Piece p = atom();
        while (error.empty() && (peek() == '*' || peek() == '+' || peek() == '?')) {
            int op = text[pos++];
            Piece q{nfa.add(), nfa.add()};
            link(q.start, p.start);
            link(p.end, q.end);
            if (op != '+') link(q.start, q.end);
            if (op != '?') link(p.end, p.start);
            p = q;
        }
        return p;
    }

    // sequence: factors up to '|', ')' or the end.
    Piece sequence() {
        if (!more() || peek() == '|' || peek() == ')') return empty_piece();
        Piece p = factor();
        while (more() && peek() != '|' && peek() != ')') {
            Piece q = factor();
            link(p.end, q.start);
            p.end = q.end;
        }
        return p;
    }

    Piece alternation() {
        Piece p = sequence();
        while (error.empty() && peek() == '|') {
            ++pos;
            Piece q = sequence();
            Piece both{nfa.add(), nfa.add()};
            link(both.start, p.start), link(both.start, q.start);
            link(p.end, both.end), link(q.end, both.end);
            p = both;
        }
        return p;
    }

    Piece parse() {
        Piece p = alternation();
        if (error.empty() && pos < text.size()) error = "unmatched ')'";
        return p;
    }
};

// The NFA states reached from a set without reading, the set sorted.
void empty_closure(const Nfa &nfa, std::vector<int> &set) {
    std::vector<bool> in(nfa.nodes.size(), false);
    for (int s : set) in[static_cast<size_t>(s)] = true;
    for (size_t k = 0; k < set.size(); ++k)
        for (int t : nfa.nodes[static_cast<size_t>(set[k])].empty)
            if (!in[static_cast<size_t>(t)]) in[static_cast<size_t>(t)] = true, set.push_back(t);
    std::sort(set.begin(), set.end());
}

// Whether the piece accepts the empty string.
bool accepts_empty(const Nfa &nfa, const Piece &p) {
    std::vector<int> set{p.start};
    empty_closure(nfa, set);
    return std::binary_search(set.begin(), set.end(), p.end);
}

// The subset construction, breadth-first from the start node's set (DFA state 0): for each
// state, the token it accepts and its successor on every byte. False when it would need more
// than DFA_MAX_STATES states.
bool subset(const Nfa &nfa, int start, std::vector<int> &accept_of,
            std::vector<std::array<int, 256>> &next) {
    std::map<std::vector<int>, int> known;
    std::vector<std::vector<int>> sets;
    std::vector<int> first{start};
    empty_closure(nfa, first);
    known.emplace(first, 0);
    sets.push_back(first);
    for (size_t s = 0; s < sets.size(); ++s) {
        if (sets.size() > static_cast<size_t>(DFA_MAX_STATES)) return false;
        std::array<int, 256> row;
        row.fill(DFA_NONE);
        int accept = DFA_NONE, rank = 0;
        for (int n : sets[s]) {
            const Nfa::Node &node = nfa.nodes[static_cast<size_t>(n)];
            if (node.accept != DFA_NONE && (accept == DFA_NONE || node.rank < rank))
                accept = node.accept, rank = node.rank;
        }
        accept_of.push_back(accept);
        for (int c = 0; c < 256; ++c) {
            std::vector<int> to;
            for (int n : sets[s])
                for (const auto &[set, t] : nfa.nodes[static_cast<size_t>(n)].edges)
                    if (set.test(static_cast<size_t>(c))) to.push_back(t);
            if (to.empty()) continue;
            empty_closure(nfa, to);
            to.erase(std::unique(to.begin(), to.end()), to.end());
            auto [it, added] = known.emplace(to, static_cast<int>(sets.size()));
            if (added) sets.push_back(to);
            row[static_cast<size_t>(c)] = it->second;
        }
        next.push_back(row);
    }
    return true;
}

// Adds a token's NFA: a pattern, or a literal text.
void add_token(Nfa &nfa, int start, const std::string &text, bool pattern, int token, int rank) {
    Piece p{};
    if (pattern) {
        Regex re(text, nfa);
        p = re.parse();
    } else {
        p.start = p.end = nfa.add();
        for (char ch : text) {
            int next = nfa.add();
            ByteSet set;
            set.set(static_cast<unsigned char>(ch));
            nfa.nodes[static_cast<size_t>(p.end)].edges.emplace_back(set, next);
            p.end = next;
        }
    }
    nfa.nodes[static_cast<size_t>(start)].empty.push_back(p.start);
    nfa.nodes[static_cast<size_t>(p.end)].accept = token;
    nfa.nodes[static_cast<size_t>(p.end)].rank = rank;
}

}  // namespace

bool pattern_valid(const std::string &pattern, std::string *why) {
    Nfa nfa;
    int start = nfa.add();
    Regex re(pattern, nfa);
    Piece p = re.parse();
    nfa.nodes[static_cast<size_t>(start)].empty.push_back(p.start);
    nfa.nodes[static_cast<size_t>(p.end)].accept = 0;
    std::vector<int> accept;
    std::vector<std::array<int, 256>> next;
    if (re.error.empty() && accepts_empty(nfa, p)) re.error = "it matches the empty string";
    if (re.error.empty() && !subset(nfa, start, accept, next))
        re.error = "its automaton needs more than " + std::to_string(DFA_MAX_STATES) + " states";
    *why = re.error;
    return re.error.empty();
}

int build_lexer(const Grammar &g, Dfa &d) {
    d = Dfa{};
    Nfa nfa;
    const int start = nfa.add();
    ByteSet tokens_chars;  // characters that are tokens themselves: never skipped
    for (int t = 0; t < g.ntokens; ++t) {
        const Symbol &s = g.symbols[static_cast<size_t>(t)];
        if (s.form == FORM_NONE || s.text.empty()) continue;
        bool pattern = s.form == FORM_PATTERN;
        if (s.form == FORM_CHAR) tokens_chars.set(static_cast<unsigned char>(s.text[0]));
        add_token(nfa, start, s.text, pattern, t, (pattern ? g.ntokens : 0) + t);
    }
    ByteSet blanks;
    for (int c : {' ', '\t', '\n', '\r', '\f', '\v'})
        if (!tokens_chars.test(static_cast<size_t>(c))) blanks.set(static_cast<size_t>(c));
    if (blanks.any()) {
        // Blanks to skip, a run at a time, after every token.
        int a = nfa.add(), b = nfa.add();
        nfa.nodes[static_cast<size_t>(start)].empty.push_back(a);
        nfa.nodes[static_cast<size_t>(a)].edges.emplace_back(blanks, b);
        nfa.nodes[static_cast<size_t>(b)].edges.emplace_back(blanks, b);
        nfa.nodes[static_cast<size_t>(b)].accept = DFA_SKIP;
        nfa.nodes[static_cast<size_t>(b)].rank = 2 * g.ntokens;
    }

    std::vector<std::array<int, 256>> next;
    if (!subset(nfa, start, d.accept, next)) {
        d = Dfa{};
        return 1;
    }

    // Byte classes: bytes whose columns are equal in every state.
    std::map<std::vector<int>, int> columns;
    for (int c = 0; c < 256; ++c) {
        std::vector<int> column;
        for (const auto &row : next) column.push_back(row[static_cast<size_t>(c)]);
        auto [it, added] = columns.emplace(column, d.nclasses);
        if (added) ++d.nclasses;
        d.class_of[static_cast<size_t>(c)] = it->second;
    }
    d.next.assign(next.size() * static_cast<size_t>(d.nclasses), DFA_NONE);
    for (size_t s = 0; s < next.size(); ++s)
        for (int c = 0; c < 256; ++c)
            d.next[s * static_cast<size_t>(d.nclasses) +
                   static_cast<size_t>(d.class_of[static_cast<size_t>(c)])] =
                next[s][static_cast<size_t>(c)];
    d.start = 0;
    return 0;
}

size_t dfa_match(const Dfa &d, const char *text, size_t size, int *token) {
    size_t length = 0;
    *token = DFA_NONE;
    int state = d.start;
    for (size_t i = 0; i < size; ++i) {
        state = d.step(state, static_cast<unsigned char>(text[i]));
        if (state == DFA_NONE) break;
        if (d.accept[static_cast<size_t>(state)] != DFA_NONE)
            *token = d.accept[static_cast<size_t>(state)], length = i + 1;
    }
    return length;
}

}  // namespace gram
