"""Sessions on the simulated market: each code's result equals the export's for that code
alone, one code's failure stays its own, lines reach the logger, threads, fork, and the
faults file driving per-code failures and errors."""

import dataclasses
import datetime
import logging
import math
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
    assert len(chain.options.columns) == 6  # no trading days from the _Path export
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
