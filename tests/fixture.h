// fixture.h: the worked traces kept as files in tests/fixtures, read by the unit tests here and
// by the end-to-end tests through e2elib.py, so that each trace is written down once.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One call of a worked trace: its channel (comment or code), its text without the newline,
// and the state stack after it, bottom first ("" where it is not checked).
struct TraceRow {
    std::string channel;
    std::string text;
    std::string states;
};

// The rows of tests/fixtures/<name>: one call a line as channel|text|states; lines starting
// with # are comments.
inline std::vector<TraceRow> read_trace(const std::string &name) {
    std::vector<TraceRow> rows;
    std::ifstream in(std::string(TEST_FIXTURE_DIR) + "/" + name);
    if (!in) ADD_FAILURE() << "cannot read fixture " << name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t a = line.find('|'), b = line.rfind('|');
        if (a == std::string::npos || a == b) {
            ADD_FAILURE() << name << ": bad line " << line;
            continue;
        }
        rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return rows;
}
