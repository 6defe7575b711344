// program.cpp: what llexpr supplies to the debugging environment by name: the value hook,
// and the channel streams.
#include <cstdio>

#include "debug/debug.h"
#include "ll/ll.h"

// All three channels stay on standard output, so generated lines reach only the output
// window and the log.
FILE *yy_code_stream = stdout;
FILE *yy_data_stream = stdout;
FILE *yy_bss_stream = stdout;

// "[outer,inner]" of one value entry; a null field shows as (null), never reaching printf.
const char *yy_value_text(const void *value, const char *) {
    static char buffer[128];
    const ll_value *v = static_cast<const ll_value *>(value);
    snprintf(buffer, sizeof buffer, "[%s,%s]", v->outer ? v->outer : "(null)",
             v->inner ? v->inner : "(null)");
    return buffer;
}
