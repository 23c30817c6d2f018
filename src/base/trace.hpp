// Calls from one module into another that tests follow. The caller names each such call where it
// makes it (the power-up steps, the steps of a job's end, a page's release callbacks); nothing
// happens unless a hook is installed.
//
//     TRACE_CALL(fi_InitFont());   // tells the hook "fi_InitFont()", then calls it
#pragma once

struct TraceState {
    void (*trace_pfnHook)(const char* call) = nullptr;
};
inline constinit TraceState Trace;

#define TRACE_CALL(call) ((Trace.trace_pfnHook ? Trace.trace_pfnHook(#call) : void(0)), call)
