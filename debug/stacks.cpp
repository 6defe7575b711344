// stacks.cpp: the stack window, kept in step with the parser's three parallel stacks, and the
// stack pictures of the log. Stacks grow toward lower addresses; item i from the bottom (1..N)
// sits at array index depth - i. In the window the top item is uppermost.
#include <algorithm>
#include <cstring>

#include "debug/env.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// A text for a format's %s: never a null pointer.
static const char *shown(const char *s) { return s ? s : "(null)"; }

// The symbol name of the item at array index k.
static const char *symbol_at(int k) { return shown(E.symbol_base[k]); }

// The value text of the item at array index k; valid until the next call.
static const char *value_at(int k) {
    return shown(yy_value_text(E.value_base + static_cast<long>(k) * E.value_size, E.symbol_base[k]));
}

// Number of items: depth minus the top's distance from the base.
int dbg_stack_depth() { return E.depth - static_cast<int>(*E.state_top - E.state_base); }

// One item's line in the stack window, at the cursor.
void dbg_draw_item(int k, bool newline) {
    wprintw(E.stack_win, newline ? "%3d%c %16.16s %c %1.52s\n" : "%3d%c %16.16s %c %1.52s",
            E.state_base[k], DBG_VLINE, symbol_at(k), DBG_VLINE, value_at(k));
}

// The log's vertical picture, top item first.
static void vertical_picture(int n) {
    dbg_log_printf("   +---+------------------+\n");
    if (n == 0)
        dbg_log_printf(" * | * |   ************   |   Stack is empty.\n");
    for (int i = 0; i < n; ++i) {
        int k = E.depth - n + i;
        dbg_log_printf("%3d|%3d| %16.16s | %1.52s\n", i, E.state_base[k], symbol_at(k), value_at(k));
    }
    dbg_log_printf("   +---+------------------+\n");
}

// Width of the horizontal picture's column for index k: 3, or the widest text printed in it.
static int column_width(int k) {
    int w = 3;
    if (E.log_symbol_row) w = std::max(w, static_cast<int>(strlen(symbol_at(k))));
    if (E.log_value_row) w = std::max(w, static_cast<int>(strlen(value_at(k))));
    return w;
}

// The log's horizontal picture: one row per chosen stack, bottom item first, columns aligned.
static void horizontal_picture(int n) {
    if (n == 0) {
        dbg_log_printf("*** Stack empty ***\n");
        return;
    }
    // The rows in their order; each heading is ten characters.
    const struct { const char *heading; int16_t on; int row; } rows[] = {
        //  heading        flag              row
        { "   PARSE  ", E.log_parse_row,  0 },
        { "   SYMBOL ", E.log_symbol_row, 1 },
        { "   ATTRIB ", E.log_value_row,  2 },
    };
    for (const auto &r : rows) {
        if (!r.on) continue;
        fputs(r.heading, E.log_file);
        for (int i = 1; i <= n; ++i) {
            int k = E.depth - i;
            int w = column_width(k);
            if (r.row == 0)
                dbg_log_printf("%-*d ", w, E.state_base[k]);
            else
                dbg_log_printf("%-*s ", w, r.row == 1 ? symbol_at(k) : value_at(k));
        }
        fputc('\n', E.log_file);
    }
}

// Draws the window for a push (top item only) or a pop (scrolling hidden items into view).
static void update_window(int n) {
    const int rows = E.stack_rows;
    if (n > E.prev_depth) {
        if (n > rows) {
            wscrl(E.stack_win, -1);  // the bottom row falls out
            wmove(E.stack_win, 0, 0);
        } else {
            wmove(E.stack_win, rows - n, 0);
        }
        dbg_draw_item(E.depth - n, false);
    } else {
        for (int i = E.prev_depth; i > n; --i) {
            if (i > rows) {
                // The popped item was on row 0 of a full window: scroll up, show the next one.
                wmove(E.stack_win, rows - 1, 77);
                waddch(E.stack_win, '\n');
                dbg_draw_item(E.depth - i + rows, false);
            } else {
                wmove(E.stack_win, rows - i, 0);
                wclrtoeol(E.stack_win);
            }
        }
    }
}

// After every stack change: picture, progress counter or window update, breakpoint, pause.
void dbg_show_stacks(int redraw, int picture) {
    const int n = dbg_stack_depth();
    if (E.log_file && !E.log_no_stacks && picture) {
        if (E.log_horizontal)
            horizontal_picture(n);
        else
            vertical_picture(n);
    }
    if (!E.interactive) {
        ++E.working_count;
        if (E.working_count % DBG_WORKING_EVERY == 0) wprintw(E.stack_win, "working: %d\r", E.working_count);
        pc::poll();  // repaint now and then, and let a typed-ahead Ctrl-C end the run
        return;
    }
    if (dbg_stack_break_fires(n)) E.single_step = 1;
    if (redraw)
        dbg_refresh_stacks();
    else if (n != E.prev_depth)
        update_window(n);
    dbg_command_loop();
    E.prev_depth = static_cast<int16_t>(n);
}

// Draws the whole stack window from the stacks; no pause, no log.
void dbg_refresh_stacks() {
    const int n = dbg_stack_depth();
    const int rows = E.stack_rows;
    werase(E.stack_win);
    scrollok(E.stack_win, 0);  // the newline after the last row must not scroll
    wmove(E.stack_win, n > rows ? 0 : rows - n, 0);
    const int shown_items = n < rows ? n : rows;
    for (int i = 0; i < shown_items; ++i) dbg_draw_item(E.depth - n + i, true);
    scrollok(E.stack_win, 1);
}
