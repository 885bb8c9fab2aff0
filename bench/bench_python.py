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
import tracemalloc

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


# The module translations, as published, on arrays.
BOLTZMANN_EV = 1.380649e-23 / 1.602176634e-19  # eV/K
T_REF = 298.15


def numpy_calcparams_cec(G, Tc, alpha_sc, a_ref, IL_ref, I0_ref, Rsh_ref, Rs, Adjust=0.0,
                         EgRef=1.121, dEgdT=-0.0002677):
    Tk = Tc + 273.15
    IL = G / 1000 * (IL_ref + alpha_sc * (1 - Adjust / 100) * (Tc - 25))
    Eg = EgRef * (1 + dEgdT * (Tk - T_REF))
    I0 = I0_ref * (Tk / T_REF) ** 3 * np.exp(EgRef / (BOLTZMANN_EV * T_REF) - Eg / (BOLTZMANN_EV * Tk))
    with np.errstate(divide="ignore"):
        Rsh = Rsh_ref * (1000 / G)
    return IL, I0, np.full_like(G, Rs), Rsh, a_ref * Tk / T_REF


def numpy_calcparams_pvsyst(G, Tc, alpha_sc, gamma_ref, mu_gamma, I_L_ref, I_o_ref, R_sh_ref, R_sh_0, R_s,
                            cells_in_series, R_sh_exp=5.5, EgRef=1.121):
    Tk = Tc + 273.15
    gamma = gamma_ref + mu_gamma * (Tc - 25)
    IL = G / 1000 * (I_L_ref + alpha_sc * (Tc - 25))
    I0 = I_o_ref * (Tk / T_REF) ** 3 * np.exp(EgRef / (BOLTZMANN_EV * gamma) * (1 / T_REF - 1 / Tk))
    base = max(0.0, (R_sh_ref - R_sh_0 * math.exp(-R_sh_exp)) / (1 - math.exp(-R_sh_exp)))
    Rsh = base + (R_sh_0 - base) * np.exp(-R_sh_exp * G / 1000)
    return IL, I0, np.full_like(G, R_s), Rsh, gamma * BOLTZMANN_EV * cells_in_series * Tk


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


def reference_voltage(IL, I0, Rs, Rsh, a, I):
    # Diode and shunt carry IL - I at the diode voltage V + I*Rs.
    f = lambda Vd: IL - I - I0 * mpmath.expm1(Vd / a) - Vd / Rsh
    return bisect(f, -2 * (IL + abs(I)) * Rsh - 1, 100 * a) - I * Rs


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


def peak_memory(call):
    """The peak of the memory the Python heap and numpy allocate during
    call, above what was held before, in MB."""
    tracemalloc.start()
    tracemalloc.reset_peak()
    before = tracemalloc.get_traced_memory()[0]
    call()
    peak = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    return (peak - before) / 1e6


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
    if not quick:
        n = 1_000_000
        p = draw(n, rng)
        print(f"singlediode, {n:,} sets: peak memory {peak_memory(lambda: oriselle.singlediode(*p)):.0f} MB "
              f"against {peak_memory(lambda: numpy_singlediode(*p)):.0f} MB (inputs {5 * 8 * n / 1e6:.0f} MB)")
    n = 100_000 if quick else 1_000_000
    # One device's curve: the parameters broadcast scalars.
    device = (6.0, 1e-9, 0.3, 300.0, 1.6)
    voc = oriselle.singlediode(*device)["v_oc"]
    V = rng.uniform(-0.2, 1.05, n) * voc
    t_ours, ours = timed(lambda: oriselle.i_from_v(V, *device))
    t_theirs, theirs = timed(lambda: lambertw_i_from_v(V, *device))
    err_o = err_t = 0.0
    for k in rng.choice(n, 20, replace=False):
        ref = reference_current(*device, float(V[k]))
        scale = max(abs(float(ref)), device[0])
        err_o = max(err_o, float(abs(ours[k] - ref)) / scale)
        err_t = max(err_t, float(abs(theirs[k] - ref)) / scale)
    print(f"i_from_v, one device, {n:>9,} pts {t_ours * 1e3:7.1f} ms  {t_theirs * 1e3:11.1f} ms  "
          f"{t_theirs / t_ours:6.1f}x   I {err_o:.1e} / {err_t:.1e}")
    I = rng.uniform(-0.2, 1.05, n) * device[0]
    t_ours, ours = timed(lambda: oriselle.v_from_i(I, *device))
    t_theirs, theirs = timed(lambda: lambertw_v_from_i(I, *device))
    err_o = err_t = 0.0
    for k in rng.choice(n, 20, replace=False):
        ref = reference_voltage(*device, float(I[k]))
        scale = max(abs(float(ref)), voc)
        err_o = max(err_o, float(abs(ours[k] - ref)) / scale)
        err_t = max(err_t, float(abs(theirs[k] - ref)) / scale)
    print(f"v_from_i, one device, {n:>9,} pts {t_ours * 1e3:7.1f} ms  {t_theirs * 1e3:11.1f} ms  "
          f"{t_theirs / t_ours:6.1f}x   V {err_o:.1e} / {err_t:.1e}")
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
    print(f"i_from_v, 1000 devices, {n:>9,} pts {t_ours * 1e3:9.1f} ms  {t_theirs * 1e3:11.1f} ms  "
          f"{t_theirs / t_ours:6.1f}x   I {err_o:.1e} / {err_t:.1e}")
    module_conditions(rng, quick)
    if not quick:
        print(f"i_from_v, 10,000,000 points: peak memory above the inputs {peak_rss_of_i_from_v(10_000_000):.0f} MB "
              f"(the voltages {8 * 10_000_000 / 1e6:.0f} MB, the currents {8 * 10_000_000 / 1e6:.0f} MB)")


def module_conditions(rng, quick):
    """A module under many conditions: the five parameters by each
    translation, then its figures, against the same in numpy."""
    n = 10_000 if quick else 100_000
    # Lit conditions (the numpy route's golden search needs a positive Voc).
    G = rng.uniform(20, 1200, n)
    Tc = rng.uniform(-10, 70, n)
    cec = (0.003, 0.473, 7.545, 1.94e-9, 15.72, 0.094, 10.6)
    pvsyst = dict(alpha_sc=0.001, gamma_ref=1.05, mu_gamma=0.001, I_L_ref=6.0, I_o_ref=5e-9, R_sh_ref=300,
                  R_sh_0=1000, R_s=0.5, cells_in_series=60)
    cases = [
        ("desoto", lambda: oriselle.calcparams_desoto(G, Tc, *cec[:-1]),
         lambda: numpy_calcparams_cec(G, Tc, *cec[:-1])),
        ("cec", lambda: oriselle.calcparams_cec(G, Tc, *cec), lambda: numpy_calcparams_cec(G, Tc, *cec)),
        ("pvsyst", lambda: oriselle.calcparams_pvsyst(G, Tc, **pvsyst),
         lambda: numpy_calcparams_pvsyst(G, Tc, **pvsyst)),
    ]
    for name, ours_params, theirs_params in cases:
        t_ours, (ours, p_ours) = timed(lambda: (lambda p: (oriselle.singlediode(*p), p))(ours_params()))
        t_theirs, (theirs, p_theirs) = timed(lambda: (lambda p: (numpy_singlediode(*p), p))(theirs_params()),
                                             repeat=1)
        err_o = err_t = 0.0
        for k in rng.choice(n, 4, replace=False):  # each reference is a nested 40-digit search
            ref_o = reference_pmp(*(float(x[k]) for x in p_ours))
            ref_t = reference_pmp(*(float(x[k]) for x in p_theirs))
            err_o = max(err_o, float(abs((ours["p_mp"][k] - ref_o) / ref_o)))
            err_t = max(err_t, float(abs((theirs["p_mp"][k] - ref_t) / ref_t)))
        print(f"calcparams_{name} + singlediode, {n:,} conditions {t_ours * 1e3:8.1f} ms  {t_theirs * 1e3:9.1f} ms  "
              f"{t_theirs / t_ours:6.1f}x   p_mp {err_o:.1e} / {err_t:.1e}")


def peak_rss_of_i_from_v(n):
    """The peak resident memory an n-point i_from_v adds to a fresh process
    that holds its voltages, in MB (the kernel's high-water mark, so numpy's
    and the module's own allocations alike)."""
    import subprocess
    child = f"""
import numpy as np, oriselle
def kb(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1])
V = np.linspace(-5.0, 45.0, {n})
V[:] += 0.0  # touched: resident
before = kb("VmRSS:")
I = oriselle.i_from_v(V, 6.0, 1e-9, 0.3, 300.0, 1.6)
print((kb("VmHWM:") - before) / 1e3)
"""
    done = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, check=True)
    return float(done.stdout)

if __name__ == "__main__":
    main()
