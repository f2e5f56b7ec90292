"""The package's calls on the simulated market: the same numbers as the tool, errors,
logging, output kinds, threads and finding the library."""

import csv
import ctypes
import datetime
import io
import logging
import math
import os
import re
import subprocess
import sys
import textwrap
import threading
from pathlib import Path

import pytest

import tessal
from conftest import TRADE_DATE, run_python

START_DATE = "2024-02-08"  # the tool's default: a month before, on a trading day


def tool_csv(tool, market, *arguments):
    output = subprocess.run(
        [tool, "--vendor", market, "--format", "csv", *arguments],
        capture_output=True,
        check=True,
    ).stdout.decode("utf-8")
    return list(csv.DictReader(io.StringIO(output)))


def same_number(ours, text):
    """The tool writes a number rounded to its column's decimals, dropping trailing zeros."""
    if text == "":
        return ours is None or (isinstance(ours, float) and math.isnan(ours)) or ours == 0
    decimals = len(text.split(".")[1]) if "." in text and "e" not in text else 6
    return math.isclose(float(ours), float(text), abs_tol=0.5 * 10**-decimals + 1e-12)


def iso(day):
    return "" if day is None else day.isoformat()


def records(table):
    return table.to_dict("records")


def as_date(value):
    return None if value is None or value != value else value.date()


def test_option_chain_matches_the_tool(tool, market):
    chain = tessal.option_chain("", "", "510050.SH", TRADE_DATE, START_DATE)
    rows = tool_csv(tool, market, "options", "510050.SH", "--date", TRADE_DATE)
    assert len(chain.options) == len(rows) > 0
    for ours, theirs in zip(records(chain.options), rows):
        for column in ("settlement", "implied_vol", "strike", "days", "contract_size", "trading_days"):
            assert same_number(ours[column], theirs[column]), (column, ours, theirs)
        assert {1.0: "call", -1.0: "put", 0.0: ""}[ours["type"]] == theirs["type"]
    assert (chain.fixed_1, chain.fixed_2) == (2.5, 0.0)
    assert chain.close > 0 and chain.start_close > 0 and chain.volatility > 0


def test_bond_universe_matches_the_tool(tool, market):
    universe = tessal.bond_universe("", "", datetime.date(2024, 3, 15))
    rows = tool_csv(tool, market, "bonds", "--date", TRADE_DATE)
    assert universe.preset_value == 2.5
    assert len(universe.bonds) == len(rows) == 307
    dates = ("issue", "conversion_start", "redemption_start", "put_back_start", "maturity")
    for ours, theirs in zip(records(universe.bonds), rows):
        for column in ("code", "name", "stock", "stock_name"):
            assert ours[column] == theirs[column]
        for column in dates:
            assert iso(as_date(ours[column])) == theirs[column]
        for column in theirs:
            if column not in dates and column not in ("code", "name", "stock", "stock_name"):
                assert same_number(ours[column], theirs[column]), (column, ours, theirs)


def test_bond_history_and_closes_match_the_tool(tool, market):
    history = tessal.bond_history("", "", "600000.SH", TRADE_DATE)
    rows = tool_csv(tool, market, "bond-history", "600000.SH", "--date", TRADE_DATE)
    assert len(history.days) == len(rows) == 30
    for ours, theirs in zip(records(history.days), rows):
        assert iso(as_date(ours["date"])) == theirs["date"]
        for column in ("close", "stdev24", "stdev60"):
            assert same_number(ours[column], theirs[column])
        assert ours["stdev24_repeat"] == ours["stdev24"]

    window = tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-15")
    rows = tool_csv(tool, market, "closes", "600000.SH", "--from", "2024-03-01", "--to", "2024-03-15")
    assert [iso(as_date(r["date"])) for r in records(window.closes)] == [r["date"] for r in rows]
    assert all(same_number(o["close"], t["close"]) for o, t in zip(records(window.closes), rows))

    days = [datetime.date(2024, 3, 1), datetime.date(2024, 3, 10), datetime.date(2024, 3, 15)]
    on = tessal.closes_on("", "", "600000.SH", days, "2024-02-20", "2024-03-25")
    rows = tool_csv(
        tool, market, "closes-on", "600000.SH", *[d.isoformat() for d in days],
        "--from", "2024-02-20", "--to", "2024-03-25",
    )
    assert [iso(as_date(r["date"])) for r in records(on.closes)] == [d.isoformat() for d in days]
    assert all(same_number(o["close"], t["close"]) for o, t in zip(records(on.closes), rows))


def test_the_adapters_lines_go_to_the_logger(caplog, capfd):
    with caplog.at_level(logging.INFO, logger="tessal"):
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")
    messages = [r.getMessage() for r in caplog.records if r.name == "tessal"]
    assert "try not login with default userinfo file..." in messages
    # Nothing of the adapter's reaches the terminal.
    assert capfd.readouterr().out == ""


def test_what_a_log_handler_raises_during_a_call(caplog):
    """An exception a handler of the adapter's lines raises is dropped, and the call returns
    its result; a KeyboardInterrupt (Ctrl-C while a line is handled) is raised by the call
    once the library returns, and the next call is served."""

    class Raise(logging.Handler):
        def __init__(self, raised):
            super().__init__()
            self.raised = raised

        def emit(self, record):
            raised, self.raised = self.raised, None
            if raised is not None:
                raise raised

    def ask():
        return tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05").closes

    logger = logging.getLogger("tessal")
    with caplog.at_level(logging.INFO, logger="tessal"):
        for raised in (RuntimeError("a handler's fault"), KeyboardInterrupt()):
            handler = Raise(raised)
            logger.addHandler(handler)
            try:
                if isinstance(raised, Exception):
                    assert len(ask()) == 3
                else:
                    with pytest.raises(KeyboardInterrupt):
                        ask()
            finally:
                logger.removeHandler(handler)
            assert handler.raised is None  # it was handed a line
        assert len(ask()) == 3


LOGIN_LINE = "try not login with default userinfo file..."

# (what, script, check of its standard output's lines and its log's). The log is written to
# standard error as "name LEVEL text"; a faults file delays the second call's query by 1.5 s.
STANDARD_OUTPUT_SCRIPTS = [
    (
        "another thread's print during a call stays on standard output",
        """
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")  # no delay yet

        def elsewhere():
            time.sleep(0.5)  # inside the slow call
            os.write(1, b"printed elsewhere\\n")

        thread = threading.Thread(target=elsewhere)
        thread.start()
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")
        thread.join()
        # Without capture, a call's lines are standard output's; with it again, the logger's.
        tessal.capture_console(False)
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")
        tessal.capture_console(True)
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")
        """,
        lambda out, log: out.count("printed elsewhere") == 1
        and out.count(LOGIN_LINE) == 1
        and log.count(f"tessal INFO {LOGIN_LINE}") == 3
        and not any("elsewhere" in line for line in log),
    ),
    (
        "a child forked during another thread's call writes to standard output",
        """
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")
        slow = threading.Thread(
            target=tessal.closes, args=("", "", "600000.SH", "2024-03-01", "2024-03-05"))
        slow.start()
        time.sleep(0.5)
        child = os.fork()
        if child == 0:
            os.write(1, b"the child writes\\n")
            os._exit(0)
        os.waitpid(child, 0)
        slow.join()
        """,
        lambda out, log: out == ["the child writes"]
        and log.count(f"tessal INFO {LOGIN_LINE}") == 2,
    ),
]


@pytest.mark.parametrize(
    "script, check",
    [case[1:] for case in STANDARD_OUTPUT_SCRIPTS],
    ids=[case[0] for case in STANDARD_OUTPUT_SCRIPTS],
)
def test_the_adapters_lines_leave_the_rest_of_standard_output_alone(tmp_path, script, check):
    faults = tmp_path / "faults.jsonl"
    faults.write_text('{"call": "csd", "nth": 2, "delay_ms": 1500}\n')
    start = """
        import logging, os, threading, time
        import tessal
        logging.basicConfig(level=logging.INFO, format="%(name)s %(levelname)s %(message)s")
        """
    run = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(start) + textwrap.dedent(script)],
        env=dict(os.environ, TESSAL_SIM_FAULTS=str(faults)),
        capture_output=True,
        timeout=120,
    )
    # The vendor's texts among the lines are GBK.
    out, log = (text.decode("gbk", errors="replace").splitlines() for text in (run.stdout, run.stderr))
    assert run.returncode == 0 and check(out, log), (out, log)


def test_a_failing_status_raises_with_its_name_and_sentence(tmp_path):
    faults = tmp_path / "faults.jsonl"
    faults.write_text('{"call": "css", "args": "CLOSE", "status": 10002008}\n')
    result = run_python(
        """
        import tessal
        try:
            tessal.option_chain("", "", "510050.SH", "2024-03-15", "2024-02-08")
        except tessal.Error as error:
            print(error.status, error.name, error.sentence, sep="|")
        """,
        {"TESSAL_SIM_FAULTS": str(faults)},
    )
    assert result.stdout.strip() == (
        "-1003|kUnderlyingCloseFailed|the vendor gave no close of the underlying on the trade date"
    )


SOURCE = Path(__file__).resolve().parents[2]


def test_the_status_table_is_the_headers():
    """The package's statuses are the C interface's (its own, -889 to -892, with names made
    from theirs), and those of the adapter carry the adapter's names."""
    include = SOURCE / "include" / "tessal"
    if not include.exists():
        pytest.skip("no source tree beside the tests")
    adapter = re.search(r"enum Status : int \{(.*?)\};", (include / "common.h").read_text(), re.S)
    adapters = {
        int(value): name
        for name, value in re.findall(r"\b(k[A-Za-z]+)\s*=\s*(-?\d+)", adapter.group(1))
    }
    interface = re.search(r"enum tessal_status \{(.*?)\};", (include / "tessal_c.h").read_text(), re.S)
    interfaces = {
        int(value): "k" + "".join(word.capitalize() for word in name.split("_"))
        for name, value in re.findall(r"\bTESSAL_([A-Z0-9_]+)\s*=\s*(-?\d+)", interface.group(1))
    }
    assert {status: name for status, (name, _) in tessal.STATUSES.items()} == interfaces
    assert {status: interfaces[status] for status in adapters} == adapters


def test_the_statuses_are_the_librarys():
    """Each status's name and sentence in the package are what the C interface library tells:
    its TESSAL_ name in camel case (TESSAL_BOND_LIST_SH_FAILED, kBondListShFailed), its
    sentence (that of -1 with the vendor library's file name); any other value is unknown."""
    lib = tessal._library.load().lib
    name_of, text_of = lib.tessal_status_name, lib.tessal_status_text
    for function in (name_of, text_of):
        function.restype, function.argtypes = ctypes.c_char_p, [ctypes.c_int]
    told = {}
    for status in range(-3000, 11):
        name = name_of(status).decode()
        if name:
            camel = "k" + "".join(word.capitalize() for word in name[len("TESSAL_"):].split("_"))
            sentence = text_of(status).decode()
            if status == -1:
                sentence += " " + tessal._library.vendor_file_name()
            told[status] = (camel, sentence)
    assert {0, -1, -889, -2006} <= set(told)
    assert set(told) == set(tessal.STATUSES)  # the package lists each status the library tells
    assert {status: (tessal.Error(status).name, tessal.Error(status).sentence) for status in told} == told
    for status in (1, -5, -893, -2007):
        assert (tessal.Error(status).name, tessal.Error(status).sentence) == (
            "unknown",
            text_of(status).decode(),
        )


def test_statuses_are_named_and_told_by_the_library(monkeypatch):
    """What the library says of a status is what an error says: a status added to the
    library is named from its C name, the vendor library's sentence gains the file's name,
    and a status the library does not document is "unknown" with the library's sentence."""
    told = {
        -7: (b"TESSAL_SOME_NEW_STATUS", b"a status added to the library"),
        -1: (b"TESSAL_VENDOR_LIBRARY_NOT_LOADED", b"no vendor"),
        -5: (b"", b"not documented here"),
    }
    # Any whole number is a status, which the library may not document.
    for status in (5, -3000, 2**31 - 1, -(2**31), 2**31, -(2**63), 2**100):
        error = tessal.Error(status)
        assert (error.name, error.sentence) == (
            "unknown",
            "the adapter returned a status it does not document",
        ), status

    lib = tessal.load().lib
    monkeypatch.setattr(lib, "tessal_status_name", lambda status: told[status][0])
    monkeypatch.setattr(lib, "tessal_status_text", lambda status: told[status][1])
    vendor = tessal._library.vendor_file_name()
    for status, name, sentence in [
        (-7, "kSomeNewStatus", "a status added to the library"),
        (-1, "kVendorLibraryNotLoaded", f"no vendor {vendor}"),
        (-5, "unknown", "not documented here"),
    ]:
        error = tessal.Error(status, "call")
        assert (error.name, error.sentence) == (name, sentence)
        assert str(error) == f"call: {sentence} (status {status}, {name})"


def test_the_underlyings_are_those_the_tool_names(tool):
    help_text = subprocess.run(
        [tool, "options", "--help"], capture_output=True, check=True, text=True
    ).stdout
    named = re.search(r"exactly so written:\n(.*?)\nFor another code", help_text, re.S).group(1)
    assert tessal.underlyings() == named.split()
    underlyings = tessal.underlyings()
    underlyings.clear()  # the caller's own list
    assert len(tessal.underlyings()) == len(named.split()) > 0
    assert not hasattr(tessal, "option_underlyings")  # one name for the list


def read_years(term):
    """The years the simulated market's coupon texts give rates for: every year of a 5- or
    6-year term, none of another."""
    return int(term) if term in (5.0, 6.0) else 0


def table_rows(table, kind):
    if kind == "pandas":
        return table.to_dict("records")
    if kind == "numpy":
        return [{name: row[name] for name in table.dtype.names} for row in table]
    return table


def export_terms(date):
    """The bond export's rows of numbers as the C interface gives them."""
    library = tessal._library.load()
    preset, terms, info = ctypes.c_double(), tessal._library.CNumberRows(), tessal._library.CTextRows()
    name = "tessal_get_ConvertibleBondData_FromChoice"
    texts = [b"", b"", date.encode(), b""]
    try:
        status = tessal._exports._call(
            library, name, texts, ctypes.byref(preset), ctypes.byref(terms), ctypes.byref(info)
        )
        assert status == 0
        return tessal._exports._rows(terms)
    finally:
        library.lib.tessal_free_number_rows(ctypes.byref(terms))
        library.lib.tessal_free_text_rows(ctypes.byref(info))


@pytest.mark.parametrize("kind", ["pandas", "numpy", "lists"])
@pytest.mark.parametrize("through", ["export", "session"])
def test_coupons_not_read_are_missing_and_the_exports_numbers_unchanged(kind, through):
    tessal.set_output(kind)
    try:
        if through == "export":
            universe = tessal.bond_universe("", "", TRADE_DATE)
        else:
            with tessal.Session("", "") as session:
                universe = session.bond_universe(TRADE_DATE)
    finally:
        tessal.set_output("auto")
    rows = table_rows(universe.bonds, kind)
    exported = export_terms(TRADE_DATE)
    assert len(rows) == len(exported) > 0
    assert {read_years(row["term"]) for row in rows} == {0, 5, 6}
    for row, numbers in zip(rows, exported):
        read = read_years(row["term"])
        for year in range(1, 7):
            ours, theirs = row[f"coupon_{year}"], numbers[10 + year]
            if year <= read:
                assert ours == theirs > 0, (row["code"], year)
            else:
                # Missing in the table; the export still gives the slot's 0.0.
                assert theirs == 0.0
                assert ours is None if kind == "lists" else math.isnan(ours), (row["code"], year)


def test_without_numpy_coupons_not_read_are_none():
    result = run_python(
        f"""
        import sys
        sys.modules["numpy"] = None
        sys.modules["pandas"] = None
        import tessal
        for bond in tessal.bond_universe("", "", "{TRADE_DATE}").bonds:
            if bond["term"] in (5.0, 7.0):
                print(bond["term"], [bond[f"coupon_{{year}}"] is None for year in range(1, 7)])
        """
    )
    lines = set(result.stdout.splitlines())
    assert lines == {
        "5.0 [False, False, False, False, False, True]",
        "7.0 [True, True, True, True, True, True]",
    }


@pytest.mark.parametrize(
    "kind, check",
    [
        ("numpy", lambda t: t["close"].dtype.kind == "f" and t["date"].dtype.kind == "M"),
        ("lists", lambda t: isinstance(t[0]["date"], datetime.date)),
        ("pandas", lambda t: list(t.columns) == ["date", "close"]),
    ],
)
def test_each_output_kind(kind, check):
    tessal.set_output(kind)
    try:
        table = tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05").closes
        assert len(table) == 3 and check(table)
    finally:
        tessal.set_output("auto")


def test_without_numpy_tables_are_plain_lists():
    result = run_python(
        """
        import sys
        sys.modules["numpy"] = None  # as if not installed
        sys.modules["pandas"] = None
        import tessal
        table = tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05").closes
        print(tessal.output_kind(), type(table).__name__, table[0]["close"])
        with tessal.Session("", "") as session:
            window = session.closes(["600000.SH", "BAD"], "2024-03-01", "2024-03-05")
        print(window["600000.SH"].closes[0]["close"], [row["status"] for row in window.statuses])
        """
    )
    assert result.stdout.splitlines() == ["lists list 8.61", "8.61 [0, -1001]"]


def test_calls_from_several_threads_give_each_its_own_answer():
    expected = {
        code: records(tessal.closes("", "", code, "2024-03-01", "2024-03-15").closes)
        for code in ("600000.SH", "000001.SZ", "601398.SH")
    }
    failures = []

    def worker(code):
        try:
            for _ in range(5):
                got = records(tessal.closes("", "", code, "2024-03-01", "2024-03-15").closes)
                if got != expected[code]:
                    failures.append(code)
        except Exception as error:  # reported below, with the thread's code
            failures.append(f"{code}: {error!r}")

    threads = [threading.Thread(target=worker, args=(code,)) for code in expected for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_a_child_forked_during_a_call_is_served(tmp_path):
    faults = tmp_path / "faults.jsonl"
    faults.write_text('{"call": "csd", "nth": 2, "delay_ms": 1500}\n')
    result = run_python(
        """
        import os, threading, time
        import tessal
        tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05")  # loaded, no delay yet
        slow = threading.Thread(
            target=tessal.closes, args=("", "", "600000.SH", "2024-03-01", "2024-03-05"))
        slow.start()
        time.sleep(0.5)  # the thread waits inside its call, holding the package's lock
        child = os.fork()
        if child == 0:
            table = tessal.closes("", "", "600000.SH", "2024-03-01", "2024-03-05").closes
            os._exit(0 if len(table) == 3 else 1)
        _, status = os.waitpid(child, 0)
        slow.join()
        print("child", os.waitstatus_to_exitcode(status))
        """,
        {"TESSAL_SIM_FAULTS": str(faults)},
    )
    assert result.stdout.split() == ["child", "0"]


def test_a_missing_library_is_reported_with_where_it_looked(tmp_path):
    named = run_python(
        "import tessal; tessal.load()",
        {"TESSAL_C_LIBRARY": str(tmp_path / "nowhere.so")},
        check=False,
    )
    assert f"{tmp_path / 'nowhere.so'}: no such file" in named.stderr
    assert "set TESSAL_C_LIBRARY" in named.stderr

    # A package without a library beside it, nor in its installation. The machine may have
    # a kit installed (the Debian package's library in /usr/lib, which the search reaches by
    # the root's lib/ and by the system's search): a library outside the copy that loads is
    # refused here, as if it were missing, so that the report is this test's on any machine.
    import shutil

    copy = tmp_path / "site"
    shutil.copytree(Path(tessal.__file__).parent, copy / "tessal")
    searched = run_python(
        f"""
        import os
        import tessal, tessal._library as library

        load_file = library._open

        def only_the_copys(path):
            lib = load_file(path)  # a library that is missing fails here, as it does
            if not library._path_of(lib, path).startswith({str(copy) + os.sep!r}):
                raise OSError("this machine's own library, left out by the test")
            return lib

        library._open = only_the_copys
        tessal.load()
        """,
        {
            "TESSAL_C_LIBRARY": None,
            "TESSAL_VENDOR_LIBRARY": None,
            "PYTHONPATH": str(copy),
            "LD_LIBRARY_PATH": None,
        },
        check=False,
    )
    assert str(copy / "tessal" / "libTessalDataAPI64_c.so") + ": no such file" in searched.stderr
    assert "libTessalDataAPI64_c.so: " in searched.stderr.splitlines()[-2]


def test_the_self_check_runs_on_the_market():
    result = run_python("import runpy; runpy.run_module('tessal', run_name='__main__')")
    assert "C interface library: " in result.stdout
    assert re.search(r"option chain: +510050.SH on 2024-03-15: \d+ options", result.stdout)
    assert "bond universe:       307 bonds on 2024-03-15" in result.stdout


# The simulated market's fund options expire on the fourth Wednesday of their month: on
# 2024-03-15 this month's, next month's and the two following quarter months'.
EXPIRIES = ["2024-03-27", "2024-04-24", "2024-06-26", "2024-09-25"]


@pytest.mark.parametrize(
    "kind, rows",
    [
        ("pandas", lambda t: [(r["days"], as_date(r["expiry"])) for r in records(t)]),
        ("numpy", lambda t: [(float(r["days"]), r["expiry"].item()) for r in t]),
        ("lists", lambda t: [(r["days"], r["expiry"]) for r in t]),
    ],
)
def test_each_option_has_its_expiry_date_beside_its_days(kind, rows, tmp_path):
    tessal.set_output(kind)
    try:
        options = tessal.option_chain("", "", "510050.SH", "20240315", START_DATE).options
        with tessal.Session("", "", server_list_dir=str(tmp_path)) as session:
            path_options = session.option_chains("510050.SH", TRADE_DATE)["510050.SH"].options
    finally:
        tessal.set_output("auto")
    trade = datetime.date(2024, 3, 15)
    for table in (options, path_options):
        columns = {"pandas": lambda: table.columns, "numpy": lambda: table.dtype.names}
        columns = list(columns.get(kind, lambda: table[0])())
        assert columns[columns.index("days") + 1] == "expiry"
        pairs = rows(table)
        assert all(expiry == trade + datetime.timedelta(days=days) for days, expiry in pairs)
        assert sorted({iso(expiry) for _, expiry in pairs}) == EXPIRIES
