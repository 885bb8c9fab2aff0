// The five parameters of any single-diode device (a cell, a module, a string
// seen as one diode), in SI units, as module datasheets and fits give them.
#pragma once

#include <limits>

// The device current in the generator convention, positive while it
// delivers power:
//
//   I = IL − I0·(exp((V + I·Rs)/a) − 1) − (V + I·Rs)/Rsh
//       [− IL·D2MuTau/(NsVbi − (V + I·Rs)) where D2MuTau > 0]
//
// This is the cell model of cell_model.h with its current's sign turned:
// Jph·S is IL, Jo·S is I0 and n·k·T/q is a.
struct TDiodeParameters {
    double IL;   // photocurrent, A
    double I0;   // diode saturation current, A
    double Rs;   // series resistance, Ω
    double Rsh;  // shunt resistance, Ω; +infinity for a device without shunt
    double a;    // modified ideality factor n·Ns·k·T/q, V
    // A thin-film cell's recombination loss IL·D2MuTau/(NsVbi − Vd), taken
    // from the current inside the cell at the diode voltage Vd = V + I·Rs;
    // D2MuTau = 0 is a device without it.
    double D2MuTau = 0;                                  // V
    double NsVbi = std::numeric_limits<double>::infinity();  // V, built-in voltage of the series cells
};
