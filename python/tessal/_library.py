"""Finding, loading and declaring the C interface library."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

#: The interface version this package speaks (``TESSAL_C_INTERFACE_VERSION``).
INTERFACE_VERSION = 3

#: The environment variable that names the C interface library's file.
LIBRARY_VARIABLE = "TESSAL_C_LIBRARY"
#: The environment variable that names a vendor library to load before the first call.
VENDOR_VARIABLE = "TESSAL_VENDOR_LIBRARY"

_64_BIT = ctypes.sizeof(ctypes.c_void_p) == 8


def _file_names() -> List[str]:
    base = "TessalDataAPI64_c" if _64_BIT else "TessalDataAPI_c"
    if sys.platform == "win32":
        return [base + ".dll"]
    if sys.platform == "darwin":
        return ["lib" + base + ".dylib"]
    return ["lib" + base + ".so"]


def vendor_file_name() -> str:
    base = "EmQuantAPI_x64" if _64_BIT else "EmQuantAPI"
    return base + ".dll" if sys.platform == "win32" else "lib" + base + ".so"


class LibraryNotFound(OSError):
    """The C interface library was found nowhere; the message names every place tried."""


class InterfaceMismatch(OSError):
    """The library found speaks another interface version than this package."""


# ---- The C types -------------------------------------------------------------------------


class CDate(ctypes.Structure):
    _fields_ = [
        ("year", ctypes.c_int32),
        ("month", ctypes.c_int32),
        ("day", ctypes.c_int32),
        ("serial", ctypes.c_int32),
    ]


class CNumbers(ctypes.Structure):
    _fields_ = [
        ("values", ctypes.POINTER(ctypes.c_double)),
        ("count", ctypes.c_size_t),
        ("storage", ctypes.c_void_p),
    ]


class CNumberRow(ctypes.Structure):
    _fields_ = [("values", ctypes.POINTER(ctypes.c_double)), ("count", ctypes.c_size_t)]


class CNumberRows(ctypes.Structure):
    _fields_ = [
        ("rows", ctypes.POINTER(CNumberRow)),
        ("count", ctypes.c_size_t),
        ("storage", ctypes.c_void_p),
    ]


class CText(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(ctypes.c_char)), ("size", ctypes.c_size_t)]


class CTextRow(ctypes.Structure):
    _fields_ = [("items", ctypes.POINTER(CText)), ("count", ctypes.c_size_t)]


class CTextRows(ctypes.Structure):
    _fields_ = [
        ("rows", ctypes.POINTER(CTextRow)),
        ("count", ctypes.c_size_t),
        ("storage", ctypes.c_void_p),
    ]


class CDates(ctypes.Structure):
    _fields_ = [
        ("values", ctypes.POINTER(CDate)),
        ("count", ctypes.c_size_t),
        ("storage", ctypes.c_void_p),
    ]


class CString(ctypes.Structure):
    _fields_ = [
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("size", ctypes.c_size_t),
        ("storage", ctypes.c_void_p),
    ]


# ---- The session's C types ----------------------------------------------------------------

#: Receives one console line of a session: (user, bytes, byte count).
LineCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)


class CSessionOptions(ctypes.Structure):
    _fields_ = [
        ("chunk_size", ctypes.c_size_t),
        ("on_line", LineCallback),
        ("user", ctypes.c_void_p),
    ]


class CSessionCounts(ctypes.Structure):
    _fields_ = [
        ("logins", ctypes.c_uint64),
        ("requests", ctypes.c_uint64),
        ("values", ctypes.c_uint64),
    ]


def _list_of(item: type) -> type:
    return type(
        "C" + item.__name__[1:] + "List",
        (ctypes.Structure,),
        {
            "_fields_": [
                ("items", ctypes.POINTER(item)),
                ("count", ctypes.c_size_t),
                ("storage", ctypes.c_void_p),
            ]
        },
    )


class COptionChain(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("underlyingData", CNumbers), ("optionRows", CNumberRows)]


class CBondUpdate(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("priceRows", CNumberRows), ("dividendYield", ctypes.c_double)]


class CCloseHistory(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("dates", CDates), ("closes", CNumbers)]


class CClosesOnDates(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("closes", CNumbers)]


COptionChains = _list_of(COptionChain)
CBondUpdates = _list_of(CBondUpdate)
CCloseHistories = _list_of(CCloseHistory)
CClosesOnDatesList = _list_of(CClosesOnDates)

# ---- The rows' widths --------------------------------------------------------------------
# As tessal_c.h's *_SIZE enumerators, and the types and functions here as it declares them:
# the package's tests read the header and hold these to it.

#: Numbers of an option chain's underlyingData.
UNDERLYING_DATA_SIZE = 5
#: Numbers of a row of optionRows; of the _Path exports' rows.
OPTION_ROW_SIZE = 7
OPTION_ROW_SIZE_PATH = 6
#: Numbers of a row of bondTerms, texts of a record of bondInfo.
BOND_TERMS_SIZE = 17
BOND_INFO_SIZE = 4
#: Where a row of bondTerms holds year 1's coupon rate, and how many years it has slots for.
BOND_COUPON_YEAR_1 = 11
BOND_COUPON_YEARS = 6
#: Numbers of a row of priceRows.
PRICE_ROW_SIZE = 5

# ---- The functions ------------------------------------------------------------------------

_TEXT = [ctypes.c_char_p, ctypes.c_size_t]
_NUMBERS = ctypes.POINTER(CNumbers)
_ROWS = ctypes.POINTER(CNumberRows)
_TEXT_ROWS = ctypes.POINTER(CTextRows)
_DOUBLE = ctypes.POINTER(ctypes.c_double)
_HANDLE = ctypes.c_void_p  # tessal_session*, which the package never reads through
_CODES = [ctypes.POINTER(CText), ctypes.c_size_t]


def _int(*arguments: Any) -> Tuple[Any, List[Any]]:
    return ctypes.c_int, list(arguments)


def _frees(kind: type) -> Tuple[Any, List[Any]]:
    return None, [ctypes.POINTER(kind)]


#: Each function the package calls: its result type and its parameters' types.
FUNCTIONS: Dict[str, Tuple[Any, List[Any]]] = {
    "tessal_interface_version": _int(),
    "tessal_status_name": (ctypes.c_char_p, [ctypes.c_int]),
    "tessal_status_text": (ctypes.c_char_p, [ctypes.c_int]),
    "tessal_statuses": (ctypes.POINTER(ctypes.c_int), [ctypes.POINTER(ctypes.c_size_t)]),
    "tessal_option_underlyings": (ctypes.POINTER(ctypes.c_char_p), []),
    "tessal_option_start_date": _int(ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)),
    "tessal_bond_coupon_years_read": (
        ctypes.c_size_t,
        [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t],
    ),
    "tessal_set_line_callback": _int(LineCallback, ctypes.c_void_p),
    "tessal_free_numbers": _frees(CNumbers),
    "tessal_free_number_rows": _frees(CNumberRows),
    "tessal_free_text_rows": _frees(CTextRows),
    "tessal_free_dates": _frees(CDates),
    "tessal_free_string": _frees(CString),
    "tessal_get_OptionData_FromChoice": _int(*_TEXT * 6, _NUMBERS, _ROWS),
    "tessal_get_OptionData_FromChoice_Path": _int(*_TEXT * 7, _NUMBERS, _ROWS),
    "tessal_get_ConvertibleBondData_FromChoice": _int(*_TEXT * 4, _DOUBLE, _ROWS, _TEXT_ROWS),
    "tessal_get_ConvertibleBondData_FromChoice_Path": _int(
        *_TEXT * 5, _DOUBLE, _ROWS, _TEXT_ROWS
    ),
    "tessal_update_EachConvertibleBond_FromChoice": _int(*_TEXT * 4, _ROWS, _DOUBLE),
    "tessal_update_EachConvertibleBond_FromChoice_Path": _int(*_TEXT * 5, _ROWS, _DOUBLE),
    "tessal_get_EquityCloseData_FromChoice": _int(*_TEXT * 5, ctypes.POINTER(CDates), _NUMBERS),
    "tessal_get_SpecificEquityCloseData_FromChoice": _int(
        *_TEXT * 5, ctypes.POINTER(CDate), ctypes.c_size_t, _NUMBERS
    ),
    "tessal_test_cwd": (ctypes.POINTER(CString), [ctypes.POINTER(CString)]),
    "tessal_session_open": _int(
        *_TEXT * 3, ctypes.POINTER(CSessionOptions), ctypes.POINTER(_HANDLE)
    ),
    "tessal_session_close": _int(_HANDLE),
    "tessal_session_get_counts": _int(_HANDLE, ctypes.POINTER(CSessionCounts)),
    "tessal_session_option_chains": _int(
        _HANDLE, *_TEXT * 2, *_CODES, ctypes.POINTER(COptionChains)
    ),
    "tessal_session_bond_universe": _int(
        _HANDLE, *_TEXT, ctypes.POINTER(ctypes.c_int), _DOUBLE, _ROWS, _TEXT_ROWS
    ),
    "tessal_session_bond_updates": _int(_HANDLE, *_TEXT, *_CODES, ctypes.POINTER(CBondUpdates)),
    "tessal_session_closes": _int(_HANDLE, *_TEXT * 2, *_CODES, ctypes.POINTER(CCloseHistories)),
    "tessal_session_closes_on": _int(
        _HANDLE,
        *_TEXT * 2,
        *_CODES,
        ctypes.POINTER(CDate),
        ctypes.c_size_t,
        ctypes.POINTER(CClosesOnDatesList),
    ),
    "tessal_free_option_chains": _frees(COptionChains),
    "tessal_free_bond_updates": _frees(CBondUpdates),
    "tessal_free_close_histories": _frees(CCloseHistories),
    "tessal_free_closes_on_dates_list": _frees(CClosesOnDatesList),
}


def _declare(lib: ctypes.CDLL) -> None:
    for name, (result, parameters) in FUNCTIONS.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = parameters


# ---- Finding and loading -----------------------------------------------------------------


def candidates() -> List[str]:
    """The paths and names tried for the C interface library, in order."""
    tried: List[str] = []
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [named]
    here = Path(__file__).resolve().parent
    # Beside the package (a copy shipped inside it), then the lib/ and bin/ folders of the
    # installation the package sits in (a kit: <kit>/lib/python3/dist-packages/tessal).
    folders = [here] + [p / sub for p in here.parents for sub in ("lib", "bin")]
    for folder in folders:
        for name in _file_names():
            tried.append(str(folder / name))
    # Last, the system's own search (the library path, the linker cache).
    tried.extend(_file_names())
    return tried


class Library:
    """The loaded C interface library with its functions declared."""

    def __init__(self, lib: ctypes.CDLL, path: str, vendor: Optional[str]):
        self.lib = lib
        self.path = path
        self.vendor = vendor
        # The library serialises its calls too; this lock keeps what the line callback
        # caught during one call for that call's caller, and orders this process's callers.
        self.lock = threading.RLock()
        # The line callback the library's plain calls have now (None: never set).
        self.plain_lines: Any = None


_loaded: Optional[Library] = None
_load_lock = threading.Lock()


def _fresh_locks_in_child() -> None:
    # A forked child has only the forking thread: a lock another thread held at the fork
    # would never be released, and the child's first call would wait for ever.
    global _load_lock
    _load_lock = threading.Lock()
    if _loaded is not None:
        _loaded.lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_fresh_locks_in_child)


def _open(path: str) -> ctypes.CDLL:
    return ctypes.CDLL(path)


def load(library: Optional[str] = None, vendor: Optional[str] = None) -> Library:
    """Loads the C interface library (once per process) and checks its interface version.

    ``library`` is the library's file; by default ``$TESSAL_C_LIBRARY``, else the library
    beside this package or in the installation it sits in, else the system's library search.
    ``vendor`` is a vendor library to load before the first call (default
    ``$TESSAL_VENDOR_LIBRARY``): the adapter then finds it by its name instead of searching
    the library path, which a running Python process cannot change.
    """
    global _loaded
    with _load_lock:
        if _loaded is not None:
            return _loaded
        vendor = vendor or os.environ.get(VENDOR_VARIABLE) or None
        if vendor:
            try:
                _open(vendor)
            except OSError as error:
                raise LibraryNotFound(f"cannot load the vendor library {vendor}: {error}") from None
        tried = [library] if library else candidates()
        failures = []
        for candidate in tried:
            is_path = os.sep in candidate or (os.altsep or os.sep) in candidate
            if is_path and not os.path.exists(candidate):
                failures.append(f"  {candidate}: no such file")
                continue
            try:
                lib = _open(candidate)
            except OSError as error:
                failures.append(f"  {candidate}: {error}")
                continue
            version = _version_of(lib)
            if version != INTERFACE_VERSION:
                raise InterfaceMismatch(
                    f"{candidate} speaks C interface version {version}; this package "
                    f"speaks version {INTERFACE_VERSION}: install the package and the "
                    "library from one kit"
                )
            _declare(lib)
            _loaded = Library(lib, _path_of(lib, candidate), vendor)
            return _loaded
        raise LibraryNotFound(
            "cannot find the TessalDataAPI C interface library; looked in:\n"
            + "\n".join(failures)
            + f"\nset {LIBRARY_VARIABLE} to the library's file"
        )


def _version_of(lib: ctypes.CDLL) -> Optional[int]:
    try:
        function = lib.tessal_interface_version
    except AttributeError:
        return None
    function.restype = ctypes.c_int
    function.argtypes = []
    return int(function())


def _path_of(lib: ctypes.CDLL, fallback: str) -> str:
    """Where the system loaded the library from, when it can say."""
    if sys.platform != "win32":
        try:
            info = _DlInfo()
            libdl = ctypes.CDLL(None)
            libdl.dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
            address = ctypes.cast(lib.tessal_interface_version, ctypes.c_void_p)
            if libdl.dladdr(address, ctypes.byref(info)) and info.dli_fname:
                return os.path.realpath(info.dli_fname.decode(errors="replace"))
        except (AttributeError, OSError):
            pass
    return fallback


class _DlInfo(ctypes.Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", ctypes.c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", ctypes.c_void_p),
    ]
