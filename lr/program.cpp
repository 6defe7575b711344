// program.cpp: what lrexpr supplies to the debugging environment by name: the value hook,
// and the channel streams.
#include <cstdio>

#include "debug/debug.h"
#include "lr/lr.h"

// All three channels stay on standard output, so generated lines reach only the output
// window and the log.
FILE *yy_code_stream = stdout;
FILE *yy_data_stream = stdout;
FILE *yy_bss_stream = stdout;

// A value element is a temporary's name, or null for a token.
const char *yy_value_text(const void *value, const char *) {
    YYSTYPE text = *static_cast<const YYSTYPE *>(value);
    return text ? text : "<empty>";
}
