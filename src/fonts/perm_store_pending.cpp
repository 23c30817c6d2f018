// Stand-in until the permanent and resource stores are built: nothing is loaded or replayed.
#include "fonts/perm_store.hpp"

void perm_initial() {}
void Fmu_initial() {}
