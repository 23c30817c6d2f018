// Arcs and circles: AA, AR (centre and sweep), AT, RT (three points) and CI, approximated by chords
// of equal angle, stroked as one path with joins or, in polygon mode, put into the vertex path.
// Collinear three-point arcs become a line, or two lines out to the window's edge.
#pragma once
#include "base/types.hpp"

struct CpgArcsState {
    // The arc being generated (frame pixels, degrees).
    float chord = 5.0f;     // chord angle, negative for clockwise generation
    S32 ChordNum = 0;       // chords still to generate (32 bits: long sweeps need more than 32767)
    float Arcangle = 0.0f;  // sweep magnitude
    float Xradius = 0.0f, Yradius = 0.0f;
};
inline constinit CpgArcsState CpgArcs;

// The chord angle rule: magnitude, whole turns removed, folded above 180, at least 0.5.
float check_chord(float angle);
// Sets ChordNum and chord for a sweep of the given magnitude in equal chords (threshold for one
// more chord), chord negated for a clockwise arc.
void calc_ChordNum(float sweep, float angle, bool clockwise, float threshold = 0.005f);
// Strokes ChordNum chords around (cx, cy) from the angle start on.
void Arc_routine(float cx, float cy, float start);
// The same chords as vertices; the pen follows to the last one.
void PM_moveArc(float cx, float cy, float start);

void cpg_AA_cmd();
void cpg_AR_cmd();
void cpg_AT_cmd();
void cpg_RT_cmd();
void cpg_CI_cmd();
