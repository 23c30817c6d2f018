// Font selection by attributes: the best font of the font table for each slot's FontSelection.
#pragma once

// The print direction or orientation changed: the selected fonts follow.
void fm_ChangePclDir();
