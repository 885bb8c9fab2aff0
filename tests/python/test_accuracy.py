"""i_from_v and v_from_i against an independent solution of the
single-diode equation in 60-digit arithmetic (mpmath), over parameters
spread across the decades the model accepts."""
import math
import random

import mpmath
import numpy as np
import pytest

import oriselle

mpmath.mp.dps = 60


def draw(rng):
    """A device spread over decades, at scale (IL, a): the solution's scale
    follows them, so the decades of the scale itself are drawn too."""
    scale_I = 10.0 ** rng.uniform(-12, 12)
    scale_V = 10.0 ** rng.uniform(-6, 6)
    IL = scale_I * rng.choice([0.0, rng.uniform(0.1, 10)])
    I0 = scale_I * 10.0 ** rng.uniform(-25, 0)
    a = scale_V * rng.uniform(0.01, 3)
    Rs = rng.choice([0.0, scale_V / scale_I * 10.0 ** rng.uniform(-6, 0)])
    Rsh = rng.choice([math.inf, scale_V / scale_I * 10.0 ** rng.uniform(-1, 6)])
    return IL, I0, Rs, Rsh, a


def residual(IL, I0, Rs, Rsh, a, V, I):
    Vd = mpmath.mpf(V) + mpmath.mpf(I) * Rs
    shunt = 0 if Rsh == math.inf else Vd / Rsh
    return IL - I0 * mpmath.expm1(Vd / a) - shunt - I


def reference_current(IL, I0, Rs, Rsh, a, V):
    # The residual falls as I rises: bracket, then solve.
    lo, hi = mpmath.mpf(-1), mpmath.mpf(1)
    scale = max(abs(IL), I0, abs(V) / (Rsh if Rsh != math.inf else 1e300), 1e-300)
    lo, hi = -scale, scale
    while residual(IL, I0, Rs, Rsh, a, V, lo) < 0:
        lo *= 4
    while residual(IL, I0, Rs, Rsh, a, V, hi) > 0:
        hi *= 4
    return mpmath.findroot(lambda I: residual(IL, I0, Rs, Rsh, a, V, I), (lo, hi), solver="anderson")


def reference_voltage(IL, I0, Rs, Rsh, a, I):
    # In the diode's voltage Vd the residual falls as Vd rises.
    def f(Vd):
        shunt = 0 if Rsh == math.inf else Vd / Rsh
        return IL - I0 * mpmath.expm1(Vd / a) - shunt - I
    lo, hi = -a, a
    while f(lo) < 0:
        lo *= 4
    while f(hi) > 0:
        hi *= 4
    Vd = mpmath.findroot(f, (lo, hi), solver="anderson")
    return Vd - mpmath.mpf(I) * Rs, Vd


@pytest.mark.parametrize("seed", range(4))
def test_both_directions_within_a_few_units_in_the_last_place(seed):
    rng = random.Random(seed)
    worst_current = worst_voltage = 0.0
    for _ in range(60):
        IL, I0, Rs, Rsh, a = draw(rng)
        figures = oriselle.singlediode(IL, I0, Rs, Rsh, a)
        Isc, Voc = figures["i_sc"], figures["v_oc"]
        for V in (0.0, 0.3 * Voc, 0.9 * Voc, Voc, 1.1 * Voc, -0.5 * Voc):
            I = oriselle.i_from_v(V, IL, I0, Rs, Rsh, a)
            exact = reference_current(IL, I0, Rs, Rsh, a, V)
            # The current's promise: within a few units of max(|I|, Isc).
            units = float(abs(I - exact)) / np.spacing(max(abs(float(exact)), Isc, 1e-300))
            worst_current = max(worst_current, units)
            assert units <= 8, (IL, I0, Rs, Rsh, a, V, I, exact)
        for I in (0.0, 0.5 * Isc, 0.99 * Isc, Isc, -Isc):
            if Rsh == math.inf and I >= IL + I0:
                continue
            V = oriselle.v_from_i(I, IL, I0, Rs, Rsh, a)
            exact, Vd = reference_voltage(IL, I0, Rs, Rsh, a, I)
            # Terminal voltage = diode voltage − I·Rs: within a few units of
            # the larger of the two and of Voc.
            bound = max(abs(float(Vd)), abs(I * Rs), Voc, 1e-300)
            units = float(abs(V - exact)) / np.spacing(bound)
            worst_voltage = max(worst_voltage, units)
            assert units <= 8, (IL, I0, Rs, Rsh, a, I, V, exact)
    print(f"worst: current {worst_current:.2f} ulp, voltage {worst_voltage:.2f} ulp")
