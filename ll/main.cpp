// main.cpp: llexpr, the top-down statement compiler inside the parser debugger.
#include <cstdlib>

#include "debug/debug.h"
#include "ll/ll.h"

int main(int argc, char **argv) {
    dbg_get_args(argc, argv);
    int result = yyparse();
    exit(dbg_end(result));
}
