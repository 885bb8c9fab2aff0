"""Shared set-up of the Python module's tests: the module from the build
tree (PYTHONPATH) and the command-line tool it is compared with."""
import json
import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    """Runs oriselle-cli with the given arguments; returns its standard
    output (text), failing the test on a non-zero exit code."""
    program = os.environ.get("ORISELLE_CLI")
    if not program:
        pytest.skip("ORISELLE_CLI names no oriselle-cli to compare with")

    def run(*args, stdin=None):
        done = subprocess.run([program, *map(str, args)], input=stdin, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def cli_json(cli):
    return lambda *args, stdin=None: json.loads(cli(*args, "--json", stdin=stdin))
