"""Sessions: many codes on one vendor login, through the C interface's session calls."""

from __future__ import annotations

import atexit
import ctypes
import datetime
import operator
import weakref
from dataclasses import dataclass
from typing import (
    Any,
    Callable,
    Dict,
    Generic,
    Iterable,
    Iterator,
    List,
    Mapping,
    Optional,
    Sequence,
    Tuple,
    TypeVar,
    Union,
)

from . import _tables
from ._console import ON_LINE, serve
from ._exports import (
    BondHistory,
    BondUniverse,
    Closes,
    DateLike,
    OptionChain,
    Text,
    _date_text,
    _decode,
    _text,
    bond_history_of,
    bond_universe_of,
    c_dates_of,
    closes_of,
    closes_on_of,
    code_text,
    option_chain_of,
    start_or_default,
    text_arguments,
)
from ._library import (
    CBondUpdates,
    CCloseHistories,
    CClosesOnDatesList,
    CNumberRows,
    COptionChains,
    CSessionCounts,
    CSessionOptions,
    CText,
    CTextRows,
    load,
)
from ._login import login
from ._status import Error, name_of, sentence_of

R = TypeVar("R")

#: Codes: one code (a text), or several.
Codes = Union[Text, Iterable[Text]]

STATUS_COLUMNS = [("code", "text"), ("status", "integer"), ("name", "text"), ("sentence", "text")]


#: A code as a result's key: its text where its bytes are UTF-8, else its bytes.
Code = Union[str, bytes]


@dataclass(frozen=True)
class SessionCounts:
    """What a session has asked of the vendor since it opened: ``logins`` (1 after the
    open, one more for each lost login found again), query ``requests``, and the
    ``values`` their answers held."""

    logins: int
    requests: int
    values: int


class CodeResults(Mapping[Code, R], Generic[R]):
    """The results of a many-code session call: a mapping from each code that succeeded to
    its result (the dataclass the export of that family returns), in the order asked.

    A code is keyed by its text: a str as given, bytes decoded as UTF-8 (b"600000.SH" is
    "600000.SH"). Bytes that are not UTF-8 stay bytes (b"\\xff.SH"), so each distinct code
    asked has its own key; the result's code field shows them escaped ("\\\\xff.SH").

    A code that failed is not in the mapping; ``failures`` maps it to its
    :class:`tessal.Error` (``status``, ``name``, ``sentence``), exactly the error the export
    raises for that code alone. ``statuses`` is a table with one row per code asked:
    ``code``, ``status`` (0 for success), ``name`` and ``sentence``. ``codes`` lists the
    codes asked, in order, each once.
    """

    def __init__(self, codes: List[Code], results: Dict[Code, R], failures: Dict[Code, Error]):
        self.codes = codes
        self.failures = failures
        self._results = results

    def __getitem__(self, code: Code) -> R:
        if code in self.failures:
            raise KeyError(f"{code!r} failed: {self.failures[code]}")
        return self._results[code]

    def __iter__(self) -> Iterator[Code]:
        return iter(self._results)

    def __len__(self) -> int:
        return len(self._results)

    @property
    def statuses(self) -> Any:
        """One row per code asked: ``code``, ``status``, ``name``, ``sentence``."""
        rows = []
        for code in self.codes:
            status = self.failures[code].status if code in self.failures else 0
            rows.append([code, status, name_of(status), sentence_of(status)])
        return _tables.table(STATUS_COLUMNS, rows)

    def __repr__(self) -> str:
        return (
            f"<{type(self).__name__}: {len(self._results)} of {len(self.codes)} codes, "
            f"{len(self.failures)} failed>"
        )


# Each many-code call's list of answers, and the name of the function that frees it.
_FREES = {
    COptionChains: "option_chains",
    CBondUpdates: "bond_updates",
    CCloseHistories: "close_histories",
    CClosesOnDatesList: "closes_on_dates_list",
}


def _key(code: bytes) -> Code:
    # UTF-8 decoding is one-to-one where it succeeds, and a str never equals bytes: two
    # distinct codes never share a key.
    try:
        return code.decode("utf-8")
    except UnicodeDecodeError:
        return code


def _unique_codes(codes: Codes) -> List[bytes]:
    """The codes' bytes, each once, in order; all are checked before anything is asked."""
    if isinstance(codes, (str, bytes)):
        return [code_text(codes)]
    try:
        given = list(codes)
    except TypeError:
        raise TypeError(
            f"codes are a str or bytes, or an iterable of them, not {type(codes).__name__}"
        ) from None
    return list(dict.fromkeys(code_text(code) for code in given))


def _c_texts(texts: Sequence[bytes]) -> Tuple[Any, List[Any]]:
    """The texts as an array of the C interface's texts, and the buffers that hold their
    bytes (to be kept alive for the call)."""
    buffers = [ctypes.create_string_buffer(text, len(text) or 1) for text in texts]
    array = (CText * max(len(texts), 1))()
    for i, (text, buffer) in enumerate(zip(texts, buffers)):
        array[i] = CText(ctypes.cast(buffer, ctypes.POINTER(ctypes.c_char)), len(text))
    return array, buffers


def _chunk_size(value: Any) -> int:
    """A chunk size as the C interface's size_t: a whole number from 1 to its largest."""
    largest = 2 ** (8 * ctypes.sizeof(ctypes.c_size_t)) - 1
    try:
        size = operator.index(value)
    except TypeError:
        size = None
    if size is None or isinstance(value, bool) or size < 1:
        raise ValueError(f"chunk_size must be a whole number of 1 or more, not {value!r}")
    if size > largest:
        # ctypes would keep the low bits: 2**64 would be 0, the default, and 2**64+1 one.
        raise OverflowError(f"chunk_size {size} is more than the library takes ({largest})")
    return size


_open_sessions: "weakref.WeakSet[Session]" = weakref.WeakSet()


@atexit.register
def _close_open_sessions() -> None:
    # A session left open would log out at the process's end, after Python has gone, and
    # hand its lines to a callback that no longer exists.
    for session in list(_open_sessions):
        session._close_quietly()


class Session:
    """One login to the vendor for many calls, each asking for many codes per request.

    ::

        with tessal.Session(account, password) as s:
            chains = s.option_chains(["510050.SH", "510300.SH"], "2024-03-15", "2024-02-08")
            chains["510050.SH"].options      # as tessal.option_chain gives it
            chains.failures                  # code -> tessal.Error, for the codes that failed

    Each code's result is exactly what the export of that family gives for that code
    alone: the plain exports' without ``server_list_dir``, the ``_Path`` exports' with it.
    One code's failure fails that code alone (see :class:`CodeResults`); a call that cannot
    run at all (the session closed, a new login it needed failed) raises
    :class:`tessal.Error`. Codes are given as one str or bytes, or an iterable of them;
    anything else (None, a number) raises TypeError before anything is asked.
    ``chunk_size`` is the number of codes per many-code request, from 1 to the largest
    size_t (default: the library's, 200); another value raises ValueError, or
    OverflowError when too large.

    ``account`` and ``password`` not given are read from ``$TESSAL_ACCOUNT`` and
    ``$TESSAL_PASSWORD``; one neither given nor set raises ValueError before anything is
    loaded. The password is kept by no attribute.

    The vendor library is one per process, so one session may be open at a time: opening
    another raises :class:`tessal.Error` with status -890 (``kSessionAlreadyOpen``). The
    session's console lines (login, progress, failures, the vendor's connection events) go
    to the ``logging`` logger ``tessal`` at INFO, on the calling thread or the vendor's; a
    handler of that logger must not call this package. An exception a handler raises is
    dropped, but a KeyboardInterrupt (Ctrl-C while a line is handled) or SystemExit is
    raised by the session call once the library returns (its results are dropped): by the
    call under way, or for a line on the vendor's thread between calls, by the session's
    next call or its close. An interrupt during the open logs out again before it is raised.
    Calls from several threads are served one at a time; in a forked child the parent's
    session raises :class:`tessal.Error` with status -892 (``kSessionOfParent``), and the
    child may open its own.
    """

    def __init__(
        self,
        account: Optional[Text] = None,
        password: Optional[Text] = None,
        server_list_dir: Optional[Text] = None,
        chunk_size: Optional[int] = None,
    ):
        self._handle: Optional[ctypes.c_void_p] = None
        credentials = text_arguments(*login(account, password, "Session"))
        size = _chunk_size(chunk_size) if chunk_size is not None else 0
        self._library = load()
        self._path = server_list_dir is not None
        options = CSessionOptions(size, ON_LINE, None)
        directory = _text(server_list_dir) if server_list_dir is not None else None
        handle = ctypes.c_void_p()

        def open_session(lib: Any) -> int:
            status = lib.tessal_session_open(
                *credentials,
                directory,
                len(directory or b""),
                ctypes.byref(options),
                ctypes.byref(handle),
            )
            if status == 0:
                self._handle = handle
                _open_sessions.add(self)
            return status

        try:
            status = serve(self._library, open_session)
        except BaseException:
            self._close_quietly()  # interrupted after the login: no one else can close it
            raise
        if status != 0:
            raise Error(status, "session_open")

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __del__(self) -> None:
        self._close_quietly()

    @property
    def is_open(self) -> bool:
        """Whether :meth:`close` has not been called yet."""
        return self._handle is not None

    def close(self) -> None:
        """Logs out and unloads the vendor library. Closing a closed session does nothing;
        in a forked child the parent's session raises :class:`tessal.Error` (-892)."""
        if self._handle is None:
            return

        def close_session(lib: Any) -> int:
            status = lib.tessal_session_close(self._handle)
            if status == 0:
                self._handle = None
                _open_sessions.discard(self)
            return status

        status = serve(self._library, close_session)
        if status != 0:
            raise Error(status, "session_close")

    def _close_quietly(self) -> None:
        try:
            self.close()
        except Exception:  # noqa: BLE001 - at collection or exit there is no one to tell
            pass

    @property
    def counts(self) -> SessionCounts:
        """The logins, requests and values the session has asked for so far."""
        counts = CSessionCounts()
        self._run("session_counts", lambda lib, h: lib.tessal_session_get_counts(h, ctypes.byref(counts)))
        return SessionCounts(int(counts.logins), int(counts.requests), int(counts.values))

    def _run(self, call: str, function: Callable[[Any, Any], int]) -> None:
        status = serve(self._library, lambda lib: function(lib, self._handle))
        if status != 0:
            raise Error(status, call)

    def _export(self, name: str) -> str:
        return name + ("_Path" if self._path else "")

    def _for_each_code(
        self,
        call: str,
        asked: List[bytes],
        texts: Sequence[bytes],
        answers: Any,
        export: str,
        make: Callable[[Any, bytes], R],
        *after_codes: Any,
    ) -> CodeResults[R]:
        """The flow of every many-code call: ``tessal_<call>`` asked for the codes (after
        its ``texts``, with ``after_codes`` next), its ``answers`` (a list of the C
        interface) turned each into a result by ``make`` or into the ``export``'s error,
        and freed."""
        array, buffers = _c_texts(asked)
        arguments = [*text_arguments(*texts), array, len(asked), *after_codes]
        free = getattr(self._library.lib, "tessal_free_" + _FREES[type(answers)])
        try:
            self._run(
                call,
                lambda lib, h: getattr(lib, "tessal_" + call)(
                    h, *arguments, ctypes.byref(answers)
                ),
            )
            if answers.count != len(asked):
                raise RuntimeError(
                    f"{export}: the library answered {answers.count} of {len(asked)} codes"
                )
            keys = [_key(code) for code in asked]
            results: Dict[Code, R] = {}
            failures: Dict[Code, Error] = {}
            for i, (code, key) in enumerate(zip(asked, keys)):
                item = answers.items[i]
                if item.status != 0:
                    failures[key] = Error(item.status, f"{export} {_decode(code)}")
                else:
                    results[key] = make(item, code)
            return CodeResults(keys, results, failures)
        finally:
            free(ctypes.byref(answers))

    def option_chains(
        self, underlyings: Codes, trade_date: DateLike, start_date: Optional[DateLike] = None
    ) -> CodeResults[OptionChain]:
        """The option chains of ``underlyings`` (such as ["510050.SH", "510300.SH"]) on
        ``trade_date``, each as :func:`tessal.option_chain` gives it (``start_date`` by
        default too)."""
        start_date = start_or_default(start_date, trade_date)
        return self._for_each_code(
            "session_option_chains",
            _unique_codes(underlyings),
            [_date_text(start_date), _date_text(trade_date)],
            COptionChains(),
            self._export("get_OptionData_FromChoice"),
            lambda item, code: option_chain_of(
                item.underlyingData, item.optionRows, code, trade_date, start_date, path=self._path
            ),
        )

    def bond_universe(self, valuation_date: DateLike) -> BondUniverse:
        """The convertible-bond universe on ``valuation_date``, as
        :func:`tessal.bond_universe` gives it; its failing status raises
        :class:`tessal.Error` as the export's does."""
        status, preset = ctypes.c_int(0), ctypes.c_double(0.0)
        terms, info = CNumberRows(), CTextRows()
        date = text_arguments(_date_text(valuation_date))
        try:
            self._run(
                "session_bond_universe",
                lambda lib, h: lib.tessal_session_bond_universe(
                    h,
                    *date,
                    ctypes.byref(status),
                    ctypes.byref(preset),
                    ctypes.byref(terms),
                    ctypes.byref(info),
                ),
            )
            if status.value != 0:
                raise Error(status.value, self._export("get_ConvertibleBondData_FromChoice"))
            return bond_universe_of(preset.value, terms, info, valuation_date)
        finally:
            self._library.lib.tessal_free_number_rows(ctypes.byref(terms))
            self._library.lib.tessal_free_text_rows(ctypes.byref(info))

    def bond_updates(
        self, stock_codes: Codes, valuation_date: DateLike
    ) -> CodeResults[BondHistory]:
        """The close and volatility history and the dividend yield of each of
        ``stock_codes`` (the bonds' stocks) on ``valuation_date``, each as
        :func:`tessal.bond_history` gives it."""
        return self._for_each_code(
            "session_bond_updates",
            _unique_codes(stock_codes),
            [_date_text(valuation_date)],
            CBondUpdates(),
            self._export("update_EachConvertibleBond_FromChoice"),
            lambda item, code: bond_history_of(
                item.priceRows, item.dividendYield, code, valuation_date
            ),
        )

    def closes(self, codes: Codes, start_date: DateLike, end_date: DateLike) -> CodeResults[Closes]:
        """The closes of each of ``codes`` on the trading days from ``start_date`` to
        ``end_date``, each as :func:`tessal.closes` gives it."""
        return self._for_each_code(
            "session_closes",
            _unique_codes(codes),
            [_date_text(start_date), _date_text(end_date)],
            CCloseHistories(),
            "get_EquityCloseData_FromChoice",
            lambda item, code: closes_of(item.dates, item.closes, code, start_date, end_date),
        )

    def closes_on(
        self,
        codes: Codes,
        dates: Iterable[datetime.date],
        start_date: DateLike,
        end_date: DateLike,
    ) -> CodeResults[Closes]:
        """One close of each of ``codes`` for each of ``dates`` (the latest trading day's on
        or before it within ``start_date`` to ``end_date``), each as
        :func:`tessal.closes_on` gives it."""
        asked = _unique_codes(codes)
        requested = list(dates)
        return self._for_each_code(
            "session_closes_on",
            asked,
            [_date_text(start_date), _date_text(end_date)],
            CClosesOnDatesList(),
            "get_SpecificEquityCloseData_FromChoice",
            lambda item, code: closes_on_of(item.closes, requested, code, start_date, end_date),
            c_dates_of(requested),
            len(requested),
        )
