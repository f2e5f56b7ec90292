"""TessalDataAPI from Python: option chains, the convertible-bond universe, a bond's stock
history and closes, fetched by the adapter from the market-data vendor, as pandas frames
(numpy arrays without pandas, lists without numpy).

    import tessal
    chain = tessal.option_chain(account, password, "510050.SH", "2024-03-15", "2024-02-08")
    chain.options[["strike", "implied_vol"]]

Each call behaves as the adapter's export of that name: it logs in to the vendor, asks,
and returns; a failing status raises :class:`tessal.Error`. A :class:`tessal.Session` logs
in once and asks for many codes per request, with the same results code by code:

    with tessal.Session(account, password) as s:
        chains = s.option_chains(["510050.SH", "510300.SH"], "2024-03-15", "2024-02-08")
        chains["510300.SH"].options, chains.failures

The adapter's console lines go to the ``logging`` logger "tessal" as the library hands
them over, during the call; a handler of that logger must not call this package (the
library refuses a call from inside its line callback). Calls from several threads are
served one at a time. :func:`tessal.underlyings` lists the underlyings
an option chain can be asked for; :func:`tessal.option_start_date` gives the start date a
chain takes when none is given (the tool's). An account or password left out is read from
``$TESSAL_ACCOUNT`` or ``$TESSAL_PASSWORD``.
"""

from ._console import capture_console
from ._exports import (
    BondHistory,
    BondUniverse,
    Closes,
    OptionChain,
    bond_history,
    bond_universe,
    closes,
    closes_on,
    option_chain,
    option_start_date,
    underlyings,
    working_directory,
)
from ._library import (
    INTERFACE_VERSION,
    InterfaceMismatch,
    Library,
    LibraryNotFound,
    load,
)
from ._morning import Morning, morning
from ._session import CodeResults, Session, SessionCounts
from ._status import STATUSES, Error
from ._tables import output_kind, set_output

__version__ = "1.0.0"

__all__ = [
    "BondHistory",
    "BondUniverse",
    "Closes",
    "CodeResults",
    "Error",
    "INTERFACE_VERSION",
    "InterfaceMismatch",
    "Library",
    "LibraryNotFound",
    "Morning",
    "OptionChain",
    "STATUSES",
    "Session",
    "SessionCounts",
    "bond_history",
    "bond_universe",
    "capture_console",
    "closes",
    "closes_on",
    "load",
    "morning",
    "option_chain",
    "option_start_date",
    "output_kind",
    "set_output",
    "underlyings",
    "working_directory",
]
