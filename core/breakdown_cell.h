// One cell in forward and reverse bias: the single-diode model plus Bishop's
// avalanche breakdown term, in the generator convention (current positive
// while the cell delivers), with Vd = V + I·Rs:
//
//   I = IL − I0·(exp(Vd/a) − 1) − Vd/Rsh·(1 + b·(1 − Vd/Vbr)^(−m))
//       [− IL·D2MuTau/(NsVbi − Vd) for a thin-film cell with D2MuTau > 0]
//
// The current grows without bound as Vd falls towards Vbr (< 0), so every
// current has exactly one voltage; without a shunt (Rsh = +infinity, a dark
// cell) the current cannot exceed IL + I0 and beyond it the cell blocks.
#pragma once

#include "core/diode.h"

// Bishop's breakdown term: the shunt current is multiplied by
// 1 + a·(1 − Vd/Vbr)^(−m). Defaults as commonly used for crystalline silicon.
struct TBreakdown {
    double a = 1.04e-4;  // fraction of the shunt current, dimensionless; 0 switches breakdown off
    double Vbr = -5.5;   // breakdown voltage, V (< 0)
    double m = 3.28;     // breakdown exponent, dimensionless (> 0)
};

// The cell's voltage (V) at current I (A) and its slope dV/dI (Ω), within a
// few units in the last place. −infinity (slope 0) where a cell without a
// shunt cannot carry the current. The parameters are not checked here.
struct TCellVoltage {
    double V, dVdI;
};
TCellVoltage CellVoltage(const TDiodeParameters& cell, const TBreakdown& breakdown, double I);

// The current (A) of one cell at terminal voltage V, from the same model.
double CellCurrent(const TDiodeParameters& cell, const TBreakdown& breakdown, double V);
