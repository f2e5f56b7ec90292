#!/usr/bin/env python3
"""A desk's morning run through one session: every underlying's option chain, the
convertible-bond universe and each bond's stock history and dividend yield, into pandas
frames; a short summary on standard output; the implied-volatility smile of one underlying
and one bond's stock history drawn into PNG files.

    python3 morning_run.py [--date 2024-03-15] [--out morning-run] [--underlying 510050.SH]
                           [--bond 110045.SH] [--server-list-dir DIR]

The account and password come from $TESSAL_ACCOUNT and $TESSAL_PASSWORD (the simulated
market accepts any). The package `tessal` finds its library as its README says; on the
simulated market of a build:

    export PYTHONPATH=$PWD/python TESSAL_C_LIBRARY=$PWD/build-linux64/bin/libTessalDataAPI64_c.so
    export TESSAL_VENDOR_LIBRARY=$PWD/build-linux64/bin/market/libEmQuantAPI_x64.so
    python3 examples/python/morning_run.py --out /tmp/morning-run
"""

from __future__ import annotations

import argparse
import datetime
import logging
import os
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional

import matplotlib

matplotlib.use("Agg")  # files only: no display needed

import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402

import tessal  # noqa: E402

#: One colour per expiry, told apart with colour-blindness too (Okabe and Ito).
COLOURS = ["#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000"]


@dataclass
class MorningRun:
    """The morning's results as frames."""

    trade_date: datetime.date
    underlyings: pd.DataFrame  # one row per underlying: its close, volatility, options
    options: pd.DataFrame  # every option of every chain, with its underlying
    bonds: pd.DataFrame  # the universe, with each stock's dividend yield
    history: pd.DataFrame  # each bond stock's last 30 trading days
    failures: pd.DataFrame  # the codes that failed: code, status, name, sentence
    counts: tessal.SessionCounts
    seconds: float


def run(
    account: str, password: str, trade_date: datetime.date, server_list_dir: Optional[str]
) -> MorningRun:
    began = time.perf_counter()
    with tessal.Session(account, password, server_list_dir=server_list_dir) as session:
        # Every underlying the adapter knows an option chain for, from the start date the
        # tool takes too.
        chains = session.option_chains(tessal.underlyings(), trade_date)
        universe = session.bond_universe(trade_date)
        stocks = list(dict.fromkeys(universe.bonds["stock"]))
        updates = session.bond_updates(stocks, trade_date)
        counts = session.counts
    seconds = time.perf_counter() - began

    underlyings = pd.DataFrame(
        [
            (code, c.close, c.start_close, c.volatility, len(c.options))
            for code, c in chains.items()
        ],
        columns=["underlying", "close", "start_close", "volatility", "options"],
    )
    options = pd.concat(
        [c.options.assign(underlying=code) for code, c in chains.items()], ignore_index=True
    )
    options.insert(0, "underlying", options.pop("underlying"))
    dividends = pd.Series({stock: h.dividend_yield for stock, h in updates.items()})
    bonds = universe.bonds.assign(dividend_yield=universe.bonds["stock"].map(dividends))
    history = pd.concat(
        [h.days.assign(stock=stock) for stock, h in updates.items()], ignore_index=True
    )
    statuses = pd.concat([chains.statuses, updates.statuses], ignore_index=True)
    return MorningRun(
        trade_date,
        underlyings,
        options,
        bonds,
        history,
        statuses[statuses["status"] != 0].reset_index(drop=True),
        counts,
        seconds,
    )


def summary(morning: MorningRun) -> str:
    counts = morning.counts
    stocks = morning.history["stock"].nunique()
    lines = [
        f"morning run of {morning.trade_date}: {counts.logins} login"
        f"{'' if counts.logins == 1 else 's'}, {counts.requests} requests, "
        f"{counts.values} values, {morning.seconds:.2f} s",
        f"option chains: {len(morning.underlyings)} underlyings, {len(morning.options)} options",
        morning.underlyings.head(4).to_string(index=False, float_format="{:.4f}".format),
        f"bonds: {len(morning.bonds)} in the universe; {stocks} stocks updated, "
        f"{len(morning.failures)} codes failed",
        morning.bonds[["code", "stock", "stock_close", "conversion_price", "dividend_yield"]]
        .head(4)
        .to_string(index=False, float_format="{:.4f}".format),
    ]
    if len(morning.failures):
        lines.append(morning.failures.to_string(index=False))
    return "\n".join(lines)


def draw_smile(morning: MorningRun, underlying: str, path: Path) -> None:
    chain = morning.options[morning.options["underlying"] == underlying]
    close = morning.underlyings.set_index("underlying").loc[underlying, "close"]
    figure, axes = plt.subplots(figsize=(10, 6), dpi=120)
    expiries = sorted(chain["expiry"].unique())
    for colour, expiry in zip(COLOURS * len(expiries), expiries):
        of_expiry = chain[chain["expiry"] == expiry]
        calls = of_expiry[of_expiry["type"] == 1.0].sort_values("strike")
        puts = of_expiry[of_expiry["type"] == -1.0].sort_values("strike")
        # Calls and puts of a strike often share a volatility: the calls' wide pale line
        # and dots stay visible under the puts' dashed line and open squares.
        axes.plot(calls["strike"], calls["implied_vol"], color=colour, linewidth=6, alpha=0.3)
        axes.plot(calls["strike"], calls["implied_vol"], "o", color=colour, markersize=5)
        axes.plot(
            puts["strike"],
            puts["implied_vol"],
            linestyle="--",
            marker="s",
            markersize=9,
            markerfacecolor="none",
            markeredgewidth=1.5,
            color=colour,
        )
    axes.axvline(close, color="0.3", linestyle=":", linewidth=1.2)
    axes.annotate(
        f"close {close:.3f}",
        (close, 1.0),
        xycoords=("data", "axes fraction"),
        xytext=(4, -14),
        textcoords="offset points",
        color="0.3",
    )
    days = chain.groupby("expiry")["days"].first()
    handles = [
        Line2D([], [], color=c, label=f"{pd.Timestamp(e).date()} ({int(days[e])} days)")
        for c, e in zip(COLOURS * len(expiries), expiries)
    ] + [
        Line2D([], [], color="0.5", marker="o", linewidth=6, alpha=0.5, label="calls"),
        Line2D([], [], color="0.5", marker="s", markerfacecolor="none", linestyle="--", label="puts"),
        Line2D([], [], color="0.3", linestyle=":", label="underlying's close"),
    ]
    axes.legend(handles=handles, title="expiry", loc="upper left", bbox_to_anchor=(1.01, 1.0))
    axes.set_title(f"{underlying} implied-volatility smile on {morning.trade_date}")
    axes.set_xlabel("strike (CNY)")
    axes.set_ylabel("implied volatility (% a year)")
    axes.grid(True, color="0.9")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def draw_history(morning: MorningRun, bond: str, path: Path) -> None:
    row = morning.bonds[morning.bonds["code"] == bond].iloc[0]
    days = morning.history[morning.history["stock"] == row["stock"]]
    figure, (top, bottom) = plt.subplots(
        2, 1, figsize=(10, 6.5), dpi=120, sharex=True, gridspec_kw={"height_ratios": [3, 2]}
    )
    top.plot(days["date"], days["close"], color=COLOURS[0], marker="o", markersize=4)
    top.set_ylabel("stock close (CNY)")
    top.set_title(
        f"convertible bond {bond} (conversion price {row['conversion_price']:.2f} CNY)\n"
        f"its stock {row['stock']}: {len(days)} trading days to {morning.trade_date}"
    )
    bottom.plot(days["date"], days["stdev24"], color=COLOURS[2], label="last 24 returns")
    bottom.plot(days["date"], days["stdev60"], color=COLOURS[3], linestyle="--", label="last 60 returns")
    bottom.set_ylabel("deviation (% a year)")
    bottom.set_xlabel("trading day")
    # Headroom above the curves for the legend.
    low, high = bottom.get_ylim()
    bottom.set_ylim(low, high + 0.6 * (high - low))
    bottom.legend(
        loc="upper left", ncol=2, title="annualised deviation of daily returns over the"
    )
    for axes in (top, bottom):
        axes.grid(True, color="0.9")
    figure.autofmt_xdate()
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--date", type=datetime.date.fromisoformat, default=datetime.date(2024, 3, 15))
    parser.add_argument("--out", type=Path, default=Path("morning-run"), help="folder for the PNG files")
    parser.add_argument("--underlying", default="510050.SH", help="whose smile is drawn")
    parser.add_argument("--bond", help="whose stock history is drawn (default: the first updated)")
    parser.add_argument("--server-list-dir", help="the vendor's server-list folder")
    arguments = parser.parse_args(argv)
    logging.basicConfig(level=logging.WARNING, format="%(name)s: %(message)s")

    try:
        morning = run(
            os.environ.get("TESSAL_ACCOUNT", ""),
            os.environ.get("TESSAL_PASSWORD", ""),
            arguments.date,
            arguments.server_list_dir,
        )
    except tessal.Error as error:
        print(f"morning_run: {error}", file=sys.stderr)
        return 1
    print(summary(morning))

    updated = morning.bonds[morning.bonds["stock"].isin(morning.history["stock"])]
    bond = arguments.bond or updated["code"].iloc[0]
    if arguments.underlying not in set(morning.underlyings["underlying"]):
        print(f"morning_run: no option chain of {arguments.underlying}", file=sys.stderr)
        return 1
    if bond not in set(updated["code"]):
        print(f"morning_run: no updated bond {bond}", file=sys.stderr)
        return 1
    arguments.out.mkdir(parents=True, exist_ok=True)
    pictures = [
        arguments.out / f"smile-{arguments.underlying}.png",
        arguments.out / f"history-{bond}.png",
    ]
    draw_smile(morning, arguments.underlying, pictures[0])
    draw_history(morning, bond, pictures[1])
    for picture in pictures:
        print(f"drew {picture}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
