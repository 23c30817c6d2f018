// The display-list executor: runs one band's display list into its 1-bit band image.
#pragma once
#include "host/std_types.hpp"

// Runs the list that starts at the arena address until a stop order; nothing for 0.
void IRSWGEU_Render(U32 listAddress);
