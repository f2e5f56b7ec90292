#!/usr/bin/env python3
"""Each chart of the tool (--format svg) is one self-contained SVG document that xmllint
reads as well-formed XML, that rsvg-convert renders, and whose lines pass through the points that the
same query's CSV rows give, read on the chart's own axis ticks.

    tool_chart_check.py TESSAL RSVG-CONVERT XMLLINT
"""
import csv
import datetime
import io
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
TRADE_DATE = "2024-03-15"
XMLLINT = "xmllint"


def run(tool, args, env=None):
    done = subprocess.run([tool] + args, capture_output=True, check=True,
                          env=dict(os.environ, **(env or {})))
    return done.stdout


def fail(message):
    sys.exit(message)


def day(text):
    return datetime.date.fromisoformat(text).toordinal()


def translate(element):
    x, y = re.fullmatch(r"translate\(([-0-9.]+),([-0-9.]+)\)", element.get("transform")).groups()
    return float(x), float(y)


def scale(ticks, name):
    """The linear map from values to pixels that the first and last tick state."""
    if len(ticks) < 2:
        fail(f"{name}: fewer than two ticks")
    (v0, p0), (v1, p1) = ticks[0], ticks[-1]
    return lambda v: p0 + (v - v0) * (p1 - p0) / (v1 - v0)


def axis_ticks(elements, value_of, position_of):
    return [(value_of(e.find(SVG + "text").text), position_of(e)) for e in elements]


def series_points(panel):
    found = {}
    for line in panel.iter(SVG + "polyline"):
        if line.get("class") != "series":
            continue
        points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
        found[line.find(SVG + "title").text] = points
    return found


def check_document(name, svg, rsvg):
    """Well-formed, self-contained, renderable; returns the root element."""
    lint = subprocess.run([XMLLINT, "--noout", "-"], input=svg, capture_output=True)
    if lint.returncode != 0 or lint.stderr:
        fail(f"{name}: xmllint: {lint.stderr.decode(errors='replace')}")
    try:
        root = ET.fromstring(svg)
    except ET.ParseError as error:
        fail(f"{name}: not well-formed XML: {error}")
    if root.tag != SVG + "svg":
        fail(f"{name}: the root is {root.tag}")
    for element in root.iter():
        tag = element.tag.replace(SVG, "")
        if tag in ("script", "foreignObject", "image", "use"):
            fail(f"{name}: holds a <{tag}>")
        for key, value in element.attrib.items():
            if key.endswith("href") or key.startswith("on"):
                fail(f"{name}: attribute {key}={value!r}")
    style = "".join(s.text or "" for s in root.iter(SVG + "style"))
    if "url(" in style or "@import" in style:
        fail(f"{name}: its style refers to another file")
    png = subprocess.run([rsvg, "--format", "png"], input=svg, capture_output=True)
    if png.returncode != 0 or not png.stdout.startswith(b"\x89PNG\r\n\x1a\n"):
        fail(f"{name}: rsvg-convert failed: {png.stderr.decode(errors='replace')}")
    legend = [t.text for g in root.iter(SVG + "g") if g.get("class") == "legend"
              for t in g.iter(SVG + "text")]
    if not legend:
        fail(f"{name}: no legend")
    return root, legend


def panels(root):
    return [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]


def x_scale(root, value_of):
    ticks = [g for g in root.iter(SVG + "g") if g.get("class") == "xtick"]
    return scale(axis_ticks(ticks, value_of, lambda e: translate(e)[0]), "x axis")


def y_scale(panel):
    ticks = [g for g in panel.iter(SVG + "g") if g.get("class") == "ytick"]
    return scale(axis_ticks(ticks, float, lambda e: translate(e)[1]), "y axis")


def expect_points(name, drawn, wanted, x_of, y_of):
    if len(drawn) != len(wanted):
        fail(f"{name}: {len(drawn)} points drawn, {len(wanted)} rows")
    for (px, py), (x, y) in zip(drawn, wanted):
        if abs(px - x_of(x)) > 0.03 or abs(py - y_of(y)) > 0.03:
            fail(f"{name}: ({x}, {y}) drawn at ({px}, {py}), not ({x_of(x):.2f}, {y_of(y):.2f})")


def csv_rows(tool, query, env=None):
    return list(csv.DictReader(io.StringIO(run(tool, ["--format", "csv"] + query, env).decode())))


def check_dated(tool, rsvg, query, columns_by_panel, title):
    name = " ".join(query)
    root, legend = check_document(name, run(tool, ["--format", "svg"] + query), rsvg)
    if root.find(SVG + "title").text != title:
        fail(f"{name}: title {root.find(SVG + 'title').text!r}")
    x_of = x_scale(root, day)
    rows = csv_rows(tool, query)
    found = panels(root)
    if len(found) != len(columns_by_panel):
        fail(f"{name}: {len(found)} panels")
    for panel, columns in zip(found, columns_by_panel):
        y_of = y_scale(panel)
        drawn = series_points(panel)
        for column, label in columns:
            if label not in drawn or label not in legend:
                fail(f"{name}: no line {label!r} with its legend entry")
            wanted = sorted((day(r["date"]), float(r[column])) for r in rows)
            expect_points(f"{name} {label}", drawn[label], wanted, x_of, y_of)
    print(f"{name}: {len(rows)} rows drawn where they belong")


def plot_edges(panel):
    """The x of the plot's left edge (the y axis) and of its right edge (the x axis' end)."""
    axes = [l for l in panel.iter(SVG + "line") if l.get("class") == "axis" and l.get("x1")]
    left = [float(l.get("x1")) for l in axes if l.get("x1") == l.get("x2")]
    right = [float(l.get("x2")) for l in axes if l.get("x1") != l.get("x2")]
    return min(left), max(right)


def check_smile(tool, rsvg, underlying, choices=(), env=None):
    """The smile of `underlying`: a line per expiry and type through the rows' points (no
    expiry of 0 days unless --all-expiries; x the strike, or strike / close with --x
    moneyness), puts dashed with squares over calls' bands with dots, the close marked, the
    x axis fitting the points drawn."""
    query = ["options", underlying, "--date", TRADE_DATE]
    name = " ".join(query + list(choices))
    root, legend = check_document(name, run(tool, ["--format", "svg"] + query + list(choices), env),
                                  rsvg)
    if root.find(SVG + "title").text != f"{underlying} volatility smile, {TRADE_DATE}":
        fail(f"{name}: title {root.find(SVG + 'title').text!r}")
    rows = csv_rows(tool, query, env)
    close = json_close(tool, query, env)
    moneyness = "moneyness" in choices
    all_expiries = "--all-expiries" in choices
    (panel,) = panels(root)
    x_of, y_of = x_scale(root, float), y_scale(panel)
    drawn = series_points(panel)
    trade = datetime.date.fromisoformat(TRADE_DATE)
    lines = {}
    for r in rows:
        if int(r["days"]) == 0 and not all_expiries:
            continue
        expiry = (trade + datetime.timedelta(days=int(r["days"]))).isoformat()
        x = float(r["strike"]) / close if moneyness else float(r["strike"])
        lines.setdefault(f"{r['type']}s expiring {expiry}", []).append((x, float(r["implied_vol"])))
        if not any(entry.startswith(expiry) for entry in legend):
            fail(f"{name}: expiry {expiry} not in the legend {legend}")
    if set(drawn) != set(lines):
        fail(f"{name}: lines {sorted(drawn)}, rows give {sorted(lines)}")
    for label, points in lines.items():
        expect_points(f"{name} {label}", drawn[label], sorted(points), x_of, y_of)
    # Puts: dashed, open squares; calls: undashed, dots; one marker per point.
    for line in panel.iter(SVG + "polyline"):
        put = line.find(SVG + "title").text.startswith("puts")
        if put != ("dasharray" in line.get("style")):
            fail(f"{name}: {line.find(SVG + 'title').text} styled {line.get('style')!r}")
    for kind, shape, tag in (("put", "square", "rect"), ("call", "dot", "circle")):
        wanted = sum(len(p) for label, p in lines.items() if label.startswith(kind))
        found = len([m for m in panel.iter(SVG + tag) if m.get("class") == shape])
        if found != wanted:
            fail(f"{name}: {found} {shape}s for {wanted} {kind} points")
    # The axis fits the points: none further than a twentieth of the plot from its edge.
    left, right = plot_edges(panel)
    xs = [x for points in drawn.values() for x, _ in points]
    if min(xs) - left > (right - left) / 20 or right - max(xs) > (right - left) / 20:
        fail(f"{name}: points from {min(xs)} to {max(xs)} in a plot from {left} to {right}")
    # The underlying's close, marked at its strike (at 1 on the moneyness axis).
    marks = [m for m in panel.iter(SVG + "line") if m.get("class") == "mark"]
    at = 1.0 if moneyness else close
    if len(marks) != 1 or abs(float(marks[0].get("x1")) - x_of(at)) > 0.03:
        fail(f"{name}: the close {close} is not marked at {x_of(at):.2f}")
    print(f"{name}: {len(rows)} options, {len(lines)} lines, the close marked, the axis fitted")


def json_close(tool, query, env=None):
    return json.loads(run(tool, ["--format", "json"] + query, env))["close"]


def main():
    global XMLLINT
    tool, rsvg, XMLLINT = sys.argv[1], sys.argv[2], sys.argv[3]
    check_smile(tool, rsvg, "510050.SH")
    # An index's chain: its first expiry is the trade date itself.
    wide = {"TESSAL_SIM_OPTIONS": "300"}
    for choices in ((), ("--all-expiries",), ("--x", "moneyness"), ("--x", "strike")):
        check_smile(tool, rsvg, "000300.SH", choices, wide)
    check_dated(tool, rsvg, ["closes", "600000.SH", "--from", "2023-09-01", "--to", TRADE_DATE],
                [[("close", "close of 600000.SH")]], "600000.SH closes")
    # Requested dates out of order, one on a holiday: drawn in date order.
    check_dated(tool, rsvg, ["closes-on", "000001.SZ", "2024-03-01", "2024-02-10", TRADE_DATE],
                [[("close", "close of 000001.SZ")]], "000001.SZ closes")
    check_dated(tool, rsvg, ["bond-history", "600000.SH", "--date", TRADE_DATE],
                [[("close", "close")],
                 [("stdev24", "24-day deviation"), ("stdev60", "60-day deviation")]],
                f"600000.SH close and deviations, up to {TRADE_DATE}")
    # A chart without a point still renders, and says why it is empty.
    empty = ["options", "600000.SH", "--date", TRADE_DATE]
    root, _ = check_document(" ".join(empty), run(tool, ["--format", "svg"] + empty), rsvg)
    if not any((t.text or "").startswith("no options are listed") for t in root.iter(SVG + "text")):
        fail("options 600000.SH: the empty chart does not say so")
    print("options 600000.SH: an empty chart, said so")


if __name__ == "__main__":
    main()
