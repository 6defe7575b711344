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

// One item's line in the stack window, at the cursor, from its state, name and value element.
static void draw_line(int state, const char *symbol, const unsigned char *value, bool newline) {
    const char *text = shown(yy_value_text(value, symbol));
    wprintw(E.stack_win, newline ? "%3d%c %16.16s %c %1.52s\n" : "%3d%c %16.16s %c %1.52s",
            state, DBG_VLINE, shown(symbol), DBG_VLINE, text);
}

// One item's line in the stack window, at the cursor.
void dbg_draw_item(int k, bool newline) {
    draw_line(E.state_base[k], E.symbol_base[k], E.value_base + static_cast<long>(k) * E.value_size, newline);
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

static void show_working();

// After every stack change: picture, progress counter or window update, breakpoint, pause.
void dbg_show_stacks(int redraw, int picture) {
    if (E.observe) dbg_obs_pause(static_cast<DbgPauseOp>(E.pause_op), redraw);
    const int n = dbg_stack_depth();
    if (E.log_file && !E.log_no_stacks && picture) {
        if (E.log_horizontal)
            horizontal_picture(n);
        else
            vertical_picture(n);
    }
    if (!E.interactive) {
        ++E.working_count;
        if (E.working_count % DBG_WORKING_EVERY == 0) show_working();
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

// The whole window for a stack of the given depth; the items shown (top first, at most
// stack_rows) come as parallel arrays.
static void draw_window(int depth, int items, const int16_t *states, const char *const *symbols,
                        const unsigned char *values) {
    const int rows = E.stack_rows;
    werase(E.stack_win);
    scrollok(E.stack_win, 0);  // the newline after the last row must not scroll
    wmove(E.stack_win, depth > rows ? 0 : rows - depth, 0);
    for (int i = 0; i < items; ++i)
        draw_line(states[i], symbols[i], values + static_cast<long>(i) * E.value_size, true);
    scrollok(E.stack_win, 1);
}

// Noninteractive: copies what the redraw would show; it is drawn when the screen can next be
// seen, or at once when the last drawing is DBG_REDRAW_MS old (the display repaints no faster).
static void defer_redraw(int depth, int items, int top) {
    DbgPendingRedraw &p = E.pending;
    p.on = 1;
    p.depth = static_cast<int16_t>(depth);
    p.items = static_cast<int16_t>(items);
    memcpy(p.state, E.state_base + top, sizeof p.state[0] * items);
    memcpy(p.symbol, E.symbol_base + top, sizeof p.symbol[0] * items);
    memcpy(p.value, E.value_base + static_cast<long>(top) * E.value_size, static_cast<size_t>(items) * E.value_size);
    p.working = -1;  // earlier counts are blanked by this redraw
    if (dbg_now_ms() - p.drawn_ms >= DBG_REDRAW_MS) dbg_flush_stacks();
}

// The noninteractive progress count; over a waiting redraw it is kept and written after it.
static void show_working() {
    DbgPendingRedraw &p = E.pending;
    if (!p.on) {
        wprintw(E.stack_win, "working: %d\r", E.working_count);
        return;
    }
    p.working = E.working_count;  // counts only grow, so the last one covers the earlier
    if (dbg_now_ms() - p.drawn_ms >= DBG_REDRAW_MS) dbg_flush_stacks();
}

// Draws the waiting redraw, then the count written since, as they would have been drawn.
void dbg_flush_stacks() {
    DbgPendingRedraw &p = E.pending;
    if (!p.on) return;
    p.on = 0;
    draw_window(p.depth, p.items, p.state, p.symbol, p.value);
    if (p.working >= 0) wprintw(E.stack_win, "working: %d\r", p.working);
    p.drawn_ms = dbg_now_ms();
}

// Draws the whole stack window from the stacks; no pause, no log.
void dbg_refresh_stacks() {
    const int n = dbg_stack_depth();
    const int items = n < E.stack_rows ? n : E.stack_rows;
    const int top = E.depth - n;
    if (!E.interactive && E.value_size <= DBG_VALUE_COPY) {
        defer_redraw(n, items, top);
        return;
    }
    draw_window(n, items, E.state_base + top, E.symbol_base + top,
                E.value_base + static_cast<long>(top) * E.value_size);
}
