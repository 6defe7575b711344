// codegen.cpp: lrexpr's semantic actions and its pool of eight temporaries. Every e holds the
// name of the temporary with its value; an operator folds the right one into the left one.
#include <cstdlib>

#include "debug/debug.h"
#include "lr/lr.h"

// A line of code, left out while nothing would take it.
#define code_line(...) (dbg_code_on ? dbg_code(__VA_ARGS__) : (void)0)

namespace {

const char *const lr_tmp_names[LR_TEMPORARIES] = {"t0", "t1", "t2", "t3",
                                                  "t4", "t5", "t6", "t7"};

}  // namespace

const char *lr_tmp_pool[LR_TEMPORARIES] = {lr_tmp_names[0], lr_tmp_names[1], lr_tmp_names[2],
                                           lr_tmp_names[3], lr_tmp_names[4], lr_tmp_names[5],
                                           lr_tmp_names[6], lr_tmp_names[7]};
const char **lr_tmp_top = lr_tmp_pool;
int yy_highest_temporary = -1;

// A new temporary; running out ends the program, as no code can be written without one.
const char *lr_tmp_new() {
    if (lr_tmp_top == lr_tmp_pool + LR_TEMPORARIES) {
        yyerror("Expression too complex\n");
        exit(1);
    }
    const char *name = *lr_tmp_top++;
    dbg_count_temporary(name);
    return name;
}

// The grammar gives names back in the reverse order of taking, so no check is needed.
void lr_tmp_free(const char *name) { *--lr_tmp_top = name; }

// Written once, before the first token, so they lead the output even when the parse fails.
void lr_declarations() {
    dbg_code("public word t0, t1, t2, t3;\n");
    dbg_code("public word t4, t5, t6, t7;\n");
}

// value_top[0] is the rightmost symbol of the handle: for three symbols $1 is value_top[2].
int lr_action(int production, YYSTYPE *value_top) {
    switch (production) {
    case 1:  // e -> e PLUS e
        code_line("%s += %s\n", value_top[2], value_top[0]);
        lr_tmp_free(value_top[0]);
        break;
    case 2:  // e -> e STAR e
        code_line("%s *= %s\n", value_top[2], value_top[0]);
        lr_tmp_free(value_top[0]);
        break;
    case 3:  // e -> LP e RP
        lr_result = value_top[1];
        break;
    case 4: {  // e -> NUM: the number as it was written
        const char *t = lr_tmp_new();
        lr_result = t;
        code_line("%s = %s\n", t, yytext);
        break;
    }
    case 5: {  // e -> ID: identifiers get a leading underscore
        const char *t = lr_tmp_new();
        lr_result = t;
        code_line("%s = _%s\n", t, yytext);
        break;
    }
    default:
        dbg_comment("Production %d: no action\n", production);
        break;
    }
    return 0;
}
