// The PVsyst translation evaluated in quad precision (__float128) from its
// textbook form (1/Tref − 1/Tk subtracted as written, the shunt's base and
// exponential as written): a reference independent of the double code's
// rearrangement. Decimal constants are read at quad precision, the inputs
// taken as the doubles they are.
#pragma once

#include <quadmath.h>

#include <algorithm>

#include "core/module.h"

struct TQuadPvsyst {
    __float128 IL, I0, Rs, Rsh, a, Gamma;
    __float128 Exponent;   // EgRef/(k·γ)·(1/Tref − 1/Tk)
    __float128 RshScale;   // the magnitude of the shunt's terms, Ω
};

inline TQuadPvsyst QuadPvsyst(const TModuleParameters& m, TOperatingCondition c)
{
    using quad = __float128;
    const quad k = strtoflt128("1.380649e-23", nullptr) / strtoflt128("1.602176634e-19", nullptr);  // eV/K
    const quad Tref = strtoflt128("298.15", nullptr);
    const quad Tk = quad(c.Tc) + strtoflt128("273.15", nullptr), dT = quad(c.Tc) - 25;
    const quad Np = m.Np, suns = quad(c.G) / 1000;
    const TPvsystParameters& p = m.Pvsyst;
    TQuadPvsyst d;
    d.Gamma = quad(p.GammaRef) + quad(p.MuGamma) * dT;
    d.a = d.Gamma * m.Ns * k * Tk;
    d.IL = suns * (quad(m.IL_ref) + quad(m.AlphaIsc) * dT) * Np;
    d.Exponent = quad(m.EgRef) / (k * d.Gamma) * (1 / Tref - 1 / Tk);
    const quad ratio = Tk / Tref;
    d.I0 = quad(m.I0_ref) * ratio * ratio * ratio * expq(d.Exponent) * Np;
    d.Rs = quad(m.Rs) / Np;
    const quad decay = expq(-quad(p.RshExp));
    const quad baseTerms = (quad(m.Rsh_ref) + quad(p.RshZero) * decay) / (1 - decay);
    const quad base = std::max(quad(0), (quad(m.Rsh_ref) - quad(p.RshZero) * decay) / (1 - decay));
    const quad fall = expq(-quad(p.RshExp) * suns);
    d.Rsh = (base + (quad(p.RshZero) - base) * fall) / Np;
    d.RshScale = (baseTerms * (1 + fall) + quad(p.RshZero) * fall) / Np;
    return d;
}
