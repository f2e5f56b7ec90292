"""The package speaks include/tessal/tessal_c.h as the compiler reads it: the interface
version, each function's and structure's types, and the rows' layouts are the header's."""

import ctypes
import dataclasses
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import tessal
from tessal import _exports, _library

HEADER = Path(__file__).resolve().parents[2] / "include" / "tessal" / "tessal_c.h"

# The header's standard types; the standard headers themselves hold compiler extensions
# that a C parser need not know.
STANDARD_TYPES = {
    "void": None,
    "char": ctypes.c_char,
    "int": ctypes.c_int,
    "double": ctypes.c_double,
    "size_t": ctypes.c_size_t,
    **{f"int{bits}_t": getattr(ctypes, f"c_int{bits}") for bits in (8, 16, 32, 64)},
    **{f"uint{bits}_t": getattr(ctypes, f"c_uint{bits}") for bits in (8, 16, 32, 64)},
}
STANDARD_HEADERS = {
    "stddef.h": "typedef unsigned long size_t;\n",
    # Declared as some type: a field or parameter is read by its typedef's name.
    "stdint.h": "".join(f"typedef int {name};\n" for name in STANDARD_TYPES if name.endswith("_t")),
}


class Header:
    """The header read by the C preprocessor and parser: its macros, enumerators, structures
    (fields' declarations by name), typedefs and functions."""

    def __init__(self, folder):
        try:
            from pycparser import c_ast, c_parser
        except ImportError:
            pytest.fail("reading the header needs pycparser (Debian: python3-pycparser)")
        self.ast = c_ast
        compiler = shutil.which("gcc") or shutil.which("cc")
        if compiler is None:
            pytest.fail("reading the header needs a C preprocessor (gcc)")
        for name, text in STANDARD_HEADERS.items():
            (folder / name).write_text(text)
        # Without attributes: the parser reads standard C.
        command = [compiler, "-E", "-P", "-nostdinc", f"-I{folder}", "-D__attribute__(x)="]
        command += ["-x", "c", str(HEADER)]
        preprocessed = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        defines = subprocess.run(command + ["-dM"], check=True, capture_output=True, text=True)
        self.macros = dict(re.findall(r"^#define (\w+) (.*)$", defines.stdout, re.M))

        self.enumerators, self.structs, self.typedefs, self.functions = {}, {}, {}, {}
        for node in c_parser.CParser().parse(preprocessed).ext:
            kind = node.type
            while isinstance(kind, (c_ast.TypeDecl, c_ast.Typedef)):
                kind = kind.type
            if isinstance(kind, c_ast.Enum):
                for item in kind.values.enumerators:
                    self.enumerators[item.name] = self._value(item.value)
            if isinstance(kind, c_ast.Struct) and kind.decls is not None:
                self.structs[kind.name] = {field.name: field.type for field in kind.decls}
            if isinstance(node, c_ast.Typedef):
                self.typedefs[node.name] = node.type
            elif isinstance(node.type, c_ast.FuncDecl):
                self.functions[node.name] = node.type

    def _value(self, node):
        if isinstance(node, self.ast.UnaryOp) and node.op == "-":
            return -self._value(node.expr)
        return int(node.value, 0)

    def signature(self, function):
        """A function's result and parameters, each described."""
        parameters = [] if function.args is None else function.args.params
        described = [self.describe(p.type) for p in parameters]
        return [self.describe(function.type)] + [d for d in described if d != "void"]

    def describe(self, node):
        """A C type written as `describe_ctypes` writes a ctypes type."""
        ast = self.ast
        if isinstance(node, ast.FuncDecl):
            result, *parameters = self.signature(node)
            return f"fn({result}; {', '.join(parameters)})"
        if isinstance(node, ast.PtrDecl):
            target = self.describe(node.type)
            if target.startswith("fn("):
                return target  # ctypes writes a function pointer as the function's type
            if target.startswith("struct ") and target[len("struct ") :] not in self.structs:
                return "void*"  # opaque: a handle, never read through
            return target + "*"
        if isinstance(node, ast.TypeDecl):
            if isinstance(node.type, ast.Struct):
                return "struct " + node.type.name
            name = node.type.names[-1]
            if name in STANDARD_TYPES:
                return describe_ctypes(STANDARD_TYPES[name])
            return self.describe(self.typedefs[name])
        raise AssertionError(f"a C type the test does not read: {node}")


# The package's structure classes by their names in it: COptionChains for the header's
# struct tessal_option_chains.
STRUCT_NAMES = {
    kind: name
    for name, kind in vars(_library).items()
    if isinstance(kind, type) and issubclass(kind, ctypes.Structure) and name.startswith("C")
}


def describe_ctypes(kind):
    """A ctypes type as text: "i32", "u64", "f64", "char", "void", "void*", "struct <tag>"
    (the class C<Tag> of the package is the header's struct tessal_<tag>), pointers with
    "*", functions as fn(result; parameters). Integer types are told by size and sign alone,
    as the ABI tells them."""
    if kind is None:
        return "void"
    if kind is ctypes.c_char_p:
        return "char*"
    if kind is ctypes.c_void_p:
        return "void*"
    if issubclass(kind, ctypes._CFuncPtr):
        parameters = ", ".join(describe_ctypes(p) for p in kind._argtypes_)
        return f"fn({describe_ctypes(kind._restype_)}; {parameters})"
    if issubclass(kind, ctypes._Pointer):
        return describe_ctypes(kind._type_) + "*"
    if issubclass(kind, ctypes.Structure):
        return "struct tessal" + re.sub(r"([A-Z])", r"_\1", STRUCT_NAMES[kind][1:]).lower()
    if kind is ctypes.c_char:
        return "char"
    code = kind._type_
    sort = "f" if code in "fd" else "u" if code in "BHILQ" else "i"
    return f"{sort}{8 * ctypes.sizeof(kind)}"


@pytest.fixture(scope="module")
def header(tmp_path_factory):
    if not HEADER.exists():
        pytest.skip("no source tree beside the tests")
    return Header(tmp_path_factory.mktemp("standard"))


def test_the_interface_version_is_the_headers(header):
    assert int(header.macros["TESSAL_C_INTERFACE_VERSION"]) == tessal.INTERFACE_VERSION


def test_each_function_and_structure_the_package_declares_is_the_headers(header):
    ours, theirs = {}, {}
    for name, (result, parameters) in _library.FUNCTIONS.items():
        ours[name] = [describe_ctypes(result)] + [describe_ctypes(p) for p in parameters]
        function = header.functions.get(name)
        theirs[name] = function and header.signature(function)
    assert ours == theirs

    # Each structure the functions reach, field by field, nested ones too.
    reached, waiting = set(), [t for r, ts in _library.FUNCTIONS.values() for t in [r, *ts] if t]
    while waiting:
        kind = waiting.pop()
        while issubclass(kind, ctypes._Pointer):
            kind = kind._type_
        if issubclass(kind, ctypes.Structure) and kind not in reached:
            reached.add(kind)
            waiting += [field for _, field in kind._fields_]
    for kind in reached:
        tag = describe_ctypes(kind)[len("struct ") :]
        fields = [(name, header.describe(field)) for name, field in header.structs[tag].items()]
        assert [(name, describe_ctypes(field)) for name, field in kind._fields_] == fields, tag


def columns(table):
    return [name for name, _ in table]


# Each row's values as the package names them, in its order, with the header's enumerators
# for their positions, and the enumerator of the row's width.
LAYOUTS = [
    (
        [f.name for f in dataclasses.fields(tessal.OptionChain)][3:8],
        ["CLOSE", "FIXED_1", "FIXED_2", "VOLATILITY", "START_CLOSE"],
        "TESSAL_UNDERLYING_",
        "DATA_SIZE",
    ),
    (
        columns(_exports.OPTION_COLUMNS),
        ["SETTLEMENT_PRICE", "IMPLIED_VOLATILITY", "STRIKE", "CALENDAR_DAYS", "KIND"]
        + ["CONTRACT_SIZE", "TRADING_DAYS"],
        "TESSAL_OPTION_",
        "ROW_SIZE",
    ),
    (
        columns(_exports.BOND_COLUMNS)[:4],
        ["CODE", "NAME", "STOCK_CODE", "STOCK_NAME"],
        "TESSAL_BOND_",
        "INFO_SIZE",
    ),
    (
        columns(_exports.BOND_COLUMNS)[4:],
        ["STOCK_CLOSE", "CONVERSION_PRICE", "START_DATE", "CONVERSION_START_DATE"]
        + ["REDEMPTION_START_DATE", "PUT_BACK_START_DATE", "MATURITY_DATE"]
        + ["TRIGGER_PROPORTION", "REDEMPTION_TRIGGER_PROPORTION"]
        + ["MATURITY_REDEMPTION_PRICE", "TERM_YEARS", "COUPON_YEAR_1"]
        + [f"COUPON_YEAR_1 + {year - 1}" for year in range(2, 7)],
        "TESSAL_BOND_",
        "TERMS_SIZE",
    ),
    (
        columns(_exports.HISTORY_COLUMNS),
        ["DAY", "CLOSE", "DEVIATION_24", "DEVIATION_24_AGAIN", "DEVIATION_60"],
        "TESSAL_PRICE_",
        "ROW_SIZE",
    ),
]


@pytest.mark.parametrize(
    "names, positions, prefix, width",
    LAYOUTS,
    ids=["underlyingData", "optionRows", "bondInfo", "bondTerms", "priceRows"],
)
def test_the_rows_values_are_where_the_header_puts_them(header, names, positions, prefix, width):
    def position(enumerator):
        name, _, offset = enumerator.partition(" + ")
        return header.enumerators[prefix + name] + int(offset or 0)

    assert len(names) == len(positions)
    assert [position(p) for p in positions] == list(range(len(names))), names
    assert len(names) == header.enumerators[prefix + width]


def test_the_packages_row_widths_are_the_headers(header):
    widths = {
        "UNDERLYING_DATA_SIZE": _library.UNDERLYING_DATA_SIZE,
        "OPTION_ROW_SIZE": _library.OPTION_ROW_SIZE,
        "OPTION_ROW_SIZE_PATH": _library.OPTION_ROW_SIZE_PATH,
        "BOND_TERMS_SIZE": _library.BOND_TERMS_SIZE,
        "BOND_INFO_SIZE": _library.BOND_INFO_SIZE,
        "BOND_COUPON_YEAR_1": _library.BOND_COUPON_YEAR_1,
        "BOND_COUPON_YEARS": _library.BOND_COUPON_YEARS,
        "PRICE_ROW_SIZE": _library.PRICE_ROW_SIZE,
    }
    assert widths == {name: header.enumerators["TESSAL_" + name] for name in widths}
