"""The Python module against the command-line tool (same library, so the
same bits), numpy's broadcasting and dtypes, and the errors."""
import csv
import io
import json
import math
import os

import numpy as np
import pytest

import oriselle

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
MODULE = {"IL_ref": 7.545, "I0_ref": 1.94e-9, "Rs": 0.094, "Rsh_ref": 15.72, "a_ref": 0.473,
          "alpha_sc": 0.003, "Adjust": 10.6}
MODULE_OPTIONS = ["--IL-ref", "7.545", "--I0-ref", "1.94e-9", "--Rs", "0.094", "--Rsh-ref", "15.72",
                  "--a-ref", "0.473", "--alpha-sc", "0.003", "--adjust", "10.6"]
# (G W/m², Tc °C): reference, ordinary, cold and dim, hot, the dark.
CONDITIONS = [(1000, 25), (800, 50), (120, -10), (1100, 80), (0, 25)]


def cec(G, Tc):
    m = MODULE
    return oriselle.calcparams_cec(G, Tc, m["alpha_sc"], m["a_ref"], m["IL_ref"], m["I0_ref"], m["Rsh_ref"],
                                   m["Rs"], m["Adjust"])


@pytest.mark.parametrize("G,Tc", CONDITIONS)
def test_calcparams_and_singlediode_equal_the_module_mode(cli_json, G, Tc):
    out = cli_json(*MODULE_OPTIONS, "--irradiance", G, "--cell-temperature", Tc)
    IL, I0, Rs, Rsh, a = cec(G, Tc)
    assert [IL, I0, Rs, Rsh, a] == [out["parameters"][k] if out["parameters"][k] != "inf" else math.inf
                                    for k in ("IL", "I0", "Rs", "Rsh", "a")]
    figures = oriselle.singlediode(IL, I0, Rs, Rsh, a)
    for ours, theirs in [("i_sc", "Isc"), ("v_oc", "Voc"), ("p_mp", "Pmax"), ("i_mp", "Imp"), ("v_mp", "Vmp")]:
        expected = out["figures"][theirs]["value"]
        assert figures[ours] == expected, (ours, figures[ours], expected)


def test_calcparams_desoto_is_cec_without_adjust(cli_json):
    out = cli_json(*MODULE_OPTIONS[:-2], "--irradiance", 700, "--cell-temperature", 40)
    got = oriselle.calcparams_desoto(700, 40, MODULE["alpha_sc"], MODULE["a_ref"], MODULE["IL_ref"],
                                     MODULE["I0_ref"], MODULE["Rsh_ref"], MODULE["Rs"])
    assert list(got) == [out["parameters"][k] for k in ("IL", "I0", "Rs", "Rsh", "a")]


def test_calcparams_pvsyst_gives_the_published_values():
    # Published test values of the PVsyst translation (60 cells, 800 W/m², 50 °C).
    IL, I0, Rs, Rsh, a = oriselle.calcparams_pvsyst(800, 50, alpha_sc=0.001, gamma_ref=1.05, mu_gamma=0.001,
                                                    I_L_ref=6.0, I_o_ref=5e-9, R_sh_ref=300, R_sh_0=1000,
                                                    R_s=0.5, cells_in_series=60)
    assert round(IL, 4) == 4.8200 and round(Rsh, 3) == 305.757 and round(a, 4) == 1.7961 and Rs == 0.5


def test_i_from_v_equals_the_curve(cli):
    rows = list(csv.DictReader(io.StringIO(cli(*MODULE_OPTIONS, "--irradiance", 800, "--cell-temperature", 50,
                                               "--curve", "-"))))
    V = np.array([float(r["V"]) for r in rows])
    I = np.array([float(r["I"]) for r in rows])
    params = cec(800, 50)
    # Each point solved on its own; the curve's solutions start from their
    # neighbours' and agree to the last unit or so.
    assert np.max(np.abs(oriselle.i_from_v(V, *params) - I)) <= 2 * np.spacing(np.max(np.abs(I)))


def test_fit_datasheet_equals_the_datasheet_mode(cli_json):
    out = cli_json("--Isc", "9.43", "--Voc", "38.3", "--Imp", "8.71", "--Vmp", "31.0", "--Ns", "60",
                   "--alpha-sc", "0.005658", "--beta-voc", "-0.13788")
    got = oriselle.fit_datasheet(v_mp=31.0, i_mp=8.71, v_oc=38.3, i_sc=9.43, alpha_sc=0.005658,
                                 beta_voc=-0.13788, cells_in_series=60)
    p = out["parameters"]
    assert [got[k] for k in ("I_L_ref", "I_o_ref", "R_s", "R_sh_ref", "a_ref", "n", "Adjust")] == \
        [p[k] for k in ("IL_ref", "I0_ref", "Rs", "Rsh_ref", "a_ref", "n", "Adjust")]
    assert got["warnings"] == out["warnings"]


@pytest.mark.parametrize("example", ["array-shaded-module.json", "array-string-diode.json"])
def test_solve_array_equals_the_array_mode(cli_json, example):
    path = os.path.join(SOURCE, "docs", example)
    with open(path, encoding="utf-8") as f:
        description = json.load(f)
    assert oriselle.solve_array(description) == cli_json("--array", path)


def test_broadcasting_shapes_and_dtypes():
    V = np.linspace(0, 0.6, 12, dtype=np.float32).reshape(3, 4)
    IL = np.array([[5.0], [6.0], [7.0]])
    I = oriselle.i_from_v(V, IL, 1e-10, 0.01, 300, 0.026)
    assert I.shape == (3, 4) and I.dtype == np.float64
    # Element by element, each from its own arguments (float32 widened).
    for r in range(3):
        for c in range(4):
            assert I[r, c] == oriselle.i_from_v(float(V[r, c]), float(IL[r, 0]), 1e-10, 0.01, 300, 0.026)
    # Scalars give scalars, lists and integers are read as numpy reads them.
    assert isinstance(oriselle.i_from_v(0.3, 5, 1e-10, 0.01, 300, 0.026), float)
    figures = oriselle.singlediode([5, 6], 1e-10, 0.01, [[300], [400], [np.inf]], 0.026)
    assert figures["p_mp"].shape == (3, 2)
    # A non-contiguous view is read through its strides, not copied wrongly.
    wide = np.linspace(0, 0.6, 40)
    assert np.array_equal(oriselle.i_from_v(wide[::3], 5, 1e-10, 0.01, 300, 0.026),
                          oriselle.i_from_v(wide[::3].copy(), 5, 1e-10, 0.01, 300, 0.026))


def test_large_inputs_split_over_threads_give_the_same_bits():
    V = np.linspace(0, 0.7, 100_001)
    whole = oriselle.i_from_v(V, 5, 1e-10, 0.01, 300, 0.026)
    pieces = np.concatenate([oriselle.i_from_v(V[k:k + 1000], 5, 1e-10, 0.01, 300, 0.026)
                             for k in range(0, V.size, 1000)])
    assert np.array_equal(whole, pieces)


@pytest.mark.parametrize("call,message", [
    (lambda: oriselle.singlediode(5, -1e-10, 0.01, 300, 0.026), "saturation_current"),
    (lambda: oriselle.singlediode(5, 1e-10, -0.01, 300, 0.026), "resistance_series"),
    (lambda: oriselle.singlediode(5, 1e-10, 0.01, 300, np.nan), "nNsVth"),
    (lambda: oriselle.i_from_v(np.inf, 5, 1e-10, 0.01, 300, 0.026), "voltage"),
    (lambda: oriselle.i_from_v([0.1, 0.2, 0.3], [5, -5, 5], 1e-10, 0.01, 300, 0.026), "element 1"),
    (lambda: oriselle.i_from_v(np.zeros(3), np.zeros(4), 1e-10, 0.01, 300, 0.026), "broadcast"),
    (lambda: oriselle.calcparams_desoto(-5, 25, 0.003, 0.47, 7.5, 1e-9, 15, 0.09), "effective_irradiance"),
    (lambda: oriselle.fit_datasheet(31.0, 9.5, 38.3, 9.43, 0.005658, -0.13788, 60), "Imp"),
    (lambda: oriselle.fit_datasheet(31.0, 8.71, 38.3, 9.43, 0.005658, -0.13788, 60.5), "cells_in_series"),
    (lambda: oriselle.solve_array({"layout": {"substrings": [2]}, "cell": {"IL_ref": 1}}), "description"),
])
def test_refusals_raise_value_error_naming_the_argument(call, message):
    with pytest.raises(ValueError, match=message):
        call()
