"""What a call takes when it is not given: the account and password from the environment,
an option chain's start date from the library's calendar rule (the tool's)."""

import datetime
import logging
import re
import subprocess

import pytest

import tessal
from conftest import TRADE_DATE, run_python

SECRET = "pa55-w0rd-not-shown"


@pytest.fixture
def login_variables(monkeypatch):
    monkeypatch.setenv("TESSAL_ACCOUNT", "desk-7")
    monkeypatch.setenv("TESSAL_PASSWORD", SECRET)


WINDOW = {"start_date": "2024-03-01", "end_date": TRADE_DATE}
CALLS = [
    (tessal.option_chain, {"underlying": "510050.SH", "trade_date": TRADE_DATE}),
    (tessal.bond_universe, {"valuation_date": TRADE_DATE}),
    (tessal.bond_history, {"stock_code": "600000.SH", "valuation_date": TRADE_DATE}),
    (tessal.closes, {"code": "600000.SH", **WINDOW}),
    (tessal.closes_on, {"code": "600000.SH", "dates": [datetime.date(2024, 3, 4)], **WINDOW}),
]


def test_the_login_comes_from_the_environment_when_not_given(login_variables, caplog):
    caplog.set_level(logging.DEBUG, logger="tessal")
    for call, arguments in CALLS:
        given = call(account="desk-7", password=SECRET, **arguments)
        assert repr(call(**arguments)) == repr(given), call.__name__
    with tessal.Session() as session:
        chains = session.option_chains(["510050.SH", "BAD"], TRADE_DATE)
        shown = [repr(session), repr(chains), str(chains.failures["BAD"]), repr(vars(session))]
    by_position = tessal.option_chain("desk-7", SECRET, "510050.SH", TRADE_DATE, "2024-02-08")
    assert repr(chains["510050.SH"]) == repr(by_position)
    shown += [record.getMessage() for record in caplog.records]
    assert caplog.records and not [text for text in shown if SECRET in text]


@pytest.mark.parametrize("missing", ["TESSAL_ACCOUNT", "TESSAL_PASSWORD"])
def test_a_login_neither_given_nor_set_is_refused_before_the_library_is_loaded(missing):
    # A library that cannot be loaded: the refusal must come first.
    result = run_python(
        f"""
        import tessal
        for call in (
            lambda: tessal.option_chain(underlying="510050.SH", trade_date="{TRADE_DATE}"),
            lambda: tessal.bond_universe(valuation_date="{TRADE_DATE}"),
            lambda: tessal.closes(code="600000.SH", start_date="2024-03-01", end_date="2024-03-15"),
            lambda: tessal.Session(),
        ):
            try:
                call()
            except ValueError as error:
                print(error)
        """,
        {
            "TESSAL_C_LIBRARY": "/nonexistent/lib.so",
            "TESSAL_ACCOUNT": "desk-7",
            "TESSAL_PASSWORD": SECRET,
            missing: None,
        },
    )
    what = "account" if missing == "TESSAL_ACCOUNT" else "password"
    assert result.stdout.splitlines() == [
        f"{call}: no {what} given, and ${missing} is not set"
        for call in ("option_chain", "bond_universe", "closes", "Session")
    ]
    assert SECRET not in result.stdout + result.stderr


def test_a_call_left_without_what_it_asks_for_is_refused(login_variables):
    missing = r"option_chain\(\) missing required argument: 'trade_date'"
    with pytest.raises(TypeError, match=missing):
        tessal.option_chain(underlying="510050.SH")
    with pytest.raises(TypeError, match=r"closes_on\(\) missing required argument: 'dates'"):
        tessal.closes_on(code="600000.SH", start_date="2024-03-01", end_date=TRADE_DATE)


def tool_start_date(tool, market, trade_date):
    shown = subprocess.run(
        [tool, "--vendor", market, "options", "510050.SH", "--date", trade_date],
        capture_output=True,
        check=True,
        text=True,
    ).stdout
    return re.search(r"^start date +(\S+)$", shown, re.M).group(1)


# Trade dates whose month before needs each part of the rule: a holiday week (the spring
# festival of 2024), a month without the day (31 March: February's last, in a leap year and
# not), a Sunday, a year's turn.
@pytest.mark.parametrize(
    "trade_date, start_date",
    [
        ("2024-03-15", "2024-02-08"),
        ("20240331", "2024-02-29"),
        ("2023-03-31", "2023-02-28"),
        ("2024-10-08", "2024-09-06"),
        ("2024-01-15", "2023-12-15"),
    ],
)
def test_the_start_date_is_the_tools(tool, market, trade_date, start_date):
    assert tessal.option_start_date(trade_date).isoformat() == start_date
    assert tool_start_date(tool, market, trade_date) == start_date
    chain = tessal.option_chain("", "", "510050.SH", trade_date)
    assert chain.start_date == start_date
    assert repr(chain) == repr(tessal.option_chain("", "", "510050.SH", trade_date, start_date))


def test_a_trade_date_the_rule_cannot_read_is_refused():
    for text in ("2024-3-15", "2024-03- 5", "2024-0315", "15/03/2024", "2024-02-30", ""):
        with pytest.raises(ValueError, match="is no date"):
            tessal.option_start_date(text)
