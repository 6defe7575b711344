// summary.cpp: --summary FILE, one JSON object written when the run ends, for graders: how it
// ended and what it counted, never the steps themselves, so its size does not grow with the
// input's.
//   {"program", "accepted", "errors", "tokens" (read from the input, end of input not counted),
//    "steps" (pauses), "productions": [reductions or expansions by each production, by
//    number], "highest_temporary" (number of the highest temporary named, or null), and, after
//    a fatal stop, "fatal": the message; after q or Ctrl-C, "quit": true}
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "debug/observe.h"
#include "pc/pc.h"

static struct Summary {
    std::string name;               // --summary FILE, empty when not asked for
    long tokens = 0;
    std::vector<long> productions;  // by number
} S;

void obs_summary_want(const char *name) { S.name = name; }

void obs_summary_token(int token) {
    if (token != 0) ++S.tokens;
}

void obs_summary_move(const ObsMove &m) {
    if (S.name.empty() || m.production < 0) return;
    if (m.kind != DBG_MOVE_REDUCE && m.kind != DBG_MOVE_EXPAND && m.kind != DBG_MOVE_ACCEPT) return;
    if (S.productions.empty()) S.productions.assign(static_cast<size_t>(yy_grammar.productions), 0);
    if (m.production < yy_grammar.productions) ++S.productions[static_cast<size_t>(m.production)];
}

const char *dbg_obs_summary_name() { return S.name.empty() ? nullptr : S.name.c_str(); }

bool obs_summary_check(const char *input) {
    if (!obs_whole_check(S.name, "summary", input)) return false;
    DbgRunFile other = S.name.empty() ? DBG_NO_RUN_FILE : dbg_run_file(S.name.c_str());
    if (other != DBG_TRACE_FILE && other != DBG_PAGE_FILE) return true;
    fprintf(stderr, "%s: %s: is %s; the summary is not written over it\n", yy_grammar.program,
            S.name.c_str(), dbg_run_file_text(other));
    if (other == DBG_PAGE_FILE) obs_page_forget();  // nor the page over the summary
    S.name.clear();
    return false;
}

void obs_summary_forget() { S.name.clear(); }

// The end object of the trace (null after q or Ctrl-C) gives how the run ended.
void obs_summary_write(const json &end) {
    if (S.name.empty()) return;
    if (S.productions.empty()) S.productions.assign(static_cast<size_t>(yy_grammar.productions), 0);
    json summary = {{"format_version", DBG_JSON_FORMAT_VERSION},
                    {"program", yy_grammar.program},
                    {"accepted", end.is_object() && end.value("accepted", false)},
                    {"errors", dbg_env.syntax_errors},
                    {"tokens", S.tokens},
                    {"steps", obs_run.steps},
                    {"productions", S.productions},
                    {"highest_temporary", yy_highest_temporary >= 0 ? json(yy_highest_temporary) : json(nullptr)}};
    if (end.is_object() && end.contains("fatal")) summary["fatal"] = end["fatal"];
    // A signal during the last writes ends the run with its status: the summary says so too.
    if (!end.is_object() || pc::detail::signal_pending()) summary["quit"] = true;
    if (dbg_env.check && end.is_object() && !end.contains("fatal"))  // the rows were compared
        summary["check"] = json::parse(dbg_chk_json());
    ObsWholeFile file;
    if (!obs_whole_open(S.name, file)) return;
    std::string text = dbg_json_text(summary) + "\n";
    int err = obs_write_all(file.fd, text.data(), text.size()) < text.size() ? (errno ? errno : EIO) : 0;
    obs_whole_close(S.name, file, err);
}
