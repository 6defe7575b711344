// read.cpp: the grammar file's reader. A scanner turns the file into its words (identifiers,
// literals, directives, punctuation; code in braces, prologues and comments skipped as whole
// words), and a recursive-descent parser reads declarations, rules and the epilogue from them.
// Symbols get their numbers as bison gives them: a token when it is first declared or written
// as a literal, a nonterminal when its first rule (or mid-rule action) is read.
//
// Scanner functions are named scan_*, parser functions parse_*; both record errors in the
// Grammar and go on, so that one run reports every fault.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "grammar/grammar.h"
#include "grammar/internal.h"

namespace gram {
namespace {

enum Kind {
    W_EOF,
    W_ID,         // an identifier
    W_ID_COLON,   // an identifier that starts a rule (a ':' follows it)
    W_CHAR,       // 'c'
    W_STRING,     // "text"
    W_INT,        // a number
    W_DIRECTIVE,  // %word
    W_SECTION,    // %%
    W_COLON,      // :
    W_BAR,        // |
    W_SEMI,       // ;
    W_TAG,        // <tag>
    W_CODE,       // { ... } or %?{ ... }
    W_PROLOGUE,   // %{ ... %}
    W_PATTERN,    // /regex/
    W_BRACKET,    // [name]
    W_EQUAL,      // = (in %define)
    W_OTHER,      // a character that starts nothing
};

struct Word {
    Kind kind = W_EOF;
    std::string text;  // as written (literals with their quotes), or the decoded value
    int value = 0;     // W_CHAR: the character; W_INT: the number
    int line = 1, column = 1;
    bool uses_value = false;  // W_CODE: holds $$ (a mid-rule action whose value is set)
    std::vector<int> refs;    // W_CODE: the $N it names
};

struct Reader {
    Grammar &g;
    const std::string &src;
    size_t pos = 0;
    int line = 1, column = 1;
    Word word;                           // the current word
    bool in_rules = false;               // after the first %%
    int levels = 0;                      // precedence levels so far
    bool default_prec = true;            // %no-default-prec turns it off
    int midrules = 0;                    // $@N so far
    std::map<std::string, int> by_name;  // symbol name -> index into pending
    std::vector<Pending> pending;        // symbols as read, numbered at the end
    std::vector<RawRule> rules;          // rules as read
    int start_symbol = -1;               // pending index of %start's symbol
    int start_line = 0, start_column = 0;
    int first_rule_lhs = -1;  // pending index of the first rule's left side

    Reader(Grammar &g_, const std::string &s) : g(g_), src(s) {}
};

void error_at(Reader &r, int line, int column, const std::string &message) {
    r.g.diagnostics.push_back({true, line, column, message});
    ++r.g.errors;
}

// ---------------------------------------------------------------------------------------------
// Scanner.
// ---------------------------------------------------------------------------------------------

int peek(const Reader &r, size_t n = 0) {
    return r.pos + n < r.src.size() ? static_cast<unsigned char>(r.src[r.pos + n]) : -1;
}

// Moves past one byte, counting lines and columns as bison does (tabs to multiples of 8, a
// UTF-8 character as one column).
void advance(Reader &r) {
    int c = peek(r);
    ++r.pos;
    if (c == '\n') {
        ++r.line;
        r.column = 1;
    } else if (c == '\t') {
        r.column = ((r.column - 1) / 8 + 1) * 8 + 1;
    } else if ((c & 0xC0) != 0x80) {
        ++r.column;
    }
}

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips a comment; the '/' is next. False (with an error) when it does not end.
bool scan_comment(Reader &r) {
    int line = r.line, column = r.column;
    if (peek(r, 1) == '/') {
        while (peek(r) >= 0 && peek(r) != '\n') advance(r);
        return true;
    }
    advance(r), advance(r);
    while (peek(r) >= 0 && !(peek(r) == '*' && peek(r, 1) == '/')) advance(r);
    if (peek(r) < 0) {
        error_at(r, line, column, "missing '*/' at end of file");
        return false;
    }
    advance(r), advance(r);
    return true;
}

bool comment_next(const Reader &r) {
    return peek(r) == '/' && (peek(r, 1) == '*' || peek(r, 1) == '/');
}

// Skips blanks, line ends and comments.
void scan_space(Reader &r) {
    for (;;) {
        int c = peek(r);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            advance(r);
        } else if (comment_next(r)) {
            if (!scan_comment(r)) return;
        } else {
            return;
        }
    }
}

// One escape of a literal; the backslash has been read. The character, or -1 when invalid.
int scan_escape(Reader &r) {
    int c = peek(r);
    if (c < 0 || c == '\n') return -1;
    advance(r);
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case '\\':
    case '\'':
    case '"':
    case '?': return c;
    case 'x': {
        int v = 0, n = 0;
        while (isxdigit(peek(r))) {
            int d = peek(r);
            v = v * 16 + (is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
            advance(r), ++n;
            if (v > 255) return -1;
        }
        return n ? v : -1;
    }
    default:
        if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int n = 1; n < 3 && peek(r) >= '0' && peek(r) <= '7'; ++n)
                v = v * 8 + peek(r) - '0', advance(r);
            return v <= 255 ? v : -1;
        }
        return -1;
    }
}

// A character or string literal of the grammar; the opening quote is next.
void scan_literal(Reader &r, Word &w) {
    int quote = peek(r);
    size_t begin = r.pos;
    advance(r);
    std::string value;
    bool bad_escape = false;
    for (;;) {
        int c = peek(r);
        if (c < 0 || c == '\n') {
            std::string q = quote == '\'' ? "\"'\"" : "'\"'";
            error_at(r, w.line, w.column,
                     "missing " + q + " at end of " + (c < 0 ? "file" : "line"));
            break;
        }
        advance(r);
        if (c == quote) break;
        if (c == '\\') {
            int line = r.line, column = r.column - 1, after = peek(r);
            int e = scan_escape(r);
            if (e < 0) {
                if (!bad_escape)
                    error_at(r, line, column,
                             "invalid character after \\-escape: " +
                                 std::string(1, static_cast<char>(after < 0 ? ' ' : after)));
                bad_escape = true;
                continue;
            }
            c = e;
        }
        value += static_cast<char>(c);
    }
    w.text = r.src.substr(begin, r.pos - begin);
    if (w.text.back() != quote) w.text += static_cast<char>(quote);
    if (quote == '"') {
        w.kind = W_STRING;
        return;
    }
    w.kind = W_CHAR;
    if (value.empty() && !bad_escape)
        error_at(r, w.line, w.column, "empty character literal");
    else if (value.size() > 1)
        error_at(r, w.line, w.column, "extra characters in character literal");
    w.value = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
}

// A quoted string or character constant inside code; the quote is next. One that its line
// ends is an error, as bison has it; the code goes on after it.
void skip_code_quote(Reader &r) {
    int quote = peek(r), line = r.line, column = r.column;
    advance(r);
    while (peek(r) >= 0 && peek(r) != quote && peek(r) != '\n') {
        if (peek(r) == '\\') advance(r);
        if (peek(r) >= 0 && peek(r) != '\n') advance(r);
    }
    if (peek(r) == quote) {
        advance(r);
        return;
    }
    std::string q = quote == '\'' ? "\"'\"" : "'\"'";
    error_at(r, line, column, "missing " + q + " at end of " + (peek(r) < 0 ? "file" : "line"));
}

// Code in braces (the '{' is next) or a prologue (the "%{" is next), skipped whole; $$ and $N
// are noted for mid-rule actions.
void scan_code(Reader &r, Word &w, bool prologue) {
    w.kind = W_CODE;
    advance(r);
    if (prologue) advance(r);
    int depth = 1;
    for (;;) {
        int c = peek(r);
        if (c < 0) {
            error_at(r, w.line, w.column,
                     prologue ? "missing '%}' at end of file" : "missing '}' at end of file");
            return;
        }
        if (comment_next(r)) {
            if (!scan_comment(r)) return;
            continue;
        }
        if (c == '\'' || c == '"') {
            skip_code_quote(r);
            continue;
        }
        if (c == '$' && !prologue) {
            advance(r);
            if (peek(r) == '<') {
                while (peek(r) >= 0 && peek(r) != '>' && peek(r) != '\n') advance(r);
                if (peek(r) == '>') advance(r);
            }
            if (peek(r) == '$') {
                w.uses_value = true;
                advance(r);
            } else if (is_digit(peek(r)) || (peek(r) == '-' && is_digit(peek(r, 1)))) {
                bool negative = peek(r) == '-';
                if (negative) advance(r);
                int n = 0;
                while (is_digit(peek(r))) {
                    if (n < 1000000) n = n * 10 + peek(r) - '0';  // no rule is that long
                    advance(r);
                }
                if (!negative) w.refs.push_back(n);
            }
            continue;
        }
        if (prologue && c == '%' && peek(r, 1) == '}') {
            advance(r), advance(r);
            return;
        }
        advance(r);
        if (prologue) continue;
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return;
    }
}

// A pattern /regex/; the '/' is next. It ends at the first '/' outside a class and not escaped.
void scan_pattern(Reader &r, Word &w) {
    w.kind = W_PATTERN;
    advance(r);
    bool in_class = false;
    for (;;) {
        int c = peek(r);
        if (c < 0 || c == '\n') {
            error_at(r, w.line, w.column,
                     std::string("missing '/' at end of ") + (c < 0 ? "file" : "line"));
            return;
        }
        advance(r);
        if (c == '\\' && peek(r) >= 0 && peek(r) != '\n') {
            w.text += static_cast<char>(c);
            c = peek(r);
            advance(r);
        } else if (c == '[') {
            in_class = true;
        } else if (c == ']') {
            in_class = false;
        } else if (c == '/' && !in_class) {
            return;
        }
        w.text += static_cast<char>(c);
    }
}

// Whether a ':' follows (past blanks, comments and a [name]): the identifier starts a rule.
// The read position is put back afterwards, and any fault met on the way is left for the
// scan that reads it for real.
bool colon_follows(Reader &r) {
    const size_t pos = r.pos, diagnostics = r.g.diagnostics.size();
    const int line = r.line, column = r.column, errors = r.g.errors;
    scan_space(r);
    if (peek(r) == '[') {
        while (peek(r) >= 0 && peek(r) != ']') advance(r);
        if (peek(r) == ']') advance(r);
        scan_space(r);
    }
    bool colon = peek(r) == ':' && peek(r, 1) != ':';
    r.pos = pos, r.line = line, r.column = column;
    r.g.diagnostics.resize(diagnostics);
    r.g.errors = errors;
    return colon;
}

// Reads the next word into r.word.
void scan(Reader &r) {
    scan_space(r);
    Word w;
    w.line = r.line, w.column = r.column;
    int c = peek(r);
    if (c < 0) {
        w.kind = W_EOF;
    } else if (is_letter(c)) {
        size_t begin = r.pos;
        while (is_letter(peek(r)) || is_digit(peek(r)) || peek(r) == '-') advance(r);
        w.text = r.src.substr(begin, r.pos - begin);
        if (w.text == "_" && peek(r) == '(') {
            // _("text"): a string alias to be translated, the same string to us.
            advance(r);
            scan_space(r);
            if (peek(r) == '"') scan_literal(r, w);
            scan_space(r);
            if (peek(r) == ')')
                advance(r);
            else
                error_at(r, r.line, r.column, "syntax error, expected ')'");
            if (w.kind == W_STRING) return void(r.word = w);
        }
        w.kind = r.in_rules && colon_follows(r) ? W_ID_COLON : W_ID;
    } else if (is_digit(c)) {
        size_t begin = r.pos;
        if (c == '0' && (peek(r, 1) == 'x' || peek(r, 1) == 'X')) advance(r), advance(r);
        while (isxdigit(peek(r))) advance(r);
        w.text = r.src.substr(begin, r.pos - begin);
        w.value = static_cast<int>(std::min(strtol(w.text.c_str(), nullptr, 0), 0x7fffffffL));
        w.kind = W_INT;
    } else if (c == '\'' || c == '"') {
        scan_literal(r, w);
    } else if (c == '{') {
        scan_code(r, w, false);
    } else if (c == '%' && peek(r, 1) == '{') {
        scan_code(r, w, true);
        w.kind = W_PROLOGUE;
    } else if (c == '%' && peek(r, 1) == '%') {
        advance(r), advance(r);
        w.kind = W_SECTION;
    } else if (c == '%' && peek(r, 1) == '?' && peek(r, 2) == '{') {
        advance(r), advance(r);
        scan_code(r, w, false);
    } else if (c == '%' && (is_letter(peek(r, 1)))) {
        size_t begin = r.pos;
        advance(r);
        while (is_letter(peek(r)) || is_digit(peek(r)) || peek(r) == '-') advance(r);
        w.text = r.src.substr(begin, r.pos - begin);
        w.kind = W_DIRECTIVE;
    } else if (c == '<') {
        // A tag, with nested <> as in <std::vector<int>>.
        advance(r);
        int depth = 1;
        while (peek(r) >= 0 && depth > 0) {
            if (peek(r) == '<') ++depth;
            if (peek(r) == '>' && --depth == 0) break;
            w.text += static_cast<char>(peek(r));
            advance(r);
        }
        if (peek(r) == '>')
            advance(r);
        else
            error_at(r, w.line, w.column, "missing '>' at end of file");
        w.kind = W_TAG;
    } else if (c == '[') {
        advance(r);
        while (peek(r) >= 0 && peek(r) != ']' && peek(r) != '\n') advance(r);
        if (peek(r) == ']') advance(r);
        w.kind = W_BRACKET;
    } else if (c == '/') {
        scan_pattern(r, w);
    } else {
        advance(r);
        w.text = std::string(1, static_cast<char>(c));
        w.kind = c == ':'   ? W_COLON
                 : c == '|' ? W_BAR
                 : c == ';' ? W_SEMI
                 : c == '=' ? W_EQUAL
                            : W_OTHER;
    }
    r.word = w;
}

// How a syntax error names the word it met, as bison's parser does.
std::string word_name(Kind kind, const std::string &text) {
    switch (kind) {
    case W_EOF: return "end of file";
    case W_ID: return "identifier";
    case W_ID_COLON: return "identifier";
    case W_CHAR: return "character literal";
    case W_STRING: return "string";
    case W_INT: return "integer literal";
    case W_DIRECTIVE: return text;
    case W_SECTION: return "%%";
    case W_COLON: return "':'";
    case W_BAR: return "'|'";
    case W_SEMI: return "';'";
    case W_TAG: return "<tag>";
    case W_CODE: return "{...}";
    case W_PROLOGUE: return "%{...%}";
    case W_PATTERN: return "pattern";
    case W_BRACKET: return "[identifier]";
    case W_EQUAL: return "'='";
    case W_OTHER: return "'" + text + "'";
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Symbols as read.
// ---------------------------------------------------------------------------------------------

// The pending symbol of a name (made when first seen, of no class yet).
int symbol_of(Reader &r, const std::string &name, int line, int column) {
    auto it = r.by_name.find(name);
    if (it != r.by_name.end()) return it->second;
    int index = static_cast<int>(r.pending.size());
    Pending p;
    p.name = name;
    p.line = line, p.column = column;
    r.pending.push_back(p);
    r.by_name.emplace(name, index);
    return index;
}

// Gives a pending symbol the token class: its token number comes from this moment.
void make_token(Reader &r, int s) {
    Pending &p = r.pending[static_cast<size_t>(s)];
    if (p.cls == CLASS_TOKEN) return;
    if (p.cls == CLASS_NTERM) {
        error_at(r, r.word.line, r.word.column, "symbol " + p.name + " redeclared as a token");
        return;
    }
    p.cls = CLASS_TOKEN;
    p.order = r.g.ntokens++;
}

void make_nterm(Reader &r, int s, int line, int column) {
    Pending &p = r.pending[static_cast<size_t>(s)];
    if (p.cls == CLASS_NTERM) return;
    if (p.cls == CLASS_TOKEN) {
        error_at(r, line, column, "rule given for " + p.name + ", which is a token");
        return;
    }
    p.cls = CLASS_NTERM;
    p.def_line = line, p.def_column = column;
    p.nterm_order = static_cast<int>(std::count_if(
        r.pending.begin(), r.pending.end(), [](const Pending &q) { return q.cls == CLASS_NTERM; }));
}

// A literal word as a token symbol: 'c' or "alias".
int literal_symbol(Reader &r, const Word &w) {
    int s = symbol_of(r, w.text, w.line, w.column);
    if (w.kind == W_CHAR) {
        make_token(r, s);
        Pending &p = r.pending[static_cast<size_t>(s)];
        p.form = FORM_CHAR;
        p.typed = std::string(1, static_cast<char>(w.value));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Declarations.
// ---------------------------------------------------------------------------------------------

bool is_symbol_word(Kind k) { return k == W_ID || k == W_CHAR || k == W_STRING; }

// The decoded text of a string literal word.
std::string string_value(const Word &w) {
    std::string out;
    for (size_t i = 1; i + 1 < w.text.size(); ++i) {
        char c = w.text[i];
        if (c == '\\' && i + 2 < w.text.size()) {
            Grammar scratch;
            std::string rest = w.text.substr(i + 1);
            Reader sub(scratch, rest);
            int e = scan_escape(sub);
            if (e >= 0) {
                out += static_cast<char>(e);
                i += sub.pos;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// %token: identifiers, each with an optional number, alias and pattern; literals; tags.
void parse_token_decl(Reader &r) {
    scan(r);
    int last = -1;  // the identifier an alias, number or pattern belongs to
    for (;;) {
        Word w = r.word;
        if (w.kind == W_TAG) {
            scan(r);
        } else if (w.kind == W_ID) {
            last = symbol_of(r, w.text, w.line, w.column);
            make_token(r, last);
            Pending &p = r.pending[static_cast<size_t>(last)];
            if (!p.declared) p.declared_line = w.line, p.declared_column = w.column;
            p.declared = true;
            scan(r);
        } else if (w.kind == W_INT && last >= 0) {
            if (w.value == 0) r.pending[static_cast<size_t>(last)].is_end = true;
            r.pending[static_cast<size_t>(last)].user_code = w.value;
            scan(r);
        } else if (w.kind == W_STRING && last >= 0) {
            Pending &p = r.pending[static_cast<size_t>(last)];
            auto known = r.by_name.find(w.text);
            if (known != r.by_name.end() && known->second != last) {
                // Bison only warns, and keeps the first token the string named.
                r.g.diagnostics.push_back(
                    {false, w.line, w.column,
                     "symbol " + w.text + " used more than once as a literal string"});
            } else if (!p.alias.empty() && p.alias != w.text) {
                error_at(r, w.line, w.column, "multiple aliases for token " + p.name);
            } else {
                p.alias = w.text;
                p.typed_alias = string_value(w);
                r.by_name[w.text] = last;
            }
            scan(r);
        } else if (w.kind == W_STRING || w.kind == W_CHAR) {
            last = literal_symbol(r, w);
            make_token(r, last);
            scan(r);
        } else if (w.kind == W_PATTERN && last >= 0) {
            Pending &p = r.pending[static_cast<size_t>(last)];
            std::string why;
            if (!pattern_valid(w.text, &why))
                error_at(r, w.line, w.column, "invalid pattern: " + why);
            else if (p.form == FORM_CHAR)
                error_at(r, w.line, w.column, "a character literal takes no pattern");
            else if (!p.pattern.empty() && p.pattern != w.text)
                error_at(r, w.line, w.column, "multiple patterns for token " + p.name);
            p.pattern = w.text;
            scan(r);  // an alias may still follow
        } else {
            return;
        }
    }
}

// %left, %right, %nonassoc, %precedence: one level for the symbols listed.
void parse_prec_decl(Reader &r, Assoc assoc) {
    int level = ++r.levels;
    scan(r);
    for (;;) {
        Word w = r.word;
        if (w.kind == W_TAG) {
            scan(r);
            continue;
        }
        if (w.kind == W_INT) {
            scan(r);
            continue;
        }
        if (!is_symbol_word(w.kind)) return;
        int s = w.kind == W_ID ? symbol_of(r, w.text, w.line, w.column) : literal_symbol(r, w);
        make_token(r, s);
        Pending &p = r.pending[static_cast<size_t>(s)];
        if (!p.declared) p.declared_line = w.line, p.declared_column = w.column;
        p.declared = true;
        if (p.prec)
            error_at(r, w.line, w.column,
                     "%" + std::string(assoc == ASSOC_PRECEDENCE ? "precedence" : "associativity") +
                         " redefinition for " + p.name);
        p.prec = level;
        p.assoc = assoc;
        if (p.prec_line == 0) p.prec_line = w.line, p.prec_column = w.column;
        scan(r);
    }
}

// Skips what a directive that only bison's output uses holds: everything up to the next
// directive, %%, or (in the rules) the next rule.
// A character literal met on the way is a token all the same, numbered here as bison numbers
// it.
void skip_directive(Reader &r) {
    scan(r);
    while (r.word.kind != W_EOF && r.word.kind != W_DIRECTIVE && r.word.kind != W_SECTION &&
           r.word.kind != W_PROLOGUE && r.word.kind != W_SEMI && r.word.kind != W_ID_COLON) {
        if (r.word.kind == W_CHAR) literal_symbol(r, r.word);
        scan(r);
    }
}

// The directives read and ignored.
const char *const ignored_directives[] = {
    "%code",
    "%union",
    "%type",
    "%nterm",
    "%param",
    "%lex-param",
    "%parse-param",
    "%printer",
    "%destructor",
    "%expect",
    "%expect-rr",
    "%locations",
    "%pure-parser",
    "%debug",
    "%verbose",
    "%defines",
    "%header",
    "%output",
    "%file-prefix",
    "%name-prefix",
    "%require",
    "%language",
    "%skeleton",
    "%token-table",
    "%glr-parser",
    "%initial-action",
    "%no-lines",
    "%error-verbose",
    "%yacc",
    "%fixed-output-files",
    "%nondeterministic-parser",
    // old spellings bison still takes
    "%error_verbose",
    "%pure_parser",
    "%name_prefix",
    "%token_table",
    "%expect_rr",
};

bool ignored_directive(const std::string &d) {
    return std::any_of(std::begin(ignored_directives), std::end(ignored_directives),
                       [&](const char *x) { return d == x; });
}

// %define VARIABLE [VALUE]: all ignored, but a parser other than LALR(1) is asked for in vain,
// which the user is told.
void parse_define(Reader &r) {
    scan(r);
    if (r.word.kind == W_ID && r.word.text == "lr.type") {
        scan(r);
        const Word &v = r.word;
        std::string value = v.kind == W_STRING ? string_value(v) : v.text;
        if ((v.kind == W_ID || v.kind == W_STRING || v.kind == W_CODE) && value != "lalr")
            r.g.diagnostics.push_back(
                {false, v.line, v.column,
                 "%define lr.type " + value + " is not built here: the tables are LALR(1)"});
    }
    while (r.word.kind != W_EOF && r.word.kind != W_DIRECTIVE && r.word.kind != W_SECTION &&
           r.word.kind != W_PROLOGUE && r.word.kind != W_SEMI && r.word.kind != W_ID_COLON)
        scan(r);
}

// One declaration; the current word is its directive. False when the word starts none.
bool parse_declaration(Reader &r) {
    const Word w = r.word;
    if (w.kind == W_PROLOGUE || w.kind == W_SEMI) {
        scan(r);
        return true;
    }
    if (w.kind != W_DIRECTIVE) return false;
    const std::string &d = w.text;
    if (d == "%token" || d == "%term") {  // %term, yacc's old name
        parse_token_decl(r);
    } else if (d == "%left" || d == "%right" || d == "%nonassoc" || d == "%binary" ||
               d == "%precedence") {
        parse_prec_decl(r, d == "%left"         ? ASSOC_LEFT
                           : d == "%right"      ? ASSOC_RIGHT
                           : d == "%precedence" ? ASSOC_PRECEDENCE
                                                : ASSOC_NONASSOC);
    } else if (d == "%define") {
        parse_define(r);
    } else if (d == "%start") {
        scan(r);
        if (r.word.kind == W_ID || r.word.kind == W_ID_COLON) {
            r.start_symbol = symbol_of(r, r.word.text, r.word.line, r.word.column);
            r.start_line = r.word.line, r.start_column = r.word.column;
            scan(r);
        } else {
            error_at(r, r.word.line, r.word.column,
                     "syntax error, unexpected " + word_name(r.word.kind, r.word.text) +
                         ", expecting identifier");
        }
    } else if (d == "%default-prec" || d == "%no-default-prec") {
        r.default_prec = d == "%default-prec";
        scan(r);
    } else if (ignored_directive(d)) {
        skip_directive(r);
    } else {
        error_at(r, w.line, w.column, "invalid directive: '" + d + "'");
        skip_directive(r);
    }
    return true;
}

void parse_declarations(Reader &r) {
    scan(r);
    while (r.word.kind != W_SECTION && r.word.kind != W_EOF) {
        if (!parse_declaration(r)) {
            error_at(r, r.word.line, r.word.column,
                     "syntax error, unexpected " + word_name(r.word.kind, r.word.text));
            skip_directive(r);  // on to the next declaration
        }
    }
    if (r.word.kind == W_EOF)
        error_at(r, r.word.line, r.word.column, "syntax error, unexpected end of file");
}

// ---------------------------------------------------------------------------------------------
// Rules.
// ---------------------------------------------------------------------------------------------

// A mid-rule action before more symbols: a new nonterminal $@N (@N when its value is used)
// with an empty rule, read just before the rule that holds it.
void parse_midrule(Reader &r, RawRule &rule, const Word &code, bool value_used) {
    ++r.midrules;
    std::string name = (value_used ? "@" : "$@") + std::to_string(r.midrules);
    int s = symbol_of(r, name, code.line, code.column);
    make_nterm(r, s, code.line, code.column);
    RawRule mid;
    mid.lhs = s;
    mid.line = code.line, mid.column = code.column;
    mid.midrule = true;
    mid.holder_index = static_cast<int>(r.rules.size());  // fixed when the holder is stored
    r.rules.push_back(mid);
    rule.midrules.push_back(static_cast<int>(r.rules.size()) - 1);
    rule.rhs.push_back({s, code.line, code.column});
}

// One alternative up to '|', ';', the next rule or the end of the section.
void parse_alternative(Reader &r, int lhs, int line, int column) {
    RawRule rule;
    rule.lhs = lhs;
    rule.line = line, rule.column = column;
    std::vector<Word> actions;  // actions seen, the last one pending
    bool pending = false;
    Word pending_code;
    auto flush_pending = [&](bool more) {
        if (!pending) return;
        pending = false;
        if (more) {
            // Whether a later action names this one's value with $N comes too late to know
            // here; $$ in the action itself is what decides at once, $N is checked at the end.
            size_t at = rule.rhs.size();
            parse_midrule(r, rule, pending_code, pending_code.uses_value);
            rule.mid_positions.push_back(static_cast<int>(at));
        }
    };
    for (;;) {
        Word w = r.word;
        if (w.kind == W_ID || w.kind == W_CHAR || w.kind == W_STRING) {
            flush_pending(true);
            int s = w.kind == W_ID ? symbol_of(r, w.text, w.line, w.column) : literal_symbol(r, w);
            if (w.kind == W_STRING && r.pending[static_cast<size_t>(s)].cls == CLASS_NONE &&
                r.pending[static_cast<size_t>(s)].alias.empty())
                make_token(r, s);
            rule.rhs.push_back({s, w.line, w.column});
            r.pending[static_cast<size_t>(s)].used = true;
            scan(r);
            if (r.word.kind == W_BRACKET) scan(r);
        } else if (w.kind == W_CODE) {
            flush_pending(true);
            pending = true;
            pending_code = w;
            rule.code_refs.push_back({static_cast<int>(rule.rhs.size()), w.refs});
            scan(r);
            if (r.word.kind == W_BRACKET) scan(r);
        } else if (w.kind == W_DIRECTIVE && w.text == "%prec") {
            scan(r);
            if (!is_symbol_word(r.word.kind)) {
                error_at(r, r.word.line, r.word.column,
                         "syntax error, unexpected " + word_name(r.word.kind, r.word.text));
                continue;
            }
            const Word &p = r.word;
            int s = p.kind == W_ID ? symbol_of(r, p.text, p.line, p.column) : literal_symbol(r, p);
            if (rule.prec_symbol >= 0)
                error_at(r, p.line, p.column, "only one %prec allowed per rule");
            // A symbol of %prec is a token from here on, declared or not (bison warns later).
            if (r.pending[static_cast<size_t>(s)].cls == CLASS_NONE) make_token(r, s);
            rule.prec_symbol = s;
            rule.prec_line = p.line, rule.prec_column = p.column;
            scan(r);
        } else if (w.kind == W_DIRECTIVE && w.text == "%empty") {
            rule.empty_line = w.line, rule.empty_column = w.column;
            scan(r);
        } else if (w.kind == W_DIRECTIVE && (w.text == "%dprec" || w.text == "%merge" ||
                                             w.text == "%expect" || w.text == "%expect-rr")) {
            scan(r);
            if (r.word.kind == W_INT || r.word.kind == W_TAG) scan(r);
        } else {
            break;
        }
    }
    if (rule.empty_line && !rule.rhs.empty())
        error_at(r, rule.empty_line, rule.empty_column, "%empty on non-empty rule");
    int index = static_cast<int>(r.rules.size());
    for (int m : rule.midrules) r.rules[static_cast<size_t>(m)].holder_index = index;
    r.rules.push_back(rule);
}

// One rule: "lhs : alt | alt ;"; the current word is lhs (with its ':' next).
void parse_rule(Reader &r) {
    Word lhs = r.word;
    int s = symbol_of(r, lhs.text, lhs.line, lhs.column);
    make_nterm(r, s, lhs.line, lhs.column);
    r.pending[static_cast<size_t>(s)].has_rules = true;
    if (r.first_rule_lhs < 0) r.first_rule_lhs = s;
    scan(r);
    if (r.word.kind == W_BRACKET) scan(r);
    int line = r.word.line, column = r.word.column;  // the ':'
    scan(r);
    // As in bison, a ';' may come anywhere between alternatives, not only at the end.
    for (;;) {
        parse_alternative(r, s, line, column);
        while (r.word.kind == W_SEMI) scan(r);
        if (r.word.kind != W_BAR) break;
        line = r.word.line, column = r.word.column;
        scan(r);
    }
}

void parse_rules(Reader &r) {
    r.in_rules = true;
    scan(r);
    bool any = false;
    while (r.word.kind != W_SECTION && r.word.kind != W_EOF) {
        if (r.word.kind == W_ID_COLON) {
            parse_rule(r);
            any = true;
        } else if (!parse_declaration(r)) {
            error_at(r, r.word.line, r.word.column,
                     "syntax error, unexpected " + word_name(r.word.kind, r.word.text));
            // Recovery: on to the next rule.
            do scan(r);
            while (r.word.kind != W_ID_COLON && r.word.kind != W_SECTION && r.word.kind != W_EOF);
        }
    }
    if (!any && r.g.errors == 0)
        error_at(r, r.word.line, r.word.column,
                 "syntax error, unexpected end of file, the grammar has no rules");
    // The epilogue after a second %% is not read.
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The public readers.
// ---------------------------------------------------------------------------------------------

int read_text(const std::string &file, const std::string &text, Grammar &g) {
    g = Grammar{};
    g.file = file;
    Reader r(g, text);
    Pending error;
    error.name = "error";
    error.cls = CLASS_TOKEN;
    r.pending.push_back(error);
    r.by_name.emplace("error", 0);
    parse_declarations(r);
    if (r.word.kind == W_SECTION) parse_rules(r);
    ReadResult res;
    res.pending = std::move(r.pending);
    res.rules = std::move(r.rules);
    res.start_symbol = r.start_symbol;
    res.start_line = r.start_line, res.start_column = r.start_column;
    res.first_rule_lhs = r.first_rule_lhs;
    res.default_prec = r.default_prec;
    res.end_line = r.word.line, res.end_column = r.word.column;
    finish_grammar(g, res);
    return g.errors ? 1 : 0;
}

constexpr size_t MAX_GRAMMAR = 64 << 20;  // bytes a grammar file may have

// The file's bytes, or false with the reason. Opened without waiting (a FIFO with no writer
// reads as empty, a writer that is there is waited for); a directory, a device that never ends
// or an unreadable file is refused.
bool slurp(const std::string &path, std::string &text, std::string &why) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return why = strerror(errno), false;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return why = strerror(EISDIR), false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char block[1 << 16];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = strerror(errno);
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        text.append(block, static_cast<size_t>(n));
        if (text.size() > MAX_GRAMMAR) {
            close(fd);
            return why = "larger than 64 MB", false;
        }
    }
}

int read_file(const std::string &path, Grammar &g) {
    std::string text, why;
    if (!slurp(path, text, why)) {
        g = Grammar{};
        g.file = path;
        g.diagnostics.push_back({true, 0, 0, "cannot open file '" + path + "': " + why});
        g.errors = 1;
        return 1;
    }
    return read_text(path, text, g);
}

}  // namespace gram
