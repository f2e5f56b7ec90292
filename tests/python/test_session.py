"""Sessions on the simulated market: each code's result equals the export's for that code
alone, one code's failure stays its own, lines reach the logger, threads, fork, and the
faults file driving per-code failures and errors."""

import dataclasses
import datetime
import logging
import math
import signal
import textwrap
import threading

import pandas.testing
import pytest

import tessal
from conftest import TRADE_DATE, run_python

START_DATE = "2024-02-08"
UNDERLYINGS = [
    "510050.SH", "510300.SH", "510500.SH", "588000.SH", "588080.SH", "159901.SZ",
    "159915.SZ", "159919.SZ", "159922.SZ", "000016.SH", "000300.SH", "000852.SH",
]  # fmt: skip
CODES = ["600000.SH", "000001.SZ", "601398.SH", "300750.SZ"]
BAD = "BAD"  # no code of the market: the vendor has nothing of it


def assert_same(ours, theirs):
    """Two results of one family, field by field; tables value for value, exactly."""
    assert type(ours) is type(theirs)
    for field in dataclasses.fields(ours):
        a, b = getattr(ours, field.name), getattr(theirs, field.name)
        if isinstance(a, pandas.DataFrame):
            pandas.testing.assert_frame_equal(a, b, check_exact=True)
        elif isinstance(a, float) and math.isnan(a):
            assert math.isnan(b), field.name
        else:
            assert a == b, field.name


def export_error(call, *arguments):
    with pytest.raises(tessal.Error) as raised:
        call("", "", *arguments)
    return raised.value


@pytest.fixture
def session():
    with tessal.Session("", "") as opened:
        yield opened


def test_option_chains_equal_the_exports_code_by_code(session):
    chains = session.option_chains(UNDERLYINGS + [BAD], TRADE_DATE, START_DATE)
    assert list(chains) == UNDERLYINGS and chains.codes == UNDERLYINGS + [BAD]
    for underlying in UNDERLYINGS:
        assert_same(chains[underlying], tessal.option_chain("", "", underlying, TRADE_DATE, START_DATE))
        assert len(chains[underlying].options) > 0
    error = export_error(tessal.option_chain, BAD, TRADE_DATE, START_DATE)
    failure = chains.failures[BAD]
    assert (failure.status, failure.name, failure.sentence) == (error.status, error.name, error.sentence)
    assert BAD not in chains and list(chains.failures) == [BAD]

    statuses = chains.statuses
    assert list(statuses.columns) == ["code", "status", "name", "sentence"]
    assert list(statuses["code"]) == UNDERLYINGS + [BAD]
    assert list(statuses["status"]) == [0] * 12 + [error.status]
    assert statuses["name"].iloc[0] == "kOk" and statuses["sentence"].iloc[-1] == error.sentence


def test_the_universe_and_the_bond_updates_equal_the_exports(session):
    # The morning's bonds first, on the session's one login, many codes per request.
    universe = session.bond_universe(TRADE_DATE)
    stocks = list(dict.fromkeys(universe.bonds["stock"]))
    updates = session.bond_updates(stocks, TRADE_DATE)
    counts = session.counts
    assert counts.logins == 1 and 0 < counts.requests < len(stocks) / 10 and counts.values > 0
    assert list(updates) == stocks and not updates.failures
    sample = session.bond_updates(stocks[::25] + [BAD], TRADE_DATE)
    assert list(sample) == stocks[::25] and list(sample.failures) == [BAD]

    assert_same(universe, tessal.bond_universe("", "", TRADE_DATE))
    assert len(universe.bonds) == 307
    for stock in stocks[::25]:
        export = tessal.bond_history("", "", stock, TRADE_DATE)
        assert_same(updates[stock], export)
        assert_same(sample[stock], export)
    assert sample.failures[BAD].status == export_error(tessal.bond_history, BAD, TRADE_DATE).status


def test_closes_equal_the_exports(session):
    codes = CODES + [BAD]
    window = session.closes(codes, "2024-03-01", "2024-03-15")
    days = [datetime.date(2024, 3, 1), datetime.date(2024, 3, 10), datetime.date(2024, 3, 15)]
    on = session.closes_on(codes, days, "2024-02-20", "2024-03-25")
    for code in CODES:
        assert_same(window[code], tessal.closes("", "", code, "2024-03-01", "2024-03-15"))
        assert_same(on[code], tessal.closes_on("", "", code, days, "2024-02-20", "2024-03-25"))
    assert window.failures[BAD].status == export_error(
        tessal.closes, BAD, "2024-03-01", "2024-03-15"
    ).status
    assert on.failures[BAD].status == export_error(
        tessal.closes_on, BAD, days, "2024-02-20", "2024-03-25"
    ).status


def test_a_session_with_a_server_list_folder_gives_the_path_exports_results(tmp_path):
    with tessal.Session("", "", server_list_dir=str(tmp_path)) as session:
        chains = session.option_chains(["510300.SH", BAD], TRADE_DATE, START_DATE)
        updates = session.bond_updates(CODES[:2], TRADE_DATE)
    chain = tessal.option_chain("", "", "510300.SH", TRADE_DATE, START_DATE, server_list_dir=str(tmp_path))
    assert_same(chains["510300.SH"], chain)
    assert list(chain.options.columns)[-1] == "contract_size"  # no trading days from _Path
    assert chains.failures[BAD].call == "get_OptionData_FromChoice_Path BAD"
    for code in CODES[:2]:
        assert_same(
            updates[code],
            tessal.bond_history("", "", code, TRADE_DATE, server_list_dir=str(tmp_path)),
        )


def test_a_code_asked_twice_is_asked_once(session):
    window = session.closes(["600000.SH", "000001.SZ", "600000.SH"], "2024-03-01", "2024-03-15")
    assert window.codes == ["600000.SH", "000001.SZ"] and len(window.statuses) == 2
    single = session.closes("600000.SH", "2024-03-01", "2024-03-15")
    assert single.codes == ["600000.SH"]


def test_the_sessions_lines_go_to_the_logger(caplog, capfd):
    with caplog.at_level(logging.INFO, logger="tessal"):
        with tessal.Session("", "") as session:
            session.closes(["600000.SH"], "2024-03-01", "2024-03-05")
    messages = [r.getMessage() for r in caplog.records if r.name == "tessal"]
    assert "try not login with default userinfo file..." in messages
    assert capfd.readouterr().out == ""


def test_lines_are_utf8_and_a_bond_updates_history_rows_are_at_debug(caplog):
    with caplog.at_level(logging.DEBUG, logger="tessal"):
        with tessal.Session("", "") as session:
            session.bond_updates(["600000.SH"], TRADE_DATE)
            session.closes(["600000"], "2024-03-01", "2024-03-05")
    levels = {r.getMessage(): r.levelno for r in caplog.records if r.name == "tessal"}
    # The login's GBK line, decoded as the library converted it.
    assert levels["\u767b\u5f55\u6210\u529f"] == logging.INFO
    rows = [m for m in levels if m.endswith(".000000,   ")]
    assert len(rows) == 1 and rows[0].startswith("20") and levels[rows[0]] == logging.DEBUG
    assert levels["fail in getting close price"] == logging.INFO
    assert all(level == logging.INFO for m, level in levels.items() if m not in rows)


@pytest.mark.parametrize(
    "line, level",
    [
        ("2024-03-14, 45365.000000,   2024/03/18, 45369.000000,   ", logging.DEBUG),
        ("2024-03-15 00:00:00, -693625.000000,   ", logging.DEBUG),
        # A failure written after the rows, on their line, stays in view.
        ("2024-03-14, 45365.000000,   fail in getting past cash dividends", logging.INFO),
        ("fail in getting past stock price and volatility", logging.INFO),
        ("2024-03-14, 45365.5,   ", logging.INFO),
        ("", logging.INFO),
    ],
)
def test_the_level_of_a_line(line, level):
    assert tessal._console.log_level(line) == level


def test_a_line_that_is_not_utf8_is_logged_with_replacement_characters(caplog):
    with caplog.at_level(logging.INFO, logger="tessal"):
        tessal._console.ON_LINE(None, b"bad \xff byte", len(b"bad \xff byte"))
    assert [r.getMessage() for r in caplog.records] == ["bad \ufffd byte"]


def test_calls_that_cannot_run_raise(session):
    with pytest.raises(tessal.Error) as raised:
        tessal.Session("", "")
    assert (raised.value.status, raised.value.name) == (-890, "kSessionAlreadyOpen")

    session.close()
    session.close()  # closing again does nothing
    with pytest.raises(tessal.Error) as raised:
        session.closes(["600000.SH"], "2024-03-01", "2024-03-05")
    assert raised.value.status == -891
    with pytest.raises(tessal.Error) as raised:
        session.counts
    assert raised.value.status == -891

    with pytest.raises(ValueError):
        tessal.Session("", "", chunk_size=0)


def test_a_small_chunk_size_asks_more_requests_for_the_same_results():
    with tessal.Session("", "") as session:
        wide = session.closes(CODES, "2024-03-01", "2024-03-15")
        wide_requests = session.counts.requests
    with tessal.Session("", "", chunk_size=1) as session:
        narrow = session.closes(CODES, "2024-03-01", "2024-03-15")
        narrow_requests = session.counts.requests
    for code in CODES:
        assert_same(narrow[code], wide[code])
    assert wide_requests < narrow_requests


def test_calls_from_several_threads_give_each_its_own_answer(session):
    expected = {code: session.closes([code], "2024-03-01", "2024-03-15")[code] for code in CODES}
    failures = []

    def worker(code):
        try:
            for _ in range(5):
                got = session.closes([code, BAD], "2024-03-01", "2024-03-15")
                assert_same(got[code], expected[code])
                assert list(got.failures) == [BAD]
                # An export between the session's calls, on its own login.
                assert_same(tessal.closes("", "", code, "2024-03-01", "2024-03-15"), expected[code])
        except Exception as error:  # reported below, with the thread's code
            failures.append(f"{code}: {error!r}")

    threads = [threading.Thread(target=worker, args=(code,)) for code in CODES]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_a_forked_child_is_refused_the_parents_session_and_may_open_its_own():
    result = run_python(
        """
        import os
        import tessal
        with tessal.Session("", "") as session:
            child = os.fork()
            if child == 0:
                statuses = []
                for call in (lambda: session.closes(["600000.SH"], "2024-03-01", "2024-03-05"),
                             lambda: session.counts, session.close):
                    try:
                        call()
                    except tessal.Error as error:
                        statuses.append(error.status)
                with tessal.Session("", "") as own:
                    closes = own.closes(["600000.SH"], "2024-03-01", "2024-03-05")
                print("child", *statuses, len(closes["600000.SH"].closes), flush=True)
                os._exit(0)
            os.waitpid(child, 0)
            closes = session.closes(["600000.SH"], "2024-03-01", "2024-03-05")
            print("parent", len(closes["600000.SH"].closes))
        """
    )
    assert result.stdout.splitlines() == ["child -892 -892 -892 3", "parent 3"]


def test_a_faulty_code_fails_alone_with_the_exports_status(tmp_path):
    faults = tmp_path / "faults.jsonl"
    faults.write_text('{"call": "csd", "args": "000001.SZ", "status": 10002008}\n')
    result = run_python(
        f"""
        import tessal
        codes = {CODES!r}
        try:
            tessal.bond_history("", "", "000001.SZ", "2024-03-15")
        except tessal.Error as error:
            print("export", error.status)
        with tessal.Session("", "") as session:
            updates = session.bond_updates(codes, "2024-03-15")
            print("session", *[updates.failures[c].status if c in updates.failures
                              else len(updates[c].days) for c in codes])
        """,
        {"TESSAL_SIM_FAULTS": str(faults)},
    )
    assert result.stdout.splitlines() == ["export -2005", "session 30 -2005 30 30"]


def test_a_lost_login_that_cannot_be_found_again_raises(tmp_path):
    # The connection drops at the first query; every login after the session's first fails.
    faults = tmp_path / "faults.jsonl"
    faults.write_text(
        '{"call": "csd", "nth": 1, "event": 10001011}\n'
        + "".join(f'{{"call": "start", "nth": {n}, "status": 10000101}}\n' for n in range(2, 6))
    )
    result = run_python(
        """
        import logging, sys
        import tessal
        logging.basicConfig(stream=sys.stderr, level=logging.INFO, format="%(name)s: %(message)s")
        with tessal.Session("", "") as session:
            session.closes(["600000.SH"], "2024-03-01", "2024-03-05")
            try:
                session.closes(["600000.SH"], "2024-03-01", "2024-03-05")
            except tessal.Error as error:
                print(error.status, error.name, error.call)
        """,
        {"TESSAL_SIM_FAULTS": str(faults)},
    )
    assert result.stdout.strip() == "-3 kLoginFailed session_closes"
    # The vendor's word that the connection dropped, and the failed login, were logged.
    assert "tessal: Your account is disconnect. err [10001011]" in result.stderr
    assert "tessal: Login fail [10000101]" in result.stderr


# Each code once under a key of its own: its text where its bytes are UTF-8, else its
# bytes; the result's code field and the failure's call show such bytes escaped.
DISTINCT_CODES = [
    # (codes asked, the keys expected in order)
    ([b"\xff.SH", b"\xfe.SH"], [b"\xff.SH", b"\xfe.SH"]),
    ([b"\xff.SH", "\ufffd.SH", b"\xef\xbf\xbd.SH"], [b"\xff.SH", "\ufffd.SH"]),
    (["600000.SH", b"600000.SH", b"\xff.SH"], ["600000.SH", b"\xff.SH"]),
    (["\u00fc.SH", "\u00fc.SH".encode(), "\u00fc.SH".encode("latin-1")], ["\u00fc.SH", b"\xfc.SH"]),
]


def test_each_distinct_code_has_its_own_key(session):
    for codes, keys in DISTINCT_CODES:
        window = session.closes(codes, "2024-03-01", "2024-03-05")
        assert window.codes == keys, codes
        assert list(window.statuses["code"]) == keys, codes
        assert set(window) | set(window.failures) == set(keys), codes
    window = session.closes([b"\xff.SH", b"\xfe.SH", "600000.SH"], "2024-03-01", "2024-03-05")
    assert [window.failures[key].call for key in (b"\xff.SH", b"\xfe.SH")] == [
        "get_EquityCloseData_FromChoice \\xff.SH",
        "get_EquityCloseData_FromChoice \\xfe.SH",
    ]
    assert window["600000.SH"].code == "600000.SH"


NOT_CODES = [None, 600000, [None], [1, 2], ["600000.SH", None], [b"600000.SH", 1.5], [["600000.SH"]],
             [bytearray(b"600000.SH")]]  # fmt: skip


def test_what_is_not_a_code_is_refused_before_anything_is_asked(session):
    asked = session.counts.requests
    calls = [
        lambda codes: session.closes(codes, "2024-03-01", "2024-03-05"),
        lambda codes: session.closes_on(codes, [datetime.date(2024, 3, 1)], "2024-02-20", "2024-03-05"),
        lambda codes: session.bond_updates(codes, TRADE_DATE),
        lambda codes: session.option_chains(codes, TRADE_DATE, START_DATE),
    ]
    for codes in NOT_CODES:
        for call in calls:
            with pytest.raises(TypeError, match="a code is a str or bytes|codes are a str or bytes"):
                call(codes)
    assert session.counts.requests == asked
    for code in (None, 600000):
        with pytest.raises(TypeError, match="a code is a str or bytes"):
            tessal.closes("", "", code, "2024-03-01", "2024-03-05")


def test_a_chunk_size_the_library_cannot_take_is_refused():
    # ctypes keeps a size_t's low bits: 2**64 would be read as 0 (the default), 2**64+1 as 1.
    for size, error, message in [
        (0, ValueError, "1 or more"),
        (-1, ValueError, "1 or more"),
        (-(2**64) + 1, ValueError, "1 or more"),
        (2**64, OverflowError, "more than the library takes"),
        (2**64 + 1, OverflowError, "more than the library takes"),
        (2**200, OverflowError, "more than the library takes"),
        (2.0, ValueError, "whole number"),
        ("10", ValueError, "whole number"),
        (True, ValueError, "whole number"),
    ]:
        with pytest.raises(error, match=message):
            tessal.Session("", "", chunk_size=size)
    with tessal.Session("", "") as session:  # nothing was left open
        assert session.counts.logins == 1


def test_any_whole_number_the_library_takes_is_a_chunk_size():
    import numpy

    for size, requests in [(numpy.int64(1), len(CODES)), (2**64 - 1, 1)]:
        with tessal.Session("", "", chunk_size=size) as session:
            assert list(session.closes(CODES, "2024-03-01", "2024-03-15")) == CODES
            assert session.counts.requests == requests, size


# A script's start for the interrupt tests: `stop_at(text, stop)` makes a handler of the
# logger raise `stop` at the first line holding `text` (on a thread other than the main one
# when `elsewhere`); `ask` is a call whose answer has a failure line, after its query.
INTERRUPTED = """
import logging, os, signal, sys, threading
import tessal

class Stop(logging.Handler):
    def __init__(self, text, stop, elsewhere):
        super().__init__()
        self.text, self.stop, self.elsewhere = text, stop, elsewhere

    def emit(self, record):
        elsewhere = threading.current_thread() is not threading.main_thread()
        if self.stop is not None and self.text in record.getMessage() and elsewhere == self.elsewhere:
            stop, self.stop = self.stop, None
            raise stop

def stop_at(text, stop, elsewhere=False):
    logging.getLogger("tessal").setLevel(logging.INFO)
    logging.getLogger("tessal").addHandler(Stop(text, stop, elsewhere))

def ask(session):
    return len(session.closes(["BAD", "600000.SH"], "2024-03-01", "2024-03-05"))
"""

INTERRUPTS = [
    # (what, script, faults file, exit status, standard output lines)
    (
        "a handler's KeyboardInterrupt is raised by the call, once",
        """
        stop_at("fail in getting close price", KeyboardInterrupt())
        with tessal.Session("", "") as session:
            try:
                ask(session)
            except KeyboardInterrupt:
                print("interrupted")
            print("then", ask(session))
        print("closed")
        """,
        None,
        0,
        ["interrupted", "then 1", "closed"],
    ),
    (
        "a handler's SystemExit ends the script with its status",
        """
        stop_at("fail in getting close price", SystemExit(3))
        with tessal.Session("", "") as session:
            ask(session)
            print("asked")
        """,
        None,
        3,
        [],
    ),
    (
        "Ctrl-C while the call waits stops the script once the call returns",
        """
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        with tessal.Session("", "") as session:
            ask(session)
            print("asked")
        """,
        '{"call": "csd", "nth": 1, "delay_ms": 1500}\n',
        -signal.SIGINT,
        [],
    ),
    (
        "a line on another thread: the session's next call raises",
        """
        stop_at("connection lost", SystemExit(4), elsewhere=True)
        with tessal.Session("", "") as session:
            # As the vendor's thread enters the session's callback for a connection event.
            line = threading.Thread(target=tessal._console.ON_LINE, args=(None, b"connection lost", 15))
            line.start()
            line.join()
            print("line handled")
            try:
                session.counts
            except SystemExit as stop:
                print("raised", stop.code)
            print("then", session.counts.logins)
        """,
        None,
        0,
        ["line handled", "raised 4", "then 1"],
    ),
    (
        "an interrupt during the open logs out again",
        """
        stop_at("try not login", KeyboardInterrupt())
        try:
            tessal.Session("", "")
        except KeyboardInterrupt as error:
            kept = error  # keeps the half-made session alive: it must be closed already
            print("interrupted")
        with tessal.Session("", "") as session:
            print("reopened", ask(session))
        """,
        None,
        0,
        ["interrupted", "reopened 1"],
    ),
]


@pytest.mark.parametrize(
    "script, faults, status, lines", [case[1:] for case in INTERRUPTS], ids=[case[0] for case in INTERRUPTS]
)
def test_an_interrupt_in_a_line_handler_reaches_the_caller(tmp_path, script, faults, status, lines):
    changes = {}
    if faults:
        (tmp_path / "faults.jsonl").write_text(faults)
        changes["TESSAL_SIM_FAULTS"] = str(tmp_path / "faults.jsonl")
    result = run_python(INTERRUPTED + textwrap.dedent(script), changes, check=False)
    assert (result.returncode, result.stdout.splitlines()) == (status, lines), result.stderr
    assert "Exception ignored" not in result.stderr
    if status == -signal.SIGINT:
        assert result.stderr.splitlines()[-1] == "KeyboardInterrupt"
        assert ", in ask\n" in result.stderr  # raised by the call
