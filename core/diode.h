// The five parameters of any single-diode device, cell or module, in SI
// units. Sign convention (generator convention, as module datasheets use):
//
//   I = IL − I0·(exp((V + I·Rs)/a) − 1) − (V + I·Rs)/Rsh
//
// the current I (A) positive while the device delivers power.
#pragma once

struct TDiodeParameters {
    double IL;   // photocurrent, A
    double I0;   // saturation current, A
    double Rs;   // series resistance, Ω
    double Rsh;  // shunt resistance, Ω (+infinity allowed: no shunt)
    double a;    // modified ideality n·Ns·k·T/q, V
};
