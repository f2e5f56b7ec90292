"""The morning run: every option chain, the bond universe and its stocks' updates, on one
session, as ``tessal morning`` asks for them."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, List, Optional

from ._exports import (
    BondHistory,
    BondUniverse,
    DateLike,
    OptionChain,
    Text,
    _date_text,
    _decode,
    start_or_default,
    underlyings,
)
from ._session import Code, CodeResults, Session, SessionCounts


@dataclass
class Morning:
    """A morning run's results on ``date``: ``chains`` (each underlying's
    :class:`OptionChain`, from ``start_date``), ``universe`` (the :class:`BondUniverse`),
    ``updates`` (each of its bonds' stocks' :class:`BondHistory`, each stock once, in the
    universe's order) and the session's ``counts``. ``chains.failures`` and
    ``updates.failures`` hold the codes that failed."""

    date: str
    start_date: str
    chains: CodeResults[OptionChain]
    universe: BondUniverse
    updates: CodeResults[BondHistory]
    counts: SessionCounts


def _stocks(bonds: Any) -> List[Code]:
    # Rows are dicts in lists; a column is indexed by its name in pandas and numpy.
    column = [row["stock"] for row in bonds] if isinstance(bonds, list) else list(bonds["stock"])
    return list(dict.fromkeys(stock for stock in column if stock))


def morning(
    date: DateLike,
    start_date: Optional[DateLike] = None,
    *,
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    server_list_dir: Optional[Text] = None,
    chunk_size: Optional[int] = None,
) -> Morning:
    """The morning run of ``date`` on one session: the option chain of every underlying of
    :func:`tessal.underlyings` (``start_date`` by default as :func:`tessal.option_start_date`
    gives it), the convertible-bond universe and the update of each of its bonds' stocks.
    Opens and closes its own session, so none may be open; the login and the other
    arguments are :class:`Session`'s. A universe the vendor does not give raises
    :class:`tessal.Error`, as :meth:`Session.bond_universe` does."""
    with Session(account, password, server_list_dir, chunk_size) as session:
        start_date = start_or_default(start_date, date)
        chains = session.option_chains(underlyings(), date, start_date)
        universe = session.bond_universe(date)
        updates = session.bond_updates(_stocks(universe.bonds), date)
        counts = session.counts
    return Morning(
        universe.valuation_date,
        _decode(_date_text(start_date)),
        chains,
        universe,
        updates,
        counts,
    )
