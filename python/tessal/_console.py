"""The library's console lines, to the ``tessal`` logger: one callback for the plain calls
and the sessions, and the one way every call of the library is run."""

from __future__ import annotations

import ctypes
import logging
import re
import sys
from typing import Any, Callable, List, Optional

from ._library import Library, LineCallback

logger = logging.getLogger("tessal")

_capture = True


def capture_console(enabled: bool) -> None:
    """Whether the plain calls' console lines go to the ``tessal`` logger (the default) or
    straight to the process's standard output, from the next call on. A session's lines
    always go to the logger. (The package sets the library's line callback, which is one per
    process, before a plain call.)"""
    global _capture
    _capture = bool(enabled)


def decode_console(output: bytes) -> str:
    """A console line as the library's callback hands it over: UTF-8 (the library converts
    the vendor's GBK texts; a byte it could not convert is U+FFFD already)."""
    return output.decode("utf-8", errors="replace")


# A bond update's history, as it writes it: for each row read, "<date text>, <day
# serial>.000000,   " with no line feed, so a code's rows come as one line. Hundreds of these
# come in one update of many bonds; they carry no news, so they are logged at DEBUG. A line
# with anything else in it (a failure text written after the rows) is not of this shape and
# stays at INFO.
_HISTORY_ROWS = re.compile(r"(?:[^,]*, -?[0-9]+\.000000,   )+")


def log_level(line: str) -> int:
    """The level a console line is logged at: DEBUG for a bond update's history rows, INFO
    for every other line."""
    return logging.DEBUG if _HISTORY_ROWS.fullmatch(line) else logging.INFO


# What the line callback caught that must reach the caller: a KeyboardInterrupt (Ctrl-C
# lands in the callback when it is the first Python code to run after the signal), a
# SystemExit, any BaseException that is not an Exception. The callback cannot raise
# through C, so it is kept here and raised once the library's call returned.
_pending: List[BaseException] = []


def _log_line(user: Any, data: Any, size: int) -> None:
    # Entered from the library, on a calling thread or the vendor's: nothing may escape.
    try:
        line = decode_console(ctypes.string_at(data, size))
        if line:
            logger.log(log_level(line), "%s", line)
    except Exception:  # noqa: BLE001 - a failing log handler must not unwind into C
        pass
    except BaseException as stop:  # noqa: BLE001 - raised in the caller, see serve
        _pending.append(stop)


# One callback for the plain calls and every session, alive as long as the module: the
# library may call it until a session's close returns, and on a vendor thread at any moment
# in between.
ON_LINE = LineCallback(_log_line)
_TO_STANDARD_OUTPUT = LineCallback()


def _take_pending() -> Optional[BaseException]:
    """The first exception the callback kept, forgetting every one (one Ctrl-C pressed
    twice is still one interrupt)."""
    first = None
    while True:
        try:
            stop = _pending.pop(0)
        except IndexError:
            return first
        first = first if first is not None else stop


def _route_plain_lines(library: Library) -> None:
    """Points the library's plain-call lines where capture_console says, when they go
    elsewhere now. Called under the library's lock, between calls."""
    wanted = ON_LINE if _capture else _TO_STANDARD_OUTPUT
    if library.plain_lines is wanted:
        return
    status = library.lib.tessal_set_line_callback(wanted, None)
    if status != 0:
        from ._status import Error  # _status asks the library for its texts

        raise Error(status, "set_line_callback")
    library.plain_lines = wanted


def serve(library: Library, call: Callable[[Any], int], plain: bool = False) -> int:
    """Runs one call of the library (``plain``: a plain call, not a session's) and returns
    its status; then raises what the line callback kept meanwhile, or earlier on the
    vendor's thread.

    A signal's KeyboardInterrupt is raised on entering the callback, before its ``try``:
    ctypes then hands it to ``sys.unraisablehook``, which keeps it too while the call runs.
    """
    with library.lock:
        if plain:
            _route_plain_lines(library)
        previous = sys.unraisablehook

        def keep(unraisable: Any) -> None:
            stop = unraisable.exc_value
            if unraisable.object is _log_line and not isinstance(stop, (Exception, type(None))):
                _pending.append(stop)
            else:
                previous(unraisable)

        sys.unraisablehook = keep
        try:
            status = call(library.lib)
        finally:
            if sys.unraisablehook is keep:
                sys.unraisablehook = previous
        stop = _take_pending()
    if stop is not None:
        raise stop
    return int(status)
