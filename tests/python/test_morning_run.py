"""The quants' example, examples/python/morning_run.py, run headless on the simulated
market: its summary, and two pictures that hold a drawing."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "examples" / "python" / "morning_run.py"


def test_the_morning_run_prints_its_summary_and_draws_its_pictures(tmp_path):
    if not SCRIPT.exists():
        pytest.skip("no examples beside the tests")
    import matplotlib.image

    out = tmp_path / "out"
    result = subprocess.run(
        [sys.executable, str(SCRIPT), "--out", str(out), "--underlying", "510300.SH"],
        env=dict(os.environ, MPLCONFIGDIR=str(tmp_path / "matplotlib")),
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert result.returncode == 0, result.stderr
    assert "morning run of 2024-03-15: 1 login, " in result.stdout
    assert "option chains: 12 underlyings, 864 options" in result.stdout
    assert "bonds: 307 in the universe; " in result.stdout
    assert "0 codes failed" in result.stdout

    pictures = sorted(out.glob("*.png"))
    assert [p.name.split("-")[0] for p in pictures] == ["history", "smile"]
    assert (out / "smile-510300.SH.png").exists()
    for picture in pictures:
        pixels = matplotlib.image.imread(str(picture))
        height, width = pixels.shape[:2]
        assert width >= 1000 and height >= 600, picture
        colours = {tuple(p) for p in pixels[::4, ::4, :3].reshape(-1, 3).round(2).tolist()}
        drawn = (pixels[:, :, :3].mean(axis=2) < 0.95).mean()
        # A plot has lines and text in several colours on a white ground; an empty figure
        # or a failed drawing has a handful of colours and almost nothing drawn.
        assert len(colours) > 30 and drawn > 0.02, (picture, len(colours), drawn)
