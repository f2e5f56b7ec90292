"""The Python package's tests run against a build or an installed kit, named by the
environment: TESSAL_C_LIBRARY (the C interface library), TESSAL_VENDOR_LIBRARY (the
simulated market), TESSAL_TOOL (the tool, for comparing its CSV), and the package on
PYTHONPATH or installed."""

import os
import subprocess
import sys
import textwrap

import pytest

TRADE_DATE = "2024-03-15"


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("TESSAL_TOOL")
    if not path:
        pytest.skip("TESSAL_TOOL names no tool")
    return path


@pytest.fixture(scope="session")
def market():
    return os.environ["TESSAL_VENDOR_LIBRARY"]


def run_python(code, env_changes=None, check=True):
    """Runs `code` in a fresh Python (the market and the library read their settings when
    first loaded, so a test that changes them needs its own process)."""
    env = dict(os.environ)
    for key, value in (env_changes or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=env,
        capture_output=True,
        text=True,
        timeout=120,
    )
    if check and result.returncode != 0:
        raise AssertionError(f"python failed ({result.returncode}):\n{result.stderr}")
    return result
