"""fit_curve and fit_curves against the command line's fit of the same
points (same bits), the sign rule, and the errors."""
import csv
import json
import math
import os
import re

import numpy as np
import pytest

import oriselle

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
CURVE_SET = os.path.join(SOURCE, "docs", "translation-set.csv")
NAMES = ("IL", "I0", "Rs", "Rsh", "a", "n")


def module_curve():
    """A 60-cell module at 400 W/m², 45 °C, with a small fixed ripple as a
    measurement would have, in the generator convention."""
    V = np.linspace(-2.0, 38.0, 90)
    I = oriselle.i_from_v(V, 3.0, 2e-9, 0.35, 400.0, 1.75)
    return V, I * (1 + 2e-4 * np.sin(np.arange(V.size)))


def number(value):
    return math.inf if value in ("inf", "unbounded") else value


def test_fit_curve_equals_the_command_line(cli_json, tmp_path):
    V, I = module_curve()
    path = tmp_path / "module.csv"
    path.write_text("V,I\n" + "".join(f"{v!r},{i!r}\n" for v, i in zip(V, I)))
    out = cli_json("--fit", path, "--Ns", 60, "--cell-temperature", 45, "--irradiance", 400)
    for current, convention in ((I, "generator"), (-I, "load")):
        fit = oriselle.fit_curve(V, current, 60, temp_cell=45, effective_irradiance=400)
        for name in NAMES:
            assert fit[name] == number(out["parameters"][name]["value"]), name
            assert fit[name + "_se"] == number(out["parameters"][name]["standard_error"]), name
        assert (fit["rms"], fit["points"], fit["iterations"]) == (out["rms"], out["points"], out["iterations"])
        assert fit["convention"] == convention
        assert fit["warnings"] == out.get("warnings", [])
    # The fitted parameters give the curve back.
    assert fit["IL"] == pytest.approx(3.0, rel=1e-3) and fit["a"] == pytest.approx(1.75, rel=1e-2)


def read_set(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return {"curve": [r["curve"] for r in rows], "V": np.array([float(r["V"]) for r in rows]),
            "I": np.array([float(r["I"]) for r in rows]), "G": np.array([float(r["G"]) for r in rows]),
            "Tc": np.array([float(r["Tc"]) for r in rows])}


def as_rows(message):
    """The file's lines as the rows of a frame: the header is line 1."""
    return re.sub(r"(?<=line )(\d+)|(?<=lines )(\d+)–(\d+)",
                  lambda m: str(int(m[1]) - 1) if m[1] else f"{int(m[2]) - 1}–{int(m[3]) - 1}", message)


def test_fit_curves_equals_the_command_line_curve_by_curve(cli, tmp_path):
    frame = read_set(CURVE_SET)
    # Two faulty curves at the end: rows split by another curve, and a
    # condition that changes within the curve.
    extra = [("g700", 1.0, 5.0, 700, 25), ("bad", 0.0, 5.0, 900, 25), ("bad", 1.0, 4.0, 950, 25)]
    for name, v, i, g, t in extra:
        frame["curve"].append(name)
        for key, value in (("V", v), ("I", i), ("G", g), ("Tc", t)):
            frame[key] = np.append(frame[key], value)
    path = tmp_path / "set.csv"
    with open(CURVE_SET) as f:
        text = f.read()
    path.write_text(text + "".join(f"{n},{v},{i},{g},{t}\n" for n, v, i, g, t in extra))
    done = cli("--fit", path, "--Ns", 36, "--json", check=False)
    expected = [json.loads(line) for line in done.splitlines()]
    got = oriselle.fit_curves(frame, 36)
    assert got["curve"] == [e["curve"] for e in expected]
    for k, e in enumerate(expected):
        assert got["error"][k] == as_rows(e.get("error", "")), e["curve"]
        if e.get("error"):
            assert math.isnan(got["IL"][k])
            continue
        for name in NAMES:
            assert got[name][k] == number(e[name]) and got[name + "_se"][k] == number(e[name + "_se"]), name
        assert (got["rms"][k], got["points"][k], got["G"][k], got["Tc"][k]) == (e["rms"], e["points"], e["G"],
                                                                                   e["Tc"])
        assert "; ".join(got["warnings"][k]) == e["warnings"]


def test_fit_curves_takes_a_pandas_frame_and_a_default_temperature():
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(read_set(CURVE_SET)).drop(columns=["Tc"])
    with_default = oriselle.fit_curves(frame, 36, temp_cell=25)
    curves = len(set(frame["curve"]))
    assert all(e == "" for e in with_default["error"]) and list(with_default["Tc"]) == [25.0] * curves
    without = oriselle.fit_curves(frame, 36)
    assert all("no cell temperature" in e for e in without["error"])
    assert pandas.DataFrame(with_default).shape == (curves, 19)


@pytest.mark.parametrize("call,field", [
    (lambda V, I: oriselle.fit_curve(V, I, 60, temp_cell=-300), "temp_cell"),
    (lambda V, I: oriselle.fit_curve(V, I, 60.5), "cells_in_series"),
    (lambda V, I: oriselle.fit_curve(V, I[:-1], 60), "voltage, current"),
    (lambda V, I: oriselle.fit_curve(V[:3], I[:3], 60), "voltage, current"),
    (lambda V, I: oriselle.fit_curve(V, np.where(V > 30, np.nan, I), 60), "voltage, current"),
    (lambda V, I: oriselle.fit_curves({"curve": ["a"] * V.size, "V": V}, 60), "curves"),
    (lambda V, I: oriselle.fit_curves({"curve": ["a"] * 3, "V": V, "I": I}, 60), "curves"),
])
def test_refusals_name_the_field(call, field):
    V, I = module_curve()
    with pytest.raises(ValueError, match="^" + field):
        call(V, I)
