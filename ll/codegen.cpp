// codegen.cpp: llexpr's action routines {0}..{6} and the pool of ten temporary names.
// The routines work only through the value stack, the lexeme globals and the code channel.
#include <cstdlib>
#include <cstring>

#include "debug/debug.h"
#include "ll/ll.h"

// ---------------------------------------------------------------------------------------------
// Temporaries. Slots before tmp_next are taken; the slot at tmp_next holds the name handed out
// next. Names come back most recently freed first, so a statement without errors leaves the
// pool as it found it.
// ---------------------------------------------------------------------------------------------

static const char *tmp_pool[TMP_POOL_SIZE] = {"t0", "t1", "t2", "t3", "t4",
                                              "t5", "t6", "t7", "t8", "t9"};
static const char **tmp_next = tmp_pool;
int yy_highest_temporary = -1;

// The name at the free-slot pointer; the pointer moves on.
const char *tmp_new() {
    if (tmp_next == tmp_pool + TMP_POOL_SIZE) {
        // No name is left to hand out: stop, as the bottom-up compiler does.
        yyerror("Expression too complex\n");
        exit(1);
    }
    const char *name = *tmp_next++;
    dbg_count_temporary(name);
    return name;
}

// The name goes back in front of the free ones.
void tmp_free(const char *name) { *--tmp_next = name; }

// ---------------------------------------------------------------------------------------------
// Routines. Distance 0 is the action symbol's own entry, 1 the symbol to its right in the
// production, 2 the one after that.
// ---------------------------------------------------------------------------------------------

// The code line "<a><op><b>\n", b cut at b_max characters (all when negative), as the
// routines' formats give it, made here and handed over ready: false, and nothing written,
// when a text is null or the line is longer than the few characters ours have, where the
// caller formats it instead.
template <size_t N> static bool code_joined(const char *a, const char (&op)[N], const char *b, int b_max) {
    if (!a || !b) return false;
    constexpr int room = 120;  // characters of a and b
    char line[room + N];
    int n = 0;
    while (a[n]) {
        if (n == room) return false;
        line[n] = a[n];
        ++n;
    }
    memcpy(line + n, op, N - 1);
    char *to = line + n + (N - 1);
    const int most = b_max >= 0 && b_max < room - n ? b_max : room - n;
    int i = 0;
    while (i < most && b[i]) {
        to[i] = b[i];
        ++i;
    }
    if (i == room - n && i != b_max && b[i]) return false;  // longer than the room
    to[i] = '\n';
    dbg_code_text(line, static_cast<int>(to - line) + i + 1);
    return true;
}

// {0}, {2}, {4}: a fresh temporary for the operand to the right and for its closing routine.
static void take_for_operand(ll_value *own) {
    const char *t = tmp_new();
    own[2].inner = t;
    own[1].inner = t;
}

// The routine of the action symbol on top: its own entry is the top one, the two entries
// to its right lie below it (deeper items sit at higher addresses).
int16_t ll_act(int16_t action) {
    ll_value *own = ll_value_at(0);
    switch (action - LL_ACTION_BASE) {
    case 0:  // statement start
    case 2:  // right operand of +
    case 4:  // right operand of *
        take_for_operand(own);
        break;
    case 1:  // statement end
        tmp_free(own->inner);
        break;
    case 3:  // left += right, right given back
        if (dbg_code_on && !code_joined(own->outer, "+=", own->inner, -1))
            dbg_code("%s+=%s\n", own->outer, own->inner);
        tmp_free(own->inner);
        break;
    case 5:  // left *= right, right given back
        if (dbg_code_on && !code_joined(own->outer, "*=", own->inner, -1))
            dbg_code("%s*=%s\n", own->outer, own->inner);
        tmp_free(own->inner);
        break;
    case 6:  // a leaf into the enclosing operand's temporary
        if (dbg_code_on && !code_joined(own->outer, "=", yytext, yyleng))
            dbg_code("%s=%0.*s\n", own->outer, yyleng, yytext);
        break;
    }
    return 0;
}
