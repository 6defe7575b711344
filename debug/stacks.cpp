// stacks.cpp: the stack window, kept in step with the parser's three parallel stacks, and the
// stack pictures of the log. Stacks grow toward lower addresses; item i from the bottom (1..N)
// sits at array index depth - i. In the window the top item is uppermost.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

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
    if (state > 999) {  // a large grammar's state: its digits take the blank and the symbol's first columns
        char number[16];
        int w = snprintf(number, sizeof number, "%d", state);
        int room = w < 20 ? 20 - w : 0;
        wprintw(E.stack_win, newline ? "%s%c%*.*s %c %1.52s\n" : "%s%c%*.*s %c %1.52s", number, DBG_VLINE, room,
                room, shown(symbol), DBG_VLINE, text);
        return;
    }
    wprintw(E.stack_win, newline ? "%3d%c %16.16s %c %1.52s\n" : "%3d%c %16.16s %c %1.52s",
            state, DBG_VLINE, shown(symbol), DBG_VLINE, text);
}

// One item's line in the stack window, at the cursor.
void dbg_draw_item(int k, bool newline) {
    draw_line(E.state_base[k], E.symbol_base[k], E.value_base + static_cast<long>(k) * E.value_size, newline);
}

// One stack item's texts in the log's pictures, kept for its array index while the item's
// state, symbol name and value element stay as they were, so that an item is formatted when
// it first appears or changes, not in every picture. A value text is taken to depend only on
// the value element and the symbol name, as it does in both programs.
struct DbgItemText {
    int16_t valid;                       // the key below is set
    int16_t state;                       // the item the texts were made from
    const char *symbol;
    unsigned char value[DBG_VALUE_COPY];
    int16_t vertical_len;                // vertical picture line after its "%3d|", 0 none yet
    int16_t horizontal_rows;             // row flags the cells were made for, -1 none yet
    int16_t cell_len[3];                 // horizontal picture cells: PARSE, SYMBOL, ATTRIB
    uint32_t version;                    // changes whenever the item or its cells do
    char vertical[SINK_TEXT];
    char cell[3][SINK_TEXT];
};

constexpr int DBG_CACHED_ITEMS = 128;  // array indexes with kept texts; deeper ones are formatted
static DbgItemText item_cache[DBG_CACHED_ITEMS];

// The texts made so far, by the item they were made from (state, symbol name, value): an
// item that comes back at another index, or after another item stood at its index (a top-down
// parser's pushes and pops do that all the time), takes its texts from here instead of being
// formatted again. Direct-mapped: a text made later may take a slot over.
constexpr int DBG_MADE_TEXTS = 1024;
static DbgItemText made_texts[DBG_MADE_TEXTS];

// Pieces of one picture, gathered into few writes to the log.
struct Picture {
    char data[8192];
    size_t len = 0;
    // Appends n bytes; a piece larger than the whole buffer goes straight to the log.
    void put(const char *s, size_t n) {
        if (len + n > sizeof data) {
            flush();
            if (n > sizeof data) {
                dbg_log_write(s, n);
                return;
            }
        }
        memcpy(data + len, s, n);
        len += n;
    }
    void put(const char *s) { put(s, strlen(s)); }
    // Appends n bytes of a text whose buffer holds SINK_TEXT bytes: a short one is copied in
    // a few moves of fixed size (the bytes past n are written over next).
    void put_text(const char (&s)[SINK_TEXT], size_t n) {
        constexpr size_t fixed = 64;
        if (n > fixed || len + fixed > sizeof data) {
            put(s, n);
            return;
        }
        memcpy(data + len, s, fixed);
        len += n;
    }
    void flush() {
        if (len) dbg_log_write(data, len);
        len = 0;
    }
};

// printf-style formatting into a cached text; returns its length.
static int16_t format_into(char (&text)[SINK_TEXT], const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = sink_format(text, format, ap);
    va_end(ap);
    return static_cast<int16_t>(n);
}

// memcmp's equality, with the common value sizes compared in place rather than by a call.
static inline bool same_bytes(const unsigned char *a, const unsigned char *b, size_t size) {
    switch (size) {
    case 8: return memcmp(a, b, 8) == 0;
    case 16: return memcmp(a, b, 16) == 0;
    default: return memcmp(a, b, size) == 0;
    }
}

// The slot of made_texts for the item whose key t holds.
static DbgItemText &made_slot(const DbgItemText &t) {
    return made_texts[dbg_item_hash(t.state, t.symbol, t.value, E.value_size) % DBG_MADE_TEXTS];
}

// Copies the key and the texts made so far.
static void copy_texts(DbgItemText &to, const DbgItemText &from) {
    to.valid = from.valid;
    to.state = from.state;
    to.symbol = from.symbol;
    memcpy(to.value, from.value, static_cast<size_t>(E.value_size));
    to.vertical_len = from.vertical_len;
    memcpy(to.vertical, from.vertical, static_cast<size_t>(from.vertical_len));
    to.horizontal_rows = from.horizontal_rows;
    for (int r = 0; r < 3; ++r) {
        to.cell_len[r] = from.horizontal_rows < 0 ? 0 : from.cell_len[r];
        memcpy(to.cell[r], from.cell[r], static_cast<size_t>(to.cell_len[r]));
    }
}

// Keeps t's texts, just made, for the next time its item appears.
static void save_texts(const DbgItemText &t) { copy_texts(made_slot(t), t); }

// The slot's texts for the item now at index k (its value element at value): those made for
// the item before, or none.
[[gnu::noinline]] static void change_item(DbgItemText &t, int k, const unsigned char *value) {
    const size_t size = static_cast<size_t>(E.value_size);
    ++t.version;
    t.valid = 1;
    t.state = E.state_base[k];
    t.symbol = E.symbol_base[k];
    memcpy(t.value, value, size);
    const DbgItemText &made = made_slot(t);
    if (made.valid && made.state == t.state && made.symbol == t.symbol && same_bytes(made.value, value, size)) {
        copy_texts(t, made);
    } else {
        t.vertical_len = 0;
        t.horizontal_rows = -1;
    }
}

// The cached texts of the item at array index k: when the item is not the one they were made
// from, those made for it before, or none. Null when the value element is too large to keep
// a copy of.
static inline DbgItemText *item_texts(int k) {
    if (E.value_size > DBG_VALUE_COPY || k >= DBG_CACHED_ITEMS) return nullptr;
    DbgItemText &t = item_cache[k];
    const unsigned char *value = E.value_base + static_cast<long>(k) * E.value_size;
    if (!t.valid || t.state != E.state_base[k] || t.symbol != E.symbol_base[k] ||
        !same_bytes(t.value, value, static_cast<size_t>(E.value_size)))
        change_item(t, k, value);
    return &t;
}

// "%3d|" for the vertical picture's line numbers below 1000, made once.
struct LineNumbers {
    char text[1000][4];
};
static constexpr LineNumbers line_numbers = [] {
    LineNumbers n{};
    for (int k = 0; k < 1000; ++k) {
        n.text[k][0] = k >= 100 ? static_cast<char>('0' + k / 100) : ' ';
        n.text[k][1] = k >= 10 ? static_cast<char>('0' + k / 10 % 10) : ' ';
        n.text[k][2] = static_cast<char>('0' + k % 10);
        n.text[k][3] = '|';
    }
    return n;
}();

// "%3d|" with k, the line number of the vertical picture.
static void put_line_number(Picture &pic, int k) {
    if (k >= 0 && k < 1000) {
        if (pic.len + 4 > sizeof pic.data) pic.flush();
        memcpy(pic.data + pic.len, line_numbers.text[k], 4);
        pic.len += 4;
        return;
    }
    char text[SINK_TEXT];
    pic.put(text, static_cast<size_t>(format_into(text, "%3d|", k)));
}

// The vertical picture's line of the item at index k after its line number.
static void put_vertical_item(Picture &pic, int k) {
    static constexpr const char *format = "%3d| %16.16s | %1.52s\n";
    DbgItemText *t = item_texts(k);
    if (!t) {
        char text[SINK_TEXT];
        pic.put(text, static_cast<size_t>(format_into(text, format, E.state_base[k], symbol_at(k), value_at(k))));
        return;
    }
    if (t->vertical_len == 0) {
        t->vertical_len = format_into(t->vertical, format, E.state_base[k], symbol_at(k), value_at(k));
        save_texts(*t);
    }
    pic.put_text(t->vertical, static_cast<size_t>(t->vertical_len));
}

// The log's vertical picture, top item first.
static void vertical_picture(int n) {
    static constexpr char frame[] = "   +---+------------------+\n";
    Picture pic;
    pic.put(frame, sizeof frame - 1);
    if (n == 0) pic.put(" * | * |   ************   |   Stack is empty.\n");
    for (int i = 0; i < n; ++i) {
        put_line_number(pic, i);
        put_vertical_item(pic, E.depth - n + i);
    }
    pic.put(frame, sizeof frame - 1);
    pic.flush();
}

// The horizontal picture's three cells of the item at index k, each its text left-aligned in
// the column's width and a blank. The width is 3, or the widest text printed in the column.
static void make_cells(DbgItemText &t, int k) {
    const char *symbol = symbol_at(k);
    const char *value = value_at(k);  // valid until the next call
    int w = 3;
    if (E.log_symbol_row) w = std::max(w, static_cast<int>(strlen(symbol)));
    if (E.log_value_row) w = std::max(w, static_cast<int>(strlen(value)));
    t.cell_len[2] = format_into(t.cell[2], "%-*s ", w, value);
    t.cell_len[1] = format_into(t.cell[1], "%-*s ", w, symbol);
    t.cell_len[0] = format_into(t.cell[0], "%-*d ", w, E.state_base[k]);
}

// The horizontal picture's rows as last written, without their headings: between two pictures
// only the items above the lowest changed one are appended again.
static struct {
    int16_t flags = -1;             // row flags they were made for, -1 none
    std::string row[3];             // PARSE, SYMBOL, ATTRIB cells, bottom item first
    std::vector<size_t> ends[3];    // where each row stood after i items
    std::vector<uint32_t> versions; // each item's texts' version, bottom first
} kept_rows;

// The kept rows brought up to the items (all with kept texts) of a stack of n.
static void update_rows(DbgItemText *const *items, int n, int16_t flags) {
    auto &K = kept_rows;
    int same = 0;  // items from the bottom whose cells are as they were
    if (K.flags == flags)
        while (same < n && same < static_cast<int>(K.versions.size()) && K.versions[same] == items[same]->version) ++same;
    K.flags = flags;
    K.versions.resize(static_cast<size_t>(same));
    for (int r = 0; r < 3; ++r) {
        if (K.ends[r].empty()) K.ends[r].push_back(0);
        K.ends[r].resize(static_cast<size_t>(same) + 1);
        K.row[r].resize(K.ends[r].back());
        for (int i = same; i < n; ++i) {
            K.row[r].append(items[i]->cell[r], static_cast<size_t>(items[i]->cell_len[r]));
            K.ends[r].push_back(K.row[r].size());
        }
    }
    for (int i = same; i < n; ++i) K.versions.push_back(items[i]->version);
}

// The log's horizontal picture: one row per chosen stack, bottom item first, columns aligned.
static void horizontal_picture(int n) {
    if (n == 0) {
        dbg_log_write("*** Stack empty ***\n", 20);
        return;
    }
    // The rows in their order; each heading is ten characters.
    const struct { const char *heading; int16_t on; } rows[] = {
        //  heading        flag
        { "   PARSE  ", E.log_parse_row  },
        { "   SYMBOL ", E.log_symbol_row },
        { "   ATTRIB ", E.log_value_row  },
    };
    const int16_t flags = static_cast<int16_t>((E.log_symbol_row ? 1 : 0) | (E.log_value_row ? 2 : 0));
    // Each item's cells, made or checked once for all rows; items past the kept ones are
    // formatted row by row.
    static DbgItemText *items[DBG_CACHED_ITEMS];
    bool all_kept = n <= DBG_CACHED_ITEMS;
    for (int i = 1; i <= n && i <= DBG_CACHED_ITEMS; ++i) {
        DbgItemText *t = item_texts(E.depth - i);
        if (t && t->horizontal_rows != flags) {
            make_cells(*t, E.depth - i);
            t->horizontal_rows = flags;
            ++t->version;
            save_texts(*t);
        }
        items[i - 1] = t;
        all_kept = all_kept && t;
    }
    Picture pic;
    if (all_kept) {
        update_rows(items, n, flags);
        for (int r = 0; r < 3; ++r) {
            if (!rows[r].on) continue;
            pic.put(rows[r].heading, 10);
            pic.put(kept_rows.row[r].data(), kept_rows.row[r].size());
            pic.put("\n", 1);
        }
        pic.flush();
        return;
    }
    kept_rows.flags = -1;
    DbgItemText scratch;
    for (int r = 0; r < 3; ++r) {
        if (!rows[r].on) continue;
        pic.put(rows[r].heading, 10);
        for (int i = 1; i <= n; ++i) {
            DbgItemText *t = i <= DBG_CACHED_ITEMS ? items[i - 1] : nullptr;
            if (!t) {
                t = &scratch;
                make_cells(scratch, E.depth - i);
            }
            pic.put_text(t->cell[r], static_cast<size_t>(t->cell_len[r]));
        }
        pic.put("\n", 1);
    }
    pic.flush();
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

// Interactive: the stack breakpoint, the window brought up to date, the pause.
static void show_in_window(int redraw) {
    const int n = dbg_stack_depth();
    if (dbg_stack_break_fires(n)) E.single_step = 1;
    if (redraw)
        dbg_refresh_stacks();
    else if (n != E.prev_depth)
        update_window(n);
    dbg_command_loop();
    E.prev_depth = static_cast<int16_t>(n);
}

int32_t dbg_stacks_quiet = 0;
static int32_t quiet_granted = 0;  // dbg_stacks_quiet as the last full call set it

// The calls the fast path took since the last full one; it takes none until the next grant.
static int32_t take_quiet_calls() {
    int32_t taken = quiet_granted - dbg_stacks_quiet;
    quiet_granted = dbg_stacks_quiet = 0;
    return taken;
}

// The counters brought up to date, as if every quiet call had been made in full: none of
// them would have done more than count.
void dbg_settle_stacks() {
    int32_t taken = take_quiet_calls();
    E.working_count += taken;
    E.pending.calls += static_cast<uint32_t>(taken);
}

// Whether a noninteractive call does no more than count: no observer, no check and no
// pictures. Whatever dbg_show_stacks comes to do besides must be named here too.
static bool calls_only_count() {
    return !E.observe && !E.check && !(E.log_file && !E.log_no_stacks);
}

// After every stack change: picture, progress counter or window update, breakpoint, pause.
void (dbg_show_stacks)(int redraw, int picture) {
    if (E.observe) dbg_obs_pause(static_cast<DbgPauseOp>(E.pause_op), redraw);
    if (E.check && E.pause_op == DBG_OP_SHOW_STACKS) dbg_chk_stacks();
    if (E.log_file && !E.log_no_stacks && picture) {
        if (E.log_horizontal)
            horizontal_picture(dbg_stack_depth());
        else
            vertical_picture(dbg_stack_depth());
    }
    if (!E.interactive) {
        const int32_t quiet = take_quiet_calls();
        E.working_count += quiet;
        DbgPendingRedraw &p = E.pending;
        p.calls += static_cast<uint32_t>(quiet);
        // Every DBG_WORKING_EVERY-th count is written when the screen can next be seen;
        // counts only grow, so the last one covers the earlier ones, each written over the
        // one before (dbg_flush_stacks finds it from the count).
        ++E.working_count;
        // Now and then what is waiting is drawn, so the terminal shows the latest of it; the
        // clock is read only then.
        if (++p.calls % DBG_DRAW_CHECK == 0) {
            dbg_check_log();  // a failed log write is reported soon, and the logging stops
            if (dbg_now_ms() - p.drawn_ms >= DBG_REDRAW_MS) dbg_flush_stacks();
        }
        // Repaint now and then, and let a typed-ahead Ctrl-C end the run: the quiet calls
        // count as polls too, so the checks come as often as before.
        pc::poll(static_cast<unsigned>(quiet) + 1);
        // When a call does nothing else, the calls up to the next one that checks may be
        // quiet ones.
        if (calls_only_count() && E.working_count >= 0 && E.working_count < INT32_MAX - DBG_DRAW_CHECK)
            quiet_granted = dbg_stacks_quiet = static_cast<int32_t>(DBG_DRAW_CHECK - p.calls % DBG_DRAW_CHECK) - 1;
        return;
    }
    show_in_window(redraw);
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

// Copies the item k places below the top into the pending redraw, at its place k, from the
// stacks' elements at the top (read once: the copies' bytes could alias any pointer).
template <size_t Size>
static inline void copy_item(int k, const int16_t *state, const char *const *symbol, const unsigned char *value,
                             size_t size) {
    DbgPendingRedraw &p = E.pending;
    p.state[k] = state[k];
    p.symbol[k] = symbol[k];
    memcpy(p.value + k * size, value + k * size, Size ? Size : size);
}

// Copies the items from array index top on, top first, into the pending redraw; Size is the
// value elements' size, or 0 for E.value_size. Few items each time: moves of a known size,
// entered at the count, without a loop's tests or calls.
template <size_t Size> static inline void copy_items(int items, int top) {
    const size_t size = Size ? Size : static_cast<size_t>(E.value_size);
    const int16_t *state = E.state_base + top;
    const char *const *symbol = E.symbol_base + top;
    const unsigned char *value = E.value_base + static_cast<size_t>(top) * size;
    static_assert(DBG_MAX_ROWS == 19, "one case per row");
    switch (items) {
    case 19: copy_item<Size>(18, state, symbol, value, size); [[fallthrough]];
    case 18: copy_item<Size>(17, state, symbol, value, size); [[fallthrough]];
    case 17: copy_item<Size>(16, state, symbol, value, size); [[fallthrough]];
    case 16: copy_item<Size>(15, state, symbol, value, size); [[fallthrough]];
    case 15: copy_item<Size>(14, state, symbol, value, size); [[fallthrough]];
    case 14: copy_item<Size>(13, state, symbol, value, size); [[fallthrough]];
    case 13: copy_item<Size>(12, state, symbol, value, size); [[fallthrough]];
    case 12: copy_item<Size>(11, state, symbol, value, size); [[fallthrough]];
    case 11: copy_item<Size>(10, state, symbol, value, size); [[fallthrough]];
    case 10: copy_item<Size>(9, state, symbol, value, size); [[fallthrough]];
    case 9: copy_item<Size>(8, state, symbol, value, size); [[fallthrough]];
    case 8: copy_item<Size>(7, state, symbol, value, size); [[fallthrough]];
    case 7: copy_item<Size>(6, state, symbol, value, size); [[fallthrough]];
    case 6: copy_item<Size>(5, state, symbol, value, size); [[fallthrough]];
    case 5: copy_item<Size>(4, state, symbol, value, size); [[fallthrough]];
    case 4: copy_item<Size>(3, state, symbol, value, size); [[fallthrough]];
    case 3: copy_item<Size>(2, state, symbol, value, size); [[fallthrough]];
    case 2: copy_item<Size>(1, state, symbol, value, size); [[fallthrough]];
    case 1: copy_item<Size>(0, state, symbol, value, size); [[fallthrough]];
    default: break;  // none (the window has at most DBG_MAX_ROWS rows)
    }
}

// copy_items for the value sizes other than 16.
[[gnu::noinline]] static void copy_other_items(int items, int top) {
    if (E.value_size == 8)
        copy_items<8>(items, top);
    else
        copy_items<0>(items, top);
}

// Noninteractive: copies what the redraw would show; it is drawn when the screen can next be
// seen, or by the next check of dbg_show_stacks, as only the last drawing before that shows.
static void defer_redraw(int depth, int items, int top) {
    DbgPendingRedraw &p = E.pending;
    p.on = 1;
    p.depth = static_cast<int16_t>(depth);
    p.items = static_cast<int16_t>(items);
    // Elements of two pointers, the common size, here; the others out of line, so that this
    // path keeps to few registers.
    if (E.value_size == 16)
        copy_items<16>(items, top);
    else
        copy_other_items(items, top);
    p.counts_covered = E.working_count + (quiet_granted - dbg_stacks_quiet);  // blanked by this redraw
}

// Draws the waiting redraw, then the count written since, as they would have been drawn.
void dbg_flush_stacks() {
    dbg_settle_stacks();
    DbgPendingRedraw &p = E.pending;
    if (p.on) {
        p.on = 0;
        draw_window(p.depth, p.items, p.state, p.symbol, p.value);
    }
    const int32_t count = E.working_count;
    if (count >= 0) {
        const int32_t last = count - count % DBG_WORKING_EVERY;  // the last count that is written
        if (last > p.counts_covered) wprintw(E.stack_win, "working: %d\r", last);
        p.counts_covered = count;
    }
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
