"""i_from_v against an independent solution of the
single-diode equation in 60-digit arithmetic (mpmath), over parameters
spread across the decades the model accepts."""
import math
import os
import random

import mpmath
import numpy as np
import pytest

import oriselle

mpmath.mp.dps = 50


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


# --- v_from_i over the whole accepted domain. ---
DEEP = os.environ.get("ORISELLE_DEEP") == "1"


def draw_domain(rng):
    """The five parameters log-uniform over the range the model accepts
    (photocurrent and Rs also 0, no shunt too); I0 reaches far below it."""
    decades = lambda lo, hi: 10.0 ** rng.uniform(lo, hi)
    IL = 0.0 if rng.random() < 0.1 else decades(-30, 30)
    I0 = decades(-200, 30)
    Rs = 0.0 if rng.random() < 0.1 else decades(-30, 30)
    Rsh = math.inf if rng.random() < 0.1 else decades(-30, 30)
    return IL, I0, Rs, Rsh, decades(-30, 30)


def reference_voltage(IL, I0, Rs, Rsh, a, I, estimate):
    """The voltage carrying I: the diode voltage Vd where diode and shunt
    carry IL - I, bracketed around the estimate until the residual changes
    sign, bisected, less Rs*I."""
    with mpmath.workdps(32):  # ample for a few units of a double
        IL, I0, Rs, a, I = map(mpmath.mpf, (IL, I0, Rs, a, I))
        J = IL - I
        g = lambda Vd: J - I0 * mpmath.expm1(Vd / a) - (0 if Rsh == math.inf else Vd / Rsh)
        centre = mpmath.mpf(estimate) + I * Rs
        width = max(abs(centre), abs(mpmath.mpf(estimate)), mpmath.mpf(1e-300)) * mpmath.mpf(1e-9)
        lo, hi = centre - width, centre + width
        while g(lo) < 0:
            lo -= (hi - lo) * 4
        while g(hi) > 0:
            hi += (hi - lo) * 4
        return bisect(g, lo, hi) - I * Rs


@pytest.mark.parametrize("seed", range(40 if DEEP else 4))
def test_v_from_i_within_a_few_units_in_the_last_place(seed):
    rng = random.Random(1000 + seed)
    worst, where, sets = 0.0, None, 0
    while sets < (400 if DEEP else 75):
        IL, I0, Rs, Rsh, a = draw_domain(rng)
        try:
            figures = oriselle.singlediode(IL, I0, Rs, Rsh, a)
        except ValueError:
            continue
        sets += 1
        Isc, Voc = figures["i_sc"], figures["v_oc"]
        # Past short circuit, halfway to IL + I0 where no shunt carries more.
        beyond = Isc + 0.5 * (IL + I0 - Isc) if Rsh == math.inf else 1.5 * Isc
        currents = np.array([0.0, 0.5 * Isc, 0.99 * Isc, Isc, beyond, -Isc, -I0, 0.5 * I0])
        V = oriselle.v_from_i(currents, IL, I0, Rs, Rsh, a)
        for I, v in zip(currents, V):
            exact = reference_voltage(IL, I0, Rs, Rsh, a, I, v)
            # The voltage's promise: within a few units of max(|V|, Voc).
            units = float(abs(v - exact)) / np.spacing(max(abs(float(exact)), Voc, 1e-300))
            if units > worst:
                worst, where = units, (IL, I0, Rs, Rsh, a, I)
            assert units <= 8, (IL, I0, Rs, Rsh, a, I, v, float(exact))
    print(f"worst: {worst:.2f} ulp at {where}")
