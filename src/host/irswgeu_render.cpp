/*
 * Takes the list's arena address and returns without reading it.
 */
#include "host/irswgeu_render.hpp"

void IRSWGEU_Render(U32 listAddress) { (void)listAddress; }
