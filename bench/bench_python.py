"""The Python module against a vectorised numpy implementation of the
explicit Lambert-W solution of the single-diode equation (scipy's lambertw,
the formulas PV libraries use), on the same arrays in one process: time and
error against a 40-digit reference (mpmath) on a sample of the inputs.

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [--quick]
Speeds are ratios between the two in one run; the absolute times depend on
the machine.
"""
import math
import sys
import time

import mpmath
import numpy as np
from scipy.special import lambertw

import oriselle

mpmath.mp.dps = 40


# --- The numpy comparison: the explicit solution through Lambert's W. ---
def lambertw_i_from_v(V, IL, I0, Rs, Rsh, a):
    Gsh = 1.0 / Rsh
    argW = Rs * I0 / (a * (Rs * Gsh + 1.0)) * np.exp((Rs * (IL + I0) + V) / (a * (Rs * Gsh + 1.0)))
    # Where the argument overflows, W's asymptotic form in logarithms.
    logargW = (np.log(Rs) + np.log(I0) - np.log(a) - np.log(Rs * Gsh + 1.0)
               + (Rs * (IL + I0) + V) / (a * (Rs * Gsh + 1.0)))
    W = np.where(np.isfinite(argW), np.real(lambertw(argW)), logargW - np.log(logargW))
    return (IL + I0 - V * Gsh) / (Rs * Gsh + 1.0) - (a / Rs) * W


def lambertw_v_from_i(I, IL, I0, Rs, Rsh, a):
    Gsh = 1.0 / Rsh
    argW = I0 / (Gsh * a) * np.exp((-I + IL + I0) / (Gsh * a))
    logargW = np.log(I0) - np.log(Gsh) - np.log(a) + (-I + IL + I0) / (Gsh * a)
    W = np.where(np.isfinite(argW), np.real(lambertw(argW)), logargW - np.log(logargW))
    return (IL + I0 - I) / Gsh - I * Rs - a * W


def golden_max(IL, I0, Rs, Rsh, a, voc, steps=60):
    """The maximum power by golden-section search on the explicit current,
    vectorised, as such libraries find it."""
    lo, hi = np.zeros_like(voc), voc.copy()
    g = (math.sqrt(5) - 1) / 2
    for _ in range(steps):
        x1 = hi - g * (hi - lo)
        x2 = lo + g * (hi - lo)
        p1 = x1 * lambertw_i_from_v(x1, IL, I0, Rs, Rsh, a)
        p2 = x2 * lambertw_i_from_v(x2, IL, I0, Rs, Rsh, a)
        lo = np.where(p1 < p2, x1, lo)
        hi = np.where(p1 < p2, hi, x2)
    v = (lo + hi) / 2
    i = lambertw_i_from_v(v, IL, I0, Rs, Rsh, a)
    return i, v, i * v


def numpy_singlediode(IL, I0, Rs, Rsh, a):
    isc = lambertw_i_from_v(0.0, IL, I0, Rs, Rsh, a)
    voc = lambertw_v_from_i(0.0, IL, I0, Rs, Rsh, a)
    imp, vmp, pmp = golden_max(IL, I0, Rs, Rsh, a, voc)
    return {"i_sc": isc, "v_oc": voc, "i_mp": imp, "v_mp": vmp, "p_mp": pmp}


# --- The reference. ---
def bisect(f, lo, hi):
    """The root of a falling f in [lo, hi] to the working precision."""
    lo, hi = mpmath.mpf(lo), mpmath.mpf(hi)
    for _ in range(400):
        mid = (lo + hi) / 2
        if mid in (lo, hi):
            break
        lo, hi = (mid, hi) if f(mid) > 0 else (lo, mid)
    return (lo + hi) / 2


def reference_current(IL, I0, Rs, Rsh, a, V):
    f = lambda I: IL - I0 * mpmath.expm1((V + I * Rs) / a) - (V + I * Rs) / Rsh - I
    return bisect(f, -2 * IL - 1, 2 * IL + 1)


def reference_pmp(IL, I0, Rs, Rsh, a):
    # dP/dV = 0 through I(V) and its derivative.
    def current(V):
        return reference_current(IL, I0, Rs, Rsh, a, V)

    def dPdV(V):
        I = current(V)
        e = I0 / a * mpmath.exp((V + I * Rs) / a)
        dIdV = -(e + 1 / mpmath.mpf(Rsh)) / (1 + Rs * (e + 1 / mpmath.mpf(Rsh)))
        return I + V * dIdV

    voc = bisect(current, 0, 100)
    vmp = bisect(dPdV, voc / 4, voc)
    return vmp * current(vmp)


def timed(call, repeat=3):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result


def draw(n, rng):
    """Module-like parameter sets: 60 cells, 50–1200 W/m², 0–70 °C."""
    IL = rng.uniform(0.5, 11.0, n)
    I0 = 10.0 ** rng.uniform(-11, -8, n)
    Rs = rng.uniform(0.05, 0.6, n)
    Rsh = 10.0 ** rng.uniform(1.5, 3.5, n)
    a = rng.uniform(1.4, 1.9, n)
    return IL, I0, Rs, Rsh, a


def main():
    quick = "--quick" in sys.argv
    rng = np.random.default_rng(7)
    sizes = [10_000] if quick else [10_000, 1_000_000]
    print("case                               oriselle     numpy/lambertw   ratio   worst rel. error (ours / theirs)")
    for n in sizes:
        p = draw(n, rng)
        t_ours, ours = timed(lambda: oriselle.singlediode(*p))
        t_theirs, theirs = timed(lambda: numpy_singlediode(*p), repeat=1 if n > 100_000 else 3)
        sample = rng.choice(n, 20, replace=False)
        err_o = err_t = 0.0
        for k in sample:
            ref = reference_pmp(*(float(x[k]) for x in p))
            err_o = max(err_o, float(abs((ours["p_mp"][k] - ref) / ref)))
            err_t = max(err_t, float(abs((theirs["p_mp"][k] - ref) / ref)))
        print(f"singlediode, {n:>9,} sets      {t_ours * 1e3:9.1f} ms  {t_theirs * 1e3:11.1f} ms  "
              f"{t_theirs / t_ours:6.1f}x   p_mp {err_o:.1e} / {err_t:.1e}")
    n = 100_000 if quick else 1_000_000
    p = [x[: n // 1000].repeat(1000) for x in draw(n, rng)]
    V = rng.uniform(0, 1, n) * 40
    t_ours, ours = timed(lambda: oriselle.i_from_v(V, *p))
    t_theirs, theirs = timed(lambda: lambertw_i_from_v(V, *p))
    sample = rng.choice(n, 20, replace=False)
    err_o = err_t = 0.0
    for k in sample:
        args = [float(x[k]) for x in p]
        ref = reference_current(*args, float(V[k]))
        scale = max(abs(float(ref)), args[0])
        err_o = max(err_o, float(abs(ours[k] - ref)) / scale)
        err_t = max(err_t, float(abs(theirs[k] - ref)) / scale)
    print(f"i_from_v, {n:>9,} points       {t_ours * 1e3:9.1f} ms  {t_theirs * 1e3:11.1f} ms  "
          f"{t_theirs / t_ours:6.1f}x   I {err_o:.1e} / {err_t:.1e}")
    n = 100_000
    G = rng.uniform(0, 1200, n)
    Tc = rng.uniform(-10, 70, n)
    args = (0.003, 0.473, 7.545, 1.94e-9, 15.72, 0.094, 10.6)
    t_ours, _ = timed(lambda: oriselle.calcparams_cec(G, Tc, *args))
    print(f"calcparams_cec, {n:,} conditions  {t_ours * 1e3:9.1f} ms")
    t_ours, _ = timed(lambda: oriselle.singlediode(*oriselle.calcparams_cec(G, Tc, *args)))
    print(f"module figures, {n:,} conditions  {t_ours * 1e3:9.1f} ms")


if __name__ == "__main__":
    main()
