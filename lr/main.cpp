// main.cpp: lrexpr, the bottom-up expression compiler inside the parser debugger.
#include <cstdlib>

#include "debug/debug.h"
#include "lr/lr.h"

int main(int argc, char **argv) {
    dbg_get_args(argc, argv);
    int result = yyparse();
    exit(dbg_end(result));
}
