"""Tables of results as pandas frames, numpy structured arrays or plain lists."""

from __future__ import annotations

import datetime
from typing import Any, List, Optional, Sequence, Tuple

try:
    import numpy as _np
except ImportError:  # plain lists without numpy
    _np = None  # type: ignore[assignment]
try:
    import pandas as _pd
except ImportError:
    _pd = None  # type: ignore[assignment]

#: The day that serial 0 counts from.
SERIAL_EPOCH = datetime.date(1899, 12, 30)

# A column: its name and kind: "number", "integer", "date" (a day serial; 0 is no date) or
# "text".
Column = Tuple[str, str]

_output = "auto"


def set_output(kind: str) -> None:
    """How tables come back: "auto" (pandas when importable, else numpy, else lists),
    "pandas", "numpy" or "lists"."""
    global _output
    if kind not in ("auto", "pandas", "numpy", "lists"):
        raise ValueError(f"unknown output kind {kind!r}: auto, pandas, numpy or lists")
    if kind == "pandas" and _pd is None:
        raise ImportError("pandas is not installed")
    if kind == "numpy" and _np is None:
        raise ImportError("numpy is not installed")
    _output = kind


def output_kind() -> str:
    """The kind tables come back as now: "pandas", "numpy" or "lists"."""
    if _output != "auto":
        return _output
    if _pd is not None:
        return "pandas"
    return "numpy" if _np is not None else "lists"


def serial_to_date(serial: float) -> Optional[datetime.date]:
    if serial == 0 or serial != serial:
        return None
    return SERIAL_EPOCH + datetime.timedelta(days=int(serial))


def date_to_serial(day: datetime.date) -> int:
    return (day - SERIAL_EPOCH).days


def table(columns: Sequence[Column], rows: List[List[Any]]) -> Any:
    """Rows of values (numbers as floats, dates as serials, texts as str; a missing value
    as None) made into the current output kind."""
    kind = output_kind()
    if kind == "lists":
        return [
            {name: _plain(value, what) for (name, what), value in zip(columns, row)} for row in rows
        ]
    arrays = {name: _array([row[i] for row in rows], what) for i, (name, what) in enumerate(columns)}
    if kind == "pandas":
        return _pd.DataFrame(arrays, columns=[name for name, _ in columns])
    dtype = [(name, arrays[name].dtype) for name, _ in columns]
    result = _np.empty(len(rows), dtype=dtype)
    for name, _ in columns:
        result[name] = arrays[name]
    return result


def _plain(value: Any, what: str) -> Any:
    if what == "date":
        return None if value is None else serial_to_date(value)
    return value


def _array(values: List[Any], what: str) -> Any:
    if what == "number":
        return _np.array([_np.nan if v is None else v for v in values], dtype=_np.float64)
    if what == "integer":
        return _np.array(values, dtype=_np.int64)
    if what == "date":
        epoch = _np.datetime64(SERIAL_EPOCH.isoformat(), "D")
        days = [
            _np.datetime64("NaT") if v is None or v == 0 else epoch + _np.timedelta64(int(v), "D")
            for v in values
        ]
        return _np.array(days, dtype="datetime64[D]")
    return _np.array(values, dtype=object)


def numbers(values: List[float]) -> Any:
    """A plain sequence of numbers: a numpy array, or a list without numpy."""
    if output_kind() == "lists":
        return list(values)
    return _np.array(values, dtype=_np.float64)
