"""i_from_v against an independent solution of the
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


def bisect(f, lo, hi):
    """The root of a falling f in [lo, hi], to the working precision."""
    if lo < 0 < hi and f(mpmath.mpf(0)) == 0:
        return mpmath.mpf(0)
    for _ in range(600):
        mid = (lo + hi) / 2
        if mid == lo or mid == hi:
            break
        if f(mid) > 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def residual(IL, I0, Rs, Rsh, a, V, I):
    Vd = mpmath.mpf(V) + mpmath.mpf(I) * Rs
    shunt = 0 if Rsh == math.inf else Vd / Rsh
    return IL - I0 * mpmath.expm1(Vd / a) - shunt - I


def reference_current(IL, I0, Rs, Rsh, a, V):
    # The residual falls as I rises: bracket, then solve.
    scale = max(abs(IL), I0, abs(V) / (Rsh if Rsh != math.inf else 1e300), 1e-300)
    lo, hi = -mpmath.mpf(scale), mpmath.mpf(scale)
    while residual(IL, I0, Rs, Rsh, a, V, lo) < 0:
        lo *= 4
    while residual(IL, I0, Rs, Rsh, a, V, hi) > 0:
        hi *= 4
    return bisect(lambda I: residual(IL, I0, Rs, Rsh, a, V, I), lo, hi)


@pytest.mark.parametrize("seed", range(4))
def test_i_from_v_within_a_few_units_in_the_last_place(seed):
    rng = random.Random(seed)
    worst_current = 0.0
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
    print(f"worst: {worst_current:.2f} ulp")
