// Status readback: the inquiries a host sends and the text lines it reads back through the
// platform's back channel.
#pragma once

// Power-up and ESC E: location type and unit cleared.
void rback_Initial();
void rback_FlushAllPage();   // ESC & r # F
void rback_LocationType();   // ESC * s # T
void rback_LocationUnit();   // ESC * s # U
void rback_InquireEntity();  // ESC * s # I
void rback_FreeSpace();      // ESC * s # M
void rback_Echo();           // ESC * s # X
