// The trace hook: procedural routines pass their own name on entry ("> name "), on exit
// ("< name"), at an early exit ("~name") and at checkpoints. It writes nothing and costs
// nothing; it is the one place to attach a tracer when one is wanted.
#pragma once

inline void trace_label(const char* /*label*/) {}

// Formats into a 256-byte buffer and passes the text to trace_label.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
