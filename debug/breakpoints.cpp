// breakpoints.cpp: the four breakpoints (production, input line, input, top of stack), their
// tests and the b command that sets, clears and lists them.
#include <cctype>
#include <cstring>

#include "debug/env.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// A text breakpoint that starts with a digit also names a number.
static bool names_number(const char *text) { return isdigit(static_cast<unsigned char>(text[0])) != 0; }

// Tested at every reduction or expansion, in every mode; stays set after firing.
void dbg_production_break(int production) {
    if (E.observe) dbg_obs_production(production);
    if (production != E.break_production) return;
    E.single_step = 1;
    E.pause_op = DBG_OP_PRODUCTION_BREAK;
    dbg_show_stacks(0, 1);
    E.pause_op = DBG_OP_SHOW_STACKS;
}

// The input line has reached break_line: fires once, then the breakpoint is gone.
bool dbg_line_break_fires() {
    if (E.break_line == -1 || yylineno < E.break_line) return false;
    E.break_line = -1;
    return true;
}

// The token's number, its lexeme or its name equals the input breakpoint.
bool dbg_input_break_fires(int token, const char *lexeme) {
    const char *b = E.break_input;
    if (!b[0]) return false;
    if (names_number(b) && dbg_atoi(b) == token) return true;
    if (strcmp(b, lexeme) == 0) return true;
    const char *name = yy_token_names[token];
    return name && strcmp(b, name) == 0;
}

// The top item's state number (breakpoint begins with a digit) or symbol name matches.
bool dbg_stack_break_fires(int depth) {
    const char *b = E.break_stack;
    if (depth < 1 || !b[0]) return false;
    int k = E.depth - depth;
    if (names_number(b)) return dbg_atoi(b) == E.state_base[k];
    const char *symbol = E.symbol_base[k];
    return symbol && strcmp(b, symbol) == 0;
}

// Copies a reply into a text breakpoint, cut to its size.
static void set_text(char *dest, const char *reply) {
    strncpy(dest, reply, DBG_BREAK_TEXT);
    dest[DBG_BREAK_TEXT] = '\0';
}

// The b command's help, in the stack window.
static void show_help() {
    static const char *const lines[] = {
        "Select a breakpoint type (i,l,p,or s) or command (c or l):",
        "Type: Description:           Enter breakpoint as follows:",
        " i    input.....................number for token value",
        "                             or string for lexeme or token name",
        " l    input line read...........line number",
        " p    reduce by production......number for production number",
        " s    top-of-stack symbol.......number for state-stack item",
        "                             or string for symbol-stack item",
        " c = clear all breakpoints",
        " d = display (list) all breakpoints",
    };
    werase(E.stack_win);
    wmove(E.stack_win, 0, 0);
    for (const char *line : lines) wprintw(E.stack_win, "%s\n", line);
}

// The list of all four breakpoints, in the stack window.
static void list_breakpoints() {
    werase(E.stack_win);
    wmove(E.stack_win, 0, 0);
    if (E.break_production == -1)
        wprintw(E.stack_win, "Production = none\n");
    else
        wprintw(E.stack_win, "Production = %d\n", E.break_production);
    wprintw(E.stack_win, "Stack      = %s\n", E.break_stack[0] ? E.break_stack : "none");
    wprintw(E.stack_win, "Input      = %s\n", E.break_input[0] ? E.break_input : "none");
    if (E.break_line == -1)
        wprintw(E.stack_win, "Input line = none\n");
    else
        wprintw(E.stack_win, "Input line = %d\n", E.break_line);
}

// The b command: a type or command key, then the breakpoint's value.
void dbg_breakpoint_command() {
    char reply[DBG_REPLY_SIZE];
    if (!dbg_input("Enter type or command, ? for help, ESC aborts: ", reply, 0)) return;
    if (reply[0] == '?') {
        show_help();
        if (!dbg_input("Enter breakpoint type or command, ESC aborts: ", reply, 0)) return;
    }
    switch (reply[0]) {
    case 'p':
        if (!dbg_input("Production number or ESC to cancel: ", reply, 1)) break;
        if (names_number(reply))
            E.break_production = dbg_atoi(reply);
        else
            dbg_input("Must be a number, press any key to continue.", reply, 0);
        break;
    case 'l':
        if (dbg_input("Input line number or ESC to cancel: ", reply, 1)) E.break_line = dbg_atoi(reply);
        break;
    case 'i':
        if (dbg_input("Symbol value or ESC to cancel: ", reply, 1)) set_text(E.break_input, reply);
        break;
    case 's':
        if (dbg_input("Symbol value or ESC to cancel: ", reply, 1)) set_text(E.break_stack, reply);
        break;
    case 'c':
        E.break_production = -1;
        E.break_line = -1;
        E.break_stack[0] = '\0';
        E.break_input[0] = '\0';
        break;
    case 'd':
        list_breakpoints();
        waddch(E.prompts_win, '\n');
        dbg_press_any_key();
        break;
    default:
        dbg_input("Illegal command or type, Press any key.", reply, 0);
        break;
    }
}
