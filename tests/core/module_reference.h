// The module translation evaluated in quad precision (__float128) straight
// from its textbook form, Eg/(k·T) terms subtracted as written: a reference
// independent of the double code's rearrangement. The decimal constants
// (273.15 K, 298.15 K, the CODATA 2018 values of k and e) are taken as
// their quad values, the inputs as the doubles they are.
#pragma once

#include <quadmath.h>

#include "core/module.h"

struct TQuadDiode {
    __float128 IL, I0, Rs, Rsh, a;
    __float128 Exponent;  // EgRef/(k·Tref) − Eg/(k·Tk)
};

inline TQuadDiode QuadTranslate(const TModuleParameters& m, TOperatingCondition c)
{
    using quad = __float128;
    // Decimal constants read at quad precision, not as the nearest doubles.
    const quad k = strtoflt128("1.380649e-23", nullptr) / strtoflt128("1.602176634e-19", nullptr);  // eV/K
    const quad Tref = strtoflt128("298.15", nullptr);
    const quad Tk = quad(c.Tc) + strtoflt128("273.15", nullptr), dT = quad(c.Tc) - 25;
    const quad Np = m.Np;
    const quad Eg = quad(m.EgRef) * (1 + quad(m.dEgdT) * dT);
    TQuadDiode d;
    d.IL = quad(c.G) / 1000 * (quad(m.IL_ref) + quad(m.AlphaIsc) * (1 - quad(m.Adjust) / 100) * dT) * Np;
    const quad ratio = Tk / Tref;
    d.Exponent = quad(m.EgRef) / (k * Tref) - Eg / (k * Tk);
    d.I0 = quad(m.I0_ref) * ratio * ratio * ratio * expq(d.Exponent) * Np;
    d.Rs = quad(m.Rs) / Np;
    d.Rsh = quad(m.Rsh_ref) * 1000 / quad(c.G) / Np;
    d.a = quad(m.a_ref) * ratio;
    return d;
}
