"""The adapter's statuses: each one's name and the sentence the ``tessal`` tool says for it,
as the library tells them."""

from __future__ import annotations

import ctypes
from typing import Iterator, Mapping, Tuple

from ._library import load, vendor_file_name


def _values() -> Tuple[int, ...]:
    """The statuses the library documents, in its table's order."""
    count = ctypes.c_size_t()
    values = load().lib.tessal_statuses(ctypes.byref(count))
    return tuple(values[i] for i in range(count.value))


# The statuses the library can be asked of: those of a C int.
_INT_BITS = 8 * ctypes.sizeof(ctypes.c_int)
_INT_RANGE = range(-(2 ** (_INT_BITS - 1)), 2 ** (_INT_BITS - 1))


def name_of(status: int) -> str:
    """The status's constant's name as in tessal/common.h (``kLoginFailed`` for the C
    interface's ``TESSAL_LOGIN_FAILED``), or "unknown"."""
    c_name = load().lib.tessal_status_name(status).decode() if status in _INT_RANGE else ""
    if not c_name:
        return "unknown"
    return "k" + "".join(word.capitalize() for word in c_name[len("TESSAL_") :].split("_"))


def _text_of(status: int) -> str:
    # Outside a C int, no status is documented: 1 stands for it (no status is positive).
    return load().lib.tessal_status_text(status if status in _INT_RANGE else 1).decode()


def sentence_of(status: int) -> str:
    # The library's sentence names no file: the vendor library's is this package's to say.
    sentence = _text_of(status)
    return f"{sentence} {vendor_file_name()}" if status == -1 else sentence


class _Statuses(Mapping[int, Tuple[str, str]]):
    """value: (name as in tessal/common.h, sentence), asked of the library when read."""

    def __getitem__(self, status: int) -> Tuple[str, str]:
        if status not in _values():
            raise KeyError(status)
        return name_of(status), _text_of(status)

    def __iter__(self) -> Iterator[int]:
        return iter(_values())

    def __len__(self) -> int:
        return len(_values())

    def __repr__(self) -> str:
        return repr(dict(self))


#: Every status the library documents: value -> (name as in tessal/common.h, sentence).
STATUSES: Mapping[int, Tuple[str, str]] = _Statuses()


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
