"""The adapter's statuses: each one's name and the sentence the ``tessal`` tool says for it."""

from __future__ import annotations

from typing import Dict, Tuple

from ._library import vendor_file_name

# value: (name as in tessal/common.h, sentence)
STATUSES: Dict[int, Tuple[str, str]] = {
    0: ("kOk", "success"),
    -1: ("kVendorLibraryNotLoaded", "the adapter could not load the vendor library"),
    -2: ("kVendorEntryPointMissing", "the vendor library lacks an entry point the adapter needs"),
    -3: (
        "kLoginFailed",
        "the vendor login failed, with the default user-information file and with the "
        "account and password",
    ),
    -4: (
        "kVendorInUseByOtherLibrary",
        "a library of another TessalDataAPI build uses the vendor library in this process",
    ),
    -888: (
        "kUnexpectedError",
        "the adapter stopped on an unexpected error (a date or number it could not read, "
        "or no memory)",
    ),
    -889: ("kInterfaceRefused", "the C interface refused the call, calling nothing (an output was missing)"),
    -890: ("kSessionAlreadyOpen", "a session is open in this process already"),
    -891: ("kSessionNotOpen", "the session is not open: it was closed, or never opened"),
    -892: ("kSessionOfParent", "the session was opened by the parent of this forked process"),
    -999: ("kNotProvided", "the adapter does not provide this"),
    -1001: ("kClosePriceFailed", "the vendor gave no close prices"),
    -1003: ("kUnderlyingCloseFailed", "the vendor gave no close of the underlying on the trade date"),
    -1005: ("kVolatilityFailed", "the vendor gave no volatility of the underlying"),
    -1006: ("kStartCloseFailed", "the vendor gave no close of the underlying on the start date"),
    -2001: ("kBondListShFailed", "the vendor gave no Shanghai convertible-bond list"),
    -2002: ("kBondListSzFailed", "the vendor gave no Shenzhen convertible-bond list"),
    -2003: ("kNoConvertibleBond", "no convertible bond is listed on the valuation date"),
    -2004: ("kBondDetailsFailed", "the vendor gave no terms of the convertible bonds"),
    -2005: ("kStockHistoryFailed", "the vendor gave no close and volatility history of the stock"),
    -2006: ("kCashDividendsFailed", "the vendor gave no past cash dividends of the stock"),
}


def name_of(status: int) -> str:
    return STATUSES.get(status, ("unknown", ""))[0]


def sentence_of(status: int) -> str:
    sentence = STATUSES.get(status, ("", "the adapter returned a status it does not document"))[1]
    return f"{sentence} {vendor_file_name()}" if status == -1 else sentence


class Error(Exception):
    """A call that ended with a failing status.

    ``status`` is the adapter's status (such as -2004), ``name`` its constant's name
    (``kBondDetailsFailed``) and ``sentence`` what the ``tessal`` tool says of it.
    """

    def __init__(self, status: int, call: str = ""):
        self.status = status
        self.name = name_of(status)
        self.sentence = sentence_of(status)
        self.call = call
        where = f"{call}: " if call else ""
        super().__init__(f"{where}{self.sentence} (status {status}, {self.name})")
