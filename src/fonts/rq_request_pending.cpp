// Stand-in until glyph requests are built: the scalable faces are entered but never rendered.
#include "fonts/rq_request.hpp"
#include "base/types.hpp"

S16 rq_Init(U32, U32) { return 1; }
void rq_Reset() {}
