"""tessal.morning: the morning run's results in one object, on one session, the same as the
tool's `tessal morning` writes them."""

import csv
import subprocess

import tessal
from conftest import TRADE_DATE


def read(path):
    with open(path, encoding="utf-8", newline="") as file:
        return list(csv.DictReader(file))


def test_the_morning_is_the_tools(tool, market, tmp_path):
    subprocess.run(
        [tool, "--vendor", market, "morning", str(tmp_path), "--date", TRADE_DATE],
        check=True,
        capture_output=True,
    )
    morning = tessal.morning(TRADE_DATE, account="", password="")

    chains = read(tmp_path / "underlyings.csv")
    assert list(morning.chains) == [row["underlying"] for row in chains] == tessal.underlyings()
    assert morning.start_date == chains[0]["start_date"] == "2024-02-08"
    for row in chains:
        chain = morning.chains[row["underlying"]]
        assert (chain.start_date, len(chain.options)) == (row["start_date"], int(row["options"]))
        assert chain.close == float(row["close"])

    bonds = read(tmp_path / "bonds.csv")
    assert list(morning.universe.bonds["code"]) == [row["code"] for row in bonds]
    updated = read(tmp_path / "updates.csv")
    assert list(morning.updates) == list(dict.fromkeys(row["stock"] for row in updated))
    assert sum(len(h.days) for h in morning.updates.values()) == len(updated)
    assert not morning.chains.failures and not morning.updates.failures

    # One login; the session is closed again, so another may open.
    assert morning.counts.logins == 1 and morning.counts.requests > 0
    with tessal.Session("", ""):
        pass
