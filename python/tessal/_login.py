"""The vendor account and password: as given, else from the environment."""

from __future__ import annotations

import os
from typing import Any, Optional, Tuple, Union

Text = Union[str, bytes]

ACCOUNT_VARIABLE = "TESSAL_ACCOUNT"
PASSWORD_VARIABLE = "TESSAL_PASSWORD"


def _text(value: Text) -> bytes:
    return value if isinstance(value, bytes) else str(value).encode("utf-8")


def _given_or_set(value: Optional[Text], variable: str, what: str, call: str) -> bytes:
    if value is not None:
        return _text(value)
    # os.environb keeps bytes that are not UTF-8 as they are, where the system has it.
    environment: Any = getattr(os, "environb", None)
    found = environment.get(variable.encode()) if environment is not None else None
    if found is None:
        text = os.environ.get(variable)
        found = None if text is None else text.encode("utf-8")
    if found is None:
        # Names the variable, never a value: the message may reach a log.
        raise ValueError(f"{call}: no {what} given, and ${variable} is not set")
    return found


def login(account: Optional[Text], password: Optional[Text], call: str) -> Tuple[bytes, bytes]:
    """The account's and the password's bytes: each as given, else from $TESSAL_ACCOUNT
    and $TESSAL_PASSWORD; one neither given nor set raises ValueError, before anything is
    loaded or asked."""
    return (
        _given_or_set(account, ACCOUNT_VARIABLE, "account", call),
        _given_or_set(password, PASSWORD_VARIABLE, "password", call),
    )


def required(value: Any, name: str, call: str) -> Any:
    """An argument that has a default only so that the account and password before it may
    be left out: refused as Python refuses a missing argument. (A code left out is refused
    by the code's own check, as None given is.)"""
    if value is None:
        raise TypeError(f"{call}() missing required argument: '{name}'")
    return value
