// tables.cpp: the LALR(1) tables of a grammar, built as bison builds them.
#include "grammar/grammar.h"

namespace gram {

int build_tables(const Grammar &, Tables &t) {
    t = Tables{};
    return 1;  // not built yet
}

std::string conflicts_text(const Grammar &, const Tables &) { return ""; }

std::vector<int> shortest_path(const Tables &, int) { return {}; }

}  // namespace gram
