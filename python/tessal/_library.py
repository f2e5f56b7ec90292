"""Finding, loading and declaring the C interface library, and capturing its console."""

from __future__ import annotations

import ctypes
import ctypes.util
import logging
import os
import sys
import tempfile
import threading
from pathlib import Path
from typing import Callable, List, Optional, TypeVar

#: The interface version this package speaks (``TESSAL_C_INTERFACE_VERSION``).
INTERFACE_VERSION = 3

#: The environment variable that names the C interface library's file.
LIBRARY_VARIABLE = "TESSAL_C_LIBRARY"
#: The environment variable that names a vendor library to load before the first call.
VENDOR_VARIABLE = "TESSAL_VENDOR_LIBRARY"

logger = logging.getLogger("tessal")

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

_TEXT = [ctypes.c_char_p, ctypes.c_size_t]
_NUMBERS = ctypes.POINTER(CNumbers)
_ROWS = ctypes.POINTER(CNumberRows)
_TEXT_ROWS = ctypes.POINTER(CTextRows)
_DOUBLE = ctypes.POINTER(ctypes.c_double)

# Each function's parameters after its texts, by the number of texts it takes first.
_SIGNATURES = {
    "tessal_get_OptionData_FromChoice": (6, [_NUMBERS, _ROWS]),
    "tessal_get_OptionData_FromChoice_Path": (7, [_NUMBERS, _ROWS]),
    "tessal_get_ConvertibleBondData_FromChoice": (4, [_DOUBLE, _ROWS, _TEXT_ROWS]),
    "tessal_get_ConvertibleBondData_FromChoice_Path": (5, [_DOUBLE, _ROWS, _TEXT_ROWS]),
    "tessal_update_EachConvertibleBond_FromChoice": (4, [_ROWS, _DOUBLE]),
    "tessal_update_EachConvertibleBond_FromChoice_Path": (5, [_ROWS, _DOUBLE]),
    "tessal_get_EquityCloseData_FromChoice": (5, [ctypes.POINTER(CDates), _NUMBERS]),
    "tessal_get_SpecificEquityCloseData_FromChoice": (
        5,
        [ctypes.POINTER(CDate), ctypes.c_size_t, _NUMBERS],
    ),
}


def _declare(lib: ctypes.CDLL) -> None:
    lib.tessal_interface_version.restype = ctypes.c_int
    lib.tessal_interface_version.argtypes = []
    for name, (texts, rest) in _SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = ctypes.c_int
        function.argtypes = _TEXT * texts + rest
    for name, kind in (
        ("tessal_free_numbers", CNumbers),
        ("tessal_free_number_rows", CNumberRows),
        ("tessal_free_text_rows", CTextRows),
        ("tessal_free_dates", CDates),
        ("tessal_free_string", CString),
    ):
        function = getattr(lib, name)
        function.restype = None
        function.argtypes = [ctypes.POINTER(kind)]
    lib.tessal_test_cwd.restype = ctypes.POINTER(CString)
    lib.tessal_test_cwd.argtypes = [ctypes.POINTER(CString)]
    _declare_session(lib)


def _declare_session(lib: ctypes.CDLL) -> None:
    handle = ctypes.c_void_p
    texts = ctypes.POINTER(CText)
    for name, arguments in (
        (
            "tessal_session_open",
            _TEXT * 3 + [ctypes.POINTER(CSessionOptions), ctypes.POINTER(handle)],
        ),
        ("tessal_session_close", [handle]),
        ("tessal_session_get_counts", [handle, ctypes.POINTER(CSessionCounts)]),
        (
            "tessal_session_option_chains",
            [handle] + _TEXT * 2 + [texts, ctypes.c_size_t, ctypes.POINTER(COptionChains)],
        ),
        (
            "tessal_session_bond_universe",
            [handle] + _TEXT + [ctypes.POINTER(ctypes.c_int), _DOUBLE, _ROWS, _TEXT_ROWS],
        ),
        (
            "tessal_session_bond_updates",
            [handle] + _TEXT + [texts, ctypes.c_size_t, ctypes.POINTER(CBondUpdates)],
        ),
        (
            "tessal_session_closes",
            [handle] + _TEXT * 2 + [texts, ctypes.c_size_t, ctypes.POINTER(CCloseHistories)],
        ),
        (
            "tessal_session_closes_on",
            [handle]
            + _TEXT * 2
            + [texts, ctypes.c_size_t, ctypes.POINTER(CDate), ctypes.c_size_t]
            + [ctypes.POINTER(CClosesOnDatesList)],
        ),
    ):
        function = getattr(lib, name)
        function.restype = ctypes.c_int
        function.argtypes = arguments
    for name, kind in (
        ("tessal_free_option_chains", COptionChains),
        ("tessal_free_bond_updates", CBondUpdates),
        ("tessal_free_close_histories", CCloseHistories),
        ("tessal_free_closes_on_dates_list", CClosesOnDatesList),
    ):
        function = getattr(lib, name)
        function.restype = None
        function.argtypes = [ctypes.POINTER(kind)]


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
        # The library serialises its calls too; this lock keeps the console capture of one
        # call from taking another thread's lines, and orders this process's callers.
        self.lock = threading.RLock()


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


# ---- The console -------------------------------------------------------------------------

_capture = True
T = TypeVar("T")


def capture_console(enabled: bool) -> None:
    """Whether the plain exports' console lines go to the ``tessal`` logger (the default)
    or straight to the process's standard output."""
    global _capture
    _capture = enabled


def _flush_c_streams() -> None:
    if sys.platform == "win32":
        return
    ctypes.CDLL(None).fflush(None)


def run_captured(library: Library, call: Callable[[], T]) -> T:
    """Runs ``call`` with the process's standard output taken into a temporary file, whose
    lines then go to the ``tessal`` logger at INFO. Without capture, runs it plainly."""
    with library.lock:
        if not _capture:
            return call()
        sys.stdout.flush()
        _flush_c_streams()
        saved = os.dup(1)
        with tempfile.TemporaryFile() as sink:
            os.dup2(sink.fileno(), 1)
            try:
                result = call()
            finally:
                _flush_c_streams()
                os.dup2(saved, 1)
                os.close(saved)
            sink.seek(0)
            _log_lines(sink.read())
        return result


def decode_console(output: bytes) -> str:
    """The adapter's console bytes as text. Its messages are ASCII; the vendor's texts among
    them (a login reply) are GBK. A byte that is neither is shown escaped."""
    return output.decode("gbk", errors="backslashreplace")


def _log_lines(output: bytes) -> None:
    for line in decode_console(output).splitlines():
        if line:
            logger.info("%s", line)
