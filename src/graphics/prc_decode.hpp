// Raster row decoding in every compression method, against the seed row.
#pragma once

// Power-up: the seed rows; the end of the job frees them.
void Alloc_SeedRow();
void Free_SeedRow();
