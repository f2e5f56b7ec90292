"""``python -m tessal``: a short self-check against the simulated market.

Prints where the C interface library and the vendor library were found, the interface
version, one option chain and the bond universe. The simulated market that comes with the
library (``market/`` beside it in a build, ``TessalDataAPI/market/`` in an installation) is
used unless ``$TESSAL_VENDOR_LIBRARY`` names a vendor library.
"""

from __future__ import annotations

import datetime
import logging
import os
import sys
from pathlib import Path
from typing import List, Optional

from . import _library, _exports, _status

TRADE_DATE = datetime.date(2024, 3, 15)


def _market_beside(c_library: str) -> Optional[str]:
    folder = Path(c_library).resolve().parent
    for market in (folder / "market", folder / "TessalDataAPI" / "market"):
        candidate = market / _library.vendor_file_name()
        if candidate.exists():
            return str(candidate)
    return None


def _first_loadable() -> Optional[str]:
    for candidate in _library.candidates():
        if os.path.exists(candidate):
            return candidate
    return None


def main(argv: List[str]) -> int:
    logging.basicConfig(level=logging.WARNING, format="%(name)s: %(message)s")
    vendor = os.environ.get(_library.VENDOR_VARIABLE)
    if not vendor:
        found = _first_loadable()
        vendor = _market_beside(found) if found else None
    try:
        library = _library.load(vendor=vendor)
    except (_library.LibraryNotFound, _library.InterfaceMismatch) as error:
        print(f"tessal: {error}", file=sys.stderr)
        return 3
    print(f"C interface library: {library.path}")
    print(f"interface version:   {_library.INTERFACE_VERSION}")
    print(f"vendor library:      {library.vendor or 'found by the system by its name'}")
    try:
        chain = _exports.option_chain(
            "", "", "510050.SH", TRADE_DATE, TRADE_DATE - datetime.timedelta(days=36)
        )
        print(
            f"option chain:        510050.SH on {chain.trade_date}: "
            f"{len(chain.options)} options, close {chain.close:.3f}, "
            f"volatility {chain.volatility:.2f} %"
        )
        universe = _exports.bond_universe("", "", TRADE_DATE)
        print(f"bond universe:       {len(universe.bonds)} bonds on {universe.valuation_date}")
    except _status.Error as error:
        print(f"tessal: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
