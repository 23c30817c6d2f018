// Stand-in for the platform's colour transform service. For now it records what it is told and
// reports success; the table requests come with the colour tables.
#pragma once

inline char tavilo_MainFolder[256] = {};  // the folder given to Tavilo_SetCTSMainFolder
inline int tavilo_Running = 0;            // 1 between Tavilo_StartCTSService and Tavilo_CloseCTSService

// Gives the service its table folder; returns 0 (success), -1 when the folder does not fit.
int Tavilo_SetCTSMainFolder(const char* folder, int mode);
// Starts the service; returns 0 (success).
int Tavilo_StartCTSService(int mode, int flag);
// Ends the service; returns 0 (success).
int Tavilo_CloseCTSService();
