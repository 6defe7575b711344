// prompts.cpp: the dialogue of the prompts window: one key, one line reply, the press-any-key
// wait and the yes/no questions. Every question of the environment goes through here.
#include "debug/env.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// One key in 7 bits (Ctrl-Z reads as 127, a function key as its scan code), echoed unless ESC.
int dbg_getkey() {
    if (E.observe) dbg_obs_before_key();
    int key = wgetch(E.prompts_win) & 0x7F;
    if (key != pc::K_ESC) waddch(E.prompts_win, key);
    return key;
}

// Backspace in a line reply: its echo has already moved the cursor one column left.
static void rub_out(int &stored) {
    int row, col;
    getyx(E.prompts_win, row, col);
    if (stored > 0) {
        waddch(E.prompts_win, ' ');
        wmove(E.prompts_win, row, col);
        --stored;
    } else {
        wmove(E.prompts_win, row, col + 1);  // keep the prompt whole
    }
}

// The prompt on a fresh prompts line, then one key or one line into buffer: 0 on ESC, else 1.
int dbg_input(const char *prompt, char *buffer, int mode) {
    if (E.interactive) waddch(E.prompts_win, '\n');  // the one-row window scrolls
    wprintw(E.prompts_win, "%s", prompt);
    if (mode == 0) {
        int key = dbg_getkey();
        buffer[0] = static_cast<char>(key);
        buffer[1] = '\0';
        return key != pc::K_ESC;
    }
    int stored = 0, key;
    while ((key = dbg_getkey()) != '\n' && key != pc::K_ESC) {
        if (stored == 0 && dbg_is_blank(key)) continue;  // leading white space is ignored
        if (key == pc::K_BACKSPACE)
            rub_out(stored);
        else if (stored < DBG_REPLY_SIZE - 1)  // the buffer ends here; later keys are dropped
            buffer[stored++] = static_cast<char>(key);
    }
    while (stored > 0 && dbg_is_blank(static_cast<unsigned char>(buffer[stored - 1]))) --stored;
    buffer[stored] = '\0';
    return key != pc::K_ESC;
}

// " Press any key: " on the current prompts line; returns the key.
int dbg_press_any_key() {
    wprintw(E.prompts_win, " Press any key: ");
    return dbg_getkey();
}

// A yes/no question in key mode: -1 on ESC, 1 for the lower-case n (any other key is yes).
int dbg_answer_is_no(const char *question) {
    char key[DBG_REPLY_SIZE];
    if (!dbg_input(question, key, 0)) return -1;
    return key[0] == 'n';
}
