"""The adapter's exports, called through the C interface library."""

from __future__ import annotations

import ctypes
import datetime
import re
from dataclasses import dataclass, field
from typing import Any, Iterable, List, Optional, Sequence, Union

from . import _tables
from ._console import serve
from ._login import login, required
from ._library import (
    BOND_COUPON_YEAR_1,
    BOND_COUPON_YEARS,
    BOND_INFO_SIZE,
    BOND_TERMS_SIZE,
    OPTION_ROW_SIZE,
    OPTION_ROW_SIZE_PATH,
    PRICE_ROW_SIZE,
    UNDERLYING_DATA_SIZE,
    CDate,
    CDates,
    CNumberRows,
    CNumbers,
    CString,
    CTextRows,
    Library,
    load,
)
from ._status import Error

#: A date: a ``datetime.date`` (written as YYYY-MM-DD) or a text handed to the adapter as
#: it is ("2024-03-15", "20240315").
DateLike = Union[datetime.date, str]
Text = Union[str, bytes]

OPTION_COLUMNS = [
    ("settlement", "number"),
    ("implied_vol", "number"),
    ("strike", "number"),
    ("days", "number"),
    ("type", "number"),
    ("contract_size", "number"),
    ("trading_days", "number"),
]
#: The expiry date column follows the days to expiry.
EXPIRY_AFTER = [name for name, _ in OPTION_COLUMNS].index("days")
BOND_COLUMNS = [
    ("code", "text"),
    ("name", "text"),
    ("stock", "text"),
    ("stock_name", "text"),
    ("stock_close", "number"),
    ("conversion_price", "number"),
    ("issue", "date"),
    ("conversion_start", "date"),
    ("redemption_start", "date"),
    ("put_back_start", "date"),
    ("maturity", "date"),
    ("trigger", "number"),
    ("redemption_trigger", "number"),
    ("redemption_price", "number"),
    ("term", "number"),
] + [(f"coupon_{year}", "number") for year in range(1, 7)]
HISTORY_COLUMNS = [
    ("date", "date"),
    ("close", "number"),
    ("stdev24", "number"),
    ("stdev24_repeat", "number"),
    ("stdev60", "number"),
]
CLOSE_COLUMNS = [("date", "date"), ("close", "number")]


@dataclass
class OptionChain:
    """An underlying's option chain on a trade date, and five inputs about the underlying.

    ``options`` has one row per listed option in the vendor's order, with the columns
    ``settlement``, ``implied_vol`` (percent), ``strike``, ``days`` (calendar days to
    expiry), ``expiry`` (the date: the trade date plus those days; missing where the trade
    date is given in another form than YYYY-MM-DD or YYYYMMDD), ``type`` (+1.0 call, -1.0
    put, 0.0 other), ``contract_size`` and ``trading_days`` (not with a server-list
    folder). ``close`` is the underlying's close on
    the trade date, ``start_close`` on the start date, ``volatility`` its volatility in
    percent a year; ``fixed_1`` and ``fixed_2`` are the adapter's constants 2.5 and 0.0.
    """

    underlying: str
    trade_date: str
    start_date: str
    close: float
    fixed_1: float
    fixed_2: float
    volatility: float
    start_close: float
    options: Any = field(repr=False)


@dataclass
class BondUniverse:
    """The convertible bonds listed on a valuation date: the Shanghai list, then Shenzhen's.

    ``bonds`` has one row per bond: ``code``, ``name``, ``stock``, ``stock_name`` (texts),
    ``stock_close``, ``conversion_price``, the dates ``issue``, ``conversion_start``,
    ``redemption_start``, ``put_back_start``, ``maturity`` (missing when the vendor gave
    none), ``trigger``, ``redemption_trigger``, ``redemption_price``, ``term`` (years) and
    ``coupon_1`` to ``coupon_6`` (fractions: 1.5 % is 0.015). ``preset_value`` is 2.5.

    Coupon rates are read from the vendor's coupon text for terms of exactly 5 or 6 years
    only, one a year, and only when the text gives every year's; a rate not read is
    missing (NaN, or None in plain lists), never 0.0: years past the term, every year of a
    bond of another term, and every year of a bond whose text gave too few rates (or only
    zeros, which cannot be told apart from none).
    """

    valuation_date: str
    preset_value: float
    bonds: Any = field(repr=False)


@dataclass
class BondHistory:
    """A convertible bond's underlying stock: its last 30 trading days up to the valuation
    date (``date``, ``close``, ``stdev24``, ``stdev24_repeat`` (the adapter gives the 24-day
    deviation twice), ``stdev60``; a row the vendor left short is missing its last values),
    and its dividend yield."""

    stock: str
    valuation_date: str
    dividend_yield: float
    days: Any = field(repr=False)


@dataclass
class Closes:
    """Closes of a security: ``date`` and ``close`` per row."""

    code: str
    start_date: str
    end_date: str
    closes: Any = field(repr=False)


def _text(value: Text) -> bytes:
    return value if isinstance(value, bytes) else str(value).encode("utf-8")


def code_text(code: Text) -> bytes:
    """A code's bytes: a str as UTF-8, bytes as they are. Anything else is refused: asking
    for the code "None" or "600000" is never what was meant."""
    if isinstance(code, str):
        return code.encode("utf-8")
    if isinstance(code, bytes):
        return bytes(code)
    raise TypeError(f"a code is a str or bytes, not {type(code).__name__} ({code!r})")


def _date_text(value: DateLike) -> bytes:
    if isinstance(value, datetime.date):
        return value.strftime("%Y-%m-%d").encode()
    return _text(value)


def as_date(value: DateLike, name: str) -> datetime.date:
    """A date given as a ``datetime.date`` or a text YYYY-MM-DD or YYYYMMDD, as the tool
    reads its dates."""
    if isinstance(value, datetime.datetime):
        return value.date()
    if isinstance(value, datetime.date):
        return value
    text = _decode(_text(value))
    fields = re.fullmatch(r"([0-9]{4})-?([0-9]{2})-?([0-9]{2})", text)
    # One form or the other: both dashes or neither.
    if fields is not None and text.count("-") in (0, 2):
        try:
            return datetime.date(*(int(field) for field in fields.groups()))
        except ValueError:
            pass
    raise ValueError(f"{name} {text!r} is no date (YYYY-MM-DD or YYYYMMDD)")


def option_start_date(trade_date: DateLike) -> datetime.date:
    """The start date an option chain takes when none is given: a month before
    ``trade_date`` (the same calendar day, or the month's last), moved back to the trading
    day on or before it; the library's rule, the tool's too."""
    library = load()
    start = ctypes.c_int32(0)
    serial = _tables.date_to_serial(as_date(trade_date, "trade_date"))
    _check(library.lib.tessal_option_start_date(serial, ctypes.byref(start)), "option_start_date")
    return _tables.SERIAL_EPOCH + datetime.timedelta(days=start.value)


def start_or_default(start_date: Optional[DateLike], trade_date: DateLike) -> DateLike:
    return option_start_date(trade_date) if start_date is None else start_date


def _decode(value: Union[bytes, str]) -> str:
    # Bytes that are not UTF-8 are shown escaped (\\xff), so two such codes stay two.
    return value if isinstance(value, str) else value.decode("utf-8", errors="backslashreplace")


def text_arguments(*texts: bytes) -> List[Any]:
    """The texts as the C interface takes them: each one's bytes, then its byte count."""
    arguments: List[Any] = []
    for text in texts:
        arguments += [text, len(text)]
    return arguments


def _call(library: Library, name: str, texts: Sequence[bytes], *outputs: Any) -> int:
    arguments = text_arguments(*texts)
    return serve(library, lambda lib: getattr(lib, name)(*arguments, *outputs), plain=True)


def _numbers(c: CNumbers) -> List[float]:
    return [c.values[i] for i in range(c.count)]


def _rows(c: CNumberRows) -> List[List[float]]:
    return [[row.values[j] for j in range(row.count)] for row in (c.rows[i] for i in range(c.count))]


def _text_rows(c: CTextRows) -> List[List[bytes]]:
    result = []
    for i in range(c.count):
        row = c.rows[i]
        result.append([ctypes.string_at(row.items[j].data, row.items[j].size) for j in range(row.count)])
    return result


def _padded(row: Sequence[Any], width: int) -> List[Any]:
    return list(row[:width]) + [None] * (width - len(row))


def _check(status: int, call: str) -> None:
    if status != 0:
        raise Error(status, call)


def option_chain(
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    underlying: Optional[Text] = None,
    trade_date: Optional[DateLike] = None,
    start_date: Optional[DateLike] = None,
    *,
    server_list_dir: Optional[Text] = None,
) -> OptionChain:
    """The option chain of ``underlying`` (such as "510050.SH") on ``trade_date``; the
    volatility window and the start close are taken from ``start_date`` (default:
    :func:`option_start_date` of the trade date). Raises :class:`tessal.Error` on a failing
    status."""
    texts = list(login(account, password, "option_chain"))
    trade_date = required(trade_date, "trade_date", "option_chain")
    start_date = start_or_default(start_date, trade_date)
    library = load()
    data, rows = CNumbers(), CNumberRows()
    if server_list_dir is not None:
        texts.append(_text(server_list_dir))
    texts += [_date_text(start_date), _date_text(trade_date), code_text(underlying), b""]
    name = "tessal_get_OptionData_FromChoice" + ("_Path" if server_list_dir is not None else "")
    try:
        status = _call(library, name, texts, ctypes.byref(data), ctypes.byref(rows))
        _check(status, name[len("tessal_") :])
        return option_chain_of(
            data, rows, underlying, trade_date, start_date, path=server_list_dir is not None
        )
    finally:
        library.lib.tessal_free_numbers(ctypes.byref(data))
        library.lib.tessal_free_number_rows(ctypes.byref(rows))


def _trade_serial(trade_date: DateLike) -> Optional[int]:
    # A trade date the adapter took in another form than the package reads has no expiry
    # dates: better none than a guess.
    try:
        return _tables.date_to_serial(as_date(trade_date, "trade_date"))
    except ValueError:
        return None


def option_chain_of(
    data: CNumbers,
    rows: CNumberRows,
    underlying: Text,
    trade_date: DateLike,
    start_date: DateLike,
    *,
    path: bool,
) -> OptionChain:
    """An :class:`OptionChain` from an option export's outputs (``path``: the _Path
    export's, six numbers a row)."""
    inputs = _padded(_numbers(data), UNDERLYING_DATA_SIZE)
    width = OPTION_ROW_SIZE_PATH if path else OPTION_ROW_SIZE
    trade = _trade_serial(trade_date)
    at = EXPIRY_AFTER + 1
    table_rows = []
    for row in _rows(rows):
        values = _padded(row, width)
        days = values[EXPIRY_AFTER]
        expiry = None if trade is None or days is None or days != days else trade + int(days)
        table_rows.append(values[:at] + [expiry] + values[at:])
    columns = OPTION_COLUMNS[:at] + [("expiry", "date")] + OPTION_COLUMNS[at:width]
    options = _tables.table(columns, table_rows)
    return OptionChain(
        _decode(underlying),
        _decode(_date_text(trade_date)),
        _decode(_date_text(start_date)),
        *inputs,
        options=options,
    )


def bond_universe(
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    valuation_date: Optional[DateLike] = None,
    *,
    server_list_dir: Optional[Text] = None,
) -> BondUniverse:
    """The convertible-bond universe on ``valuation_date``, with each bond's terms and
    coupons. Raises :class:`tessal.Error` on a failing status."""
    texts = list(login(account, password, "bond_universe"))
    valuation_date = required(valuation_date, "valuation_date", "bond_universe")
    library = load()
    preset, terms, info = ctypes.c_double(0.0), CNumberRows(), CTextRows()
    if server_list_dir is not None:
        texts.append(_text(server_list_dir))
    texts += [_date_text(valuation_date), b""]
    name = "tessal_get_ConvertibleBondData_FromChoice" + (
        "_Path" if server_list_dir is not None else ""
    )
    try:
        status = _call(
            library, name, texts, ctypes.byref(preset), ctypes.byref(terms), ctypes.byref(info)
        )
        _check(status, name[len("tessal_") :])
        return bond_universe_of(preset.value, terms, info, valuation_date)
    finally:
        library.lib.tessal_free_number_rows(ctypes.byref(terms))
        library.lib.tessal_free_text_rows(ctypes.byref(info))


def bond_universe_of(
    preset_value: float, terms: CNumberRows, info: CTextRows, valuation_date: DateLike
) -> BondUniverse:
    """A :class:`BondUniverse` from a bond export's outputs."""
    lib = load().lib
    rows = []
    for i, texts_of_bond in enumerate(_text_rows(info)[: terms.count]):
        # The vendor's texts are GBK.
        bond_texts = [
            None if t is None else t.decode("gbk", errors="replace")
            for t in _padded(texts_of_bond, BOND_INFO_SIZE)
        ]
        row = terms.rows[i]
        numbers = _padded([row.values[j] for j in range(row.count)], BOND_TERMS_SIZE)
        # A coupon slot the reader did not write holds 0.0, which is no zero coupon: the
        # library's rule says which were written, and the rest are missing.
        read = lib.tessal_bond_coupon_years_read(row.values, row.count)
        for year in range(read, BOND_COUPON_YEARS):
            numbers[BOND_COUPON_YEAR_1 + year] = None
        rows.append(bond_texts + numbers)
    bonds = _tables.table(BOND_COLUMNS, rows)
    return BondUniverse(_decode(_date_text(valuation_date)), preset_value, bonds)


def bond_history(
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    stock_code: Optional[Text] = None,
    valuation_date: Optional[DateLike] = None,
    *,
    server_list_dir: Optional[Text] = None,
) -> BondHistory:
    """The close and volatility history and the dividend yield of a convertible bond's
    underlying stock on ``valuation_date``. Raises :class:`tessal.Error` on a failing
    status."""
    texts = list(login(account, password, "bond_history"))
    valuation_date = required(valuation_date, "valuation_date", "bond_history")
    library = load()
    rows, dividend = CNumberRows(), ctypes.c_double(0.0)
    if server_list_dir is not None:
        texts.append(_text(server_list_dir))
    texts += [_date_text(valuation_date), code_text(stock_code)]
    name = "tessal_update_EachConvertibleBond_FromChoice" + (
        "_Path" if server_list_dir is not None else ""
    )
    try:
        status = _call(library, name, texts, ctypes.byref(rows), ctypes.byref(dividend))
        _check(status, name[len("tessal_") :])
        return bond_history_of(rows, dividend.value, stock_code, valuation_date)
    finally:
        library.lib.tessal_free_number_rows(ctypes.byref(rows))


def bond_history_of(
    rows: CNumberRows, dividend_yield: float, stock_code: Text, valuation_date: DateLike
) -> BondHistory:
    """A :class:`BondHistory` from a bond update export's outputs."""
    days = _tables.table(HISTORY_COLUMNS, [_padded(r, PRICE_ROW_SIZE) for r in _rows(rows)])
    return BondHistory(_decode(stock_code), _decode(_date_text(valuation_date)), dividend_yield, days)


def closes(
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    code: Optional[Text] = None,
    start_date: Optional[DateLike] = None,
    end_date: Optional[DateLike] = None,
) -> Closes:
    """The closes of ``code`` on the trading days from ``start_date`` to ``end_date``.
    Raises :class:`tessal.Error` on a failing status."""
    texts = list(login(account, password, "closes"))
    start_date = required(start_date, "start_date", "closes")
    end_date = required(end_date, "end_date", "closes")
    library = load()
    dates, values = CDates(), CNumbers()
    texts += [_date_text(start_date), _date_text(end_date)]
    texts.append(code_text(code))
    try:
        status = _call(
            library,
            "tessal_get_EquityCloseData_FromChoice",
            texts,
            ctypes.byref(dates),
            ctypes.byref(values),
        )
        _check(status, "get_EquityCloseData_FromChoice")
        return closes_of(dates, values, code, start_date, end_date)
    finally:
        library.lib.tessal_free_dates(ctypes.byref(dates))
        library.lib.tessal_free_numbers(ctypes.byref(values))


def closes_of(
    dates: CDates, values: CNumbers, code: Text, start_date: DateLike, end_date: DateLike
) -> Closes:
    """A :class:`Closes` from the closes export's outputs."""
    serials = [dates.values[i].serial for i in range(dates.count)]
    table = _tables.table(CLOSE_COLUMNS, [list(r) for r in zip(serials, _numbers(values))])
    return Closes(_decode(code), _decode(_date_text(start_date)), _decode(_date_text(end_date)), table)


def closes_on(
    account: Optional[Text] = None,
    password: Optional[Text] = None,
    code: Optional[Text] = None,
    dates: Optional[Iterable[datetime.date]] = None,
    start_date: Optional[DateLike] = None,
    end_date: Optional[DateLike] = None,
) -> Closes:
    """One close of ``code`` for each of ``dates``: the close of the latest trading day on
    or before it within ``start_date`` to ``end_date`` (0.0 where there is none). Raises
    :class:`tessal.Error` on a failing status."""
    texts = list(login(account, password, "closes_on"))
    dates = required(dates, "dates", "closes_on")
    start_date = required(start_date, "start_date", "closes_on")
    end_date = required(end_date, "end_date", "closes_on")
    library = load()
    requested = list(dates)
    c_dates = c_dates_of(requested)
    values = CNumbers()
    texts += [_date_text(start_date), _date_text(end_date)]
    texts.append(code_text(code))
    try:
        status = _call(
            library,
            "tessal_get_SpecificEquityCloseData_FromChoice",
            texts,
            c_dates,
            len(requested),
            ctypes.byref(values),
        )
        _check(status, "get_SpecificEquityCloseData_FromChoice")
        return closes_on_of(values, requested, code, start_date, end_date)
    finally:
        library.lib.tessal_free_numbers(ctypes.byref(values))


def c_dates_of(days: Sequence[datetime.date]) -> Any:
    """The dates as the C interface takes them (an array of at least one, for a valid
    pointer)."""
    c_dates = (CDate * max(len(days), 1))()
    for i, day in enumerate(days):
        c_dates[i] = CDate(day.year, day.month, day.day, _tables.date_to_serial(day))
    return c_dates


def closes_on_of(
    values: CNumbers,
    requested: Sequence[datetime.date],
    code: Text,
    start_date: DateLike,
    end_date: DateLike,
) -> Closes:
    """A :class:`Closes` from the closes-on-dates export's output: one row per requested
    date."""
    rows = [[_tables.date_to_serial(day), close] for day, close in zip(requested, _numbers(values))]
    table = _tables.table(CLOSE_COLUMNS, rows)
    return Closes(_decode(code), _decode(_date_text(start_date)), _decode(_date_text(end_date)), table)


def working_directory() -> str:
    """The process's working directory as the adapter sees it (a login retry may change
    it)."""
    library = load()
    directory = CString()
    with library.lock:
        library.lib.tessal_test_cwd(ctypes.byref(directory))
    try:
        return ctypes.string_at(directory.data, directory.size).decode(errors="surrogateescape")
    finally:
        library.lib.tessal_free_string(ctypes.byref(directory))


def underlyings() -> List[str]:
    """The codes of the underlyings the library knows an option chain for (such as
    "510050.SH"), in the order of its table: those :func:`option_chain` and
    :meth:`Session.option_chains` can be asked for. A new list at each call; it asks no
    vendor and needs no login."""
    library = load()
    codes = library.lib.tessal_option_underlyings()
    result = []
    while codes[len(result)] is not None:
        result.append(_decode(codes[len(result)]))
    return result
