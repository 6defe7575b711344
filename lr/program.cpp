// program.cpp: what lrexpr supplies to the debugging environment by name: the value hook,
// the channel streams and the channel entry points.
#include <cstdarg>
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

// The code channel (0).
void dbg_code(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(0, format, ap);
    va_end(ap);
}

// The data channel (1); lrexpr writes nothing there.
void dbg_data(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(1, format, ap);
    va_end(ap);
}

// The bss channel (2); lrexpr writes nothing there.
void dbg_bss(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(2, format, ap);
    va_end(ap);
}
