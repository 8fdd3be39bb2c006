"""The type stubs against the live module: names, kinds, signatures, constant
values, docstrings and the dtype, dimensions and shape of every array
property."""

import ast
import os
import re
import sysconfig
from pathlib import Path

import numpy
import pytest

import zodizadive

pytestmark = pytest.mark.skip_asan("compares the stub file with the module's signatures")

STUB = Path(__file__).resolve().parents[1] / "python" / "zodizadive.pyi"

# Small instances whose properties are checked against the stub's types and
# shapes. OutputBuffer gets widths unlike its defaults so that the shapes that
# depend on them are really tested.
INSTANCES = {
    "BattleFrames": lambda: zodizadive.BattleFrames(3),
    "EncodedBattleFrames": lambda: zodizadive.EncodedBattleFrames(3),
    "OutputBuffer": lambda: zodizadive.OutputBuffer(3, pokemon_out_dim=7, active_out_dim=11),
    "BuildTrajectories": lambda: zodizadive.BuildTrajectories(3),
    "LiveBattle": lambda: zodizadive.LiveBattle.random(0),
    "BuiltinPlayer": lambda: zodizadive.BuiltinPlayer("random"),
    "BattleStepper": lambda: zodizadive.BattleStepper(3, threads=1),
    "NetworkEvaluator": lambda: zodizadive.NetworkEvaluator(_weight_file()),
}


def _weight_file():
    import tempfile

    from gen1_training.model import init_weights, save_weights

    path = os.path.join(tempfile.mkdtemp(), "weights.npz")
    save_weights(path, init_weights(0))
    return path


# Set on every class by the binding layer itself, not registered by the module.
# The bare-__new__ guard is no part of the surface: construction goes
# through __init__, which the stub describes.
BINDING_MEMBERS = {"__doc__", "__module__", "__new__"}

POSITIONAL, EITHER, KEYWORD = "positional-only", "positional-or-keyword", "keyword-only"


# -- the module side ----------------------------------------------------------


def module_names():
    # __version__ is the one dunder the module defines itself.
    return {n for n in dir(zodizadive) if not (n.startswith("__") and n.endswith("__"))} | {"__version__"}


def class_members(cls):
    return {n: v for n, v in vars(cls).items() if n not in BINDING_MEMBERS and not n.startswith("_pybind11")}


def live_kind(value, in_class):
    if in_class:
        if isinstance(value, property):
            return "property"
        if isinstance(value, staticmethod):
            return "static method"
        if isinstance(value, classmethod):
            return "class method"
        return "method" if callable(value) else "attribute"
    if isinstance(value, type):
        return "class"
    if callable(value):
        return "function"
    return "constant" if type(value) is int else "attribute"


def doc_signature(name, doc):
    """The binding layer's signature line, `name(arg: type = default, ...) -> type`,
    parsed as a Python function definition."""
    if not doc:
        raise ValueError("has no signature docstring")
    line = doc.splitlines()[0]
    if "Overloaded function." in doc:
        raise ValueError("is overloaded: the stub would need typing.overload")
    if line.startswith("("):  # a property getter has no name in its line
        line = name + line
    if not line.startswith(name + "("):
        raise ValueError(f"has a docstring that is not a signature: {line!r}")
    try:
        return ast.parse(f"def {line}: ...").body[0]
    except SyntaxError:
        raise ValueError(f"has a signature the test cannot parse: {line!r}") from None


def live_doc(value):
    """The text the module registers for a class, property or function: for a
    function, what follows the binding layer's signature line."""
    if isinstance(value, (type, property)):
        return value.__doc__
    doc = getattr(value, "__func__", value).__doc__ or ""
    return doc.split("\n\n", 1)[1] if "\n\n" in doc else None


def check_docstring(where, value, node, diffs):
    """help() shows one paragraph, the stub's docstring (line breaks aside)."""
    live, stub = live_doc(value), ast.get_docstring(node)
    if not (live and live.strip()):
        diffs.append(f"{where}: no docstring in the module")
    elif "\n\n" in live.strip():
        diffs.append(f"{where}: the module's docstring has more than one paragraph")
    elif " ".join(live.split()) != " ".join((stub or "").split()):
        diffs.append(f"{where}: docstring {stub!r} in the stub, {live.strip()!r} in the module")


# -- the stub side ------------------------------------------------------------


def stub_kind(node, in_class):
    if isinstance(node, ast.ClassDef):
        return "class"
    if isinstance(node, ast.FunctionDef):
        decorators = {ast.unparse(d) for d in node.decorator_list}
        for decorator, kind in [
            ("property", "property"),
            ("staticmethod", "static method"),
            ("classmethod", "class method"),
        ]:
            if decorator in decorators:
                return kind
        return "method" if in_class else "function"
    return "constant" if is_final(node.annotation) else "attribute"


def is_final(annotation):
    target = annotation.value if isinstance(annotation, ast.Subscript) else annotation
    return ast.unparse(target) in ("typing.Final", "Final")


def stub_members(body, where, diffs):
    members = {}
    for node in body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            name = node.name
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            name = node.target.id
        else:
            continue
        if name in members:
            diffs.append(f"{where}{name}: defined twice in the stub")
        members[name] = node
    return members


def parameters(fn):
    """(name, kind, default, annotation) of every parameter, in order."""
    a = fn.args
    if a.vararg:
        return None
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    out = [
        (p.arg, POSITIONAL if i < len(a.posonlyargs) else EITHER, d, p.annotation)
        for i, (p, d) in enumerate(zip(positional, defaults))
    ]
    out += [(p.arg, KEYWORD, d, p.annotation) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        out.append(("**" + a.kwarg.arg, KEYWORD, None, a.kwarg.annotation))
    return out


def text(node):
    return None if node is None else re.sub(r"\bzodizadive\.", "", ast.unparse(node))


def annotation_difference(stub, live):
    """Why the stub's annotation does not describe the module's, or None. The stub
    may give the items of a bare `list`, and spells `NDArray[d]` as an ndarray
    with its dimensions."""
    if stub is None:
        return f"no annotation, the module has {text(live)}"
    s, lv = text(stub), text(live)
    if s == lv:
        return None
    ndarray = re.fullmatch(r"numpy\.typing\.NDArray\[(.*)\]", lv)
    if ndarray:
        dtype = re.fullmatch(r"numpy\.ndarray\[tuple\[.*\], numpy\.dtype\[(.*)\]\]", s)
        if not dtype:
            return f"{s} is not a numpy.ndarray[shape, dtype], the module has {lv}"
        if dtype.group(1) != ndarray.group(1):
            return f"dtype {dtype.group(1)} in the stub, {ndarray.group(1)} in the module"
        return None
    if isinstance(live, ast.Name) and isinstance(stub, ast.Subscript) and text(stub.value) == lv:
        return None
    return f"{s} in the stub, {lv} in the module"


def compare_signature(where, stub_fn, live_fn, is_method, diffs):
    stub_params, live_params = parameters(stub_fn), parameters(live_fn)
    if stub_params is None or live_params is None:
        diffs.append(f"{where}: *args or **kwargs, which the test cannot compare")
        return
    if is_method:
        if not stub_params or stub_params[0][0] != "self":
            diffs.append(f"{where}: the stub's first parameter is not self")
            return
        stub_params, live_params = stub_params[1:], live_params[1:]
    stub_sig = [(n, k) for n, k, _, _ in stub_params]
    # The binding layer calls an argument without a keyword name argN, and it
    # can only be passed by position.
    live_sig = [
        (n, POSITIONAL if re.fullmatch(r"arg\d+", n) and k == EITHER else k) for n, k, _, _ in live_params
    ]
    if stub_sig != live_sig:
        diffs.append(f"{where}: parameters {stub_sig} in the stub, {live_sig} in the module")
        return
    for (name, _, stub_default, stub_ann), (_, _, live_default, live_ann) in zip(stub_params, live_params):
        if text(stub_default) != text(live_default):
            diffs.append(
                f"{where}: default of {name} is {text(stub_default)} in the stub, "
                f"{text(live_default)} in the module"
            )
        why = None if stub_ann is live_ann is None else annotation_difference(stub_ann, live_ann)
        if why:
            diffs.append(f"{where}: parameter {name}: {why}")
    why = annotation_difference(stub_fn.returns, live_fn.returns)
    if why:
        diffs.append(f"{where}: return type: {why}")


def value_difference(value, annotation):
    """Why `value` does not fit the stub annotation `annotation` (a syntax node), or None."""
    if isinstance(annotation, ast.Subscript) and is_final(annotation):
        annotation = annotation.slice
    s = text(annotation)
    if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
        # A union fits when one of its members does.
        whys = [value_difference(value, side) for side in (annotation.left, annotation.right)]
        return None if None in whys else f"{type(value).__name__}, typed {s}"
    if s == "None":
        return None if value is None else f"{type(value).__name__}, typed None"
    if s in ("int", "str", "bytes", "float", "bool"):
        return None if type(value).__name__ == s else f"{type(value).__name__}, typed {s}"
    if isinstance(annotation, ast.Subscript):
        base, items = text(annotation.value), annotation.slice
        if base == "list" and type(value) is list:
            for i, item in enumerate(value):
                why = value_difference(item, items)
                if why:
                    return f"item {i}: {why}"
            return None
        if base == "tuple" and type(value) is tuple:
            elts = items.elts if isinstance(items, ast.Tuple) else [items]
            if len(elts) == 2 and text(elts[1]) == "...":  # tuple[T, ...]: any length
                elts = [elts[0]] * len(value)
            if len(elts) != len(value):
                return f"a tuple of {len(value)}, typed {s}"
            for i, (item, elt) in enumerate(zip(value, elts)):
                why = value_difference(item, elt)
                if why:
                    return f"tuple item {i}: {why}"
            return None
        if (
            base == "numpy.ndarray"
            and isinstance(value, numpy.ndarray)
            and isinstance(items, ast.Tuple)
            and len(items.elts) == 2
            and all(isinstance(e, ast.Subscript) for e in items.elts)
        ):
            shape, dtype = items.elts
            dims = shape.slice.elts if isinstance(shape.slice, ast.Tuple) else [shape.slice]
            if not (len(dims) == 2 and text(dims[1]) == "...") and len(dims) != value.ndim:
                return f"{value.ndim} dimensions, typed {len(dims)}"
            scalar = getattr(numpy, text(dtype.slice).removeprefix("numpy."), None)
            if scalar is None:
                return f"typed with the unknown dtype {text(dtype.slice)}"
            typed = numpy.dtype(scalar)
            if value.dtype != typed:
                return f"dtype {value.dtype}, typed {typed}"
            return None
    return f"{type(value).__name__}, typed {s}"


def stub_namespace(tree):
    """The stub's own imports with the module's classes, to evaluate annotations."""
    namespace = {}
    for node in tree.body:
        if isinstance(node, ast.Import):
            exec(compile(ast.Module([node], []), str(STUB), "exec"), namespace)
    namespace.update({n: v for n, v in vars(zodizadive).items() if isinstance(v, type)})
    return namespace


def check_annotations_resolve(tree, diffs):
    namespace = stub_namespace(tree)
    for node in ast.walk(tree):
        annotations = []
        if isinstance(node, ast.AnnAssign):
            annotations.append(node.annotation)
        elif isinstance(node, ast.FunctionDef):
            annotations.append(node.returns)
            annotations += [
                a.annotation for a in node.args.posonlyargs + node.args.args + node.args.kwonlyargs
            ]
        for annotation in filter(None, annotations):
            try:
                eval(compile(ast.Expression(annotation), str(STUB), "eval"), namespace)
            except Exception as e:
                diffs.append(
                    f"line {annotation.lineno}: annotation {ast.unparse(annotation)} "
                    f"does not evaluate: {type(e).__name__}: {e}"
                )


def check_top_level_statements(tree, diffs):
    for node in tree.body:
        if isinstance(node, ast.Import):
            # `import a as b` would publish a name the module lacks.
            for alias in node.names:
                if alias.asname:
                    diffs.append(f"line {node.lineno}: import {alias.name} as {alias.asname} adds a name")
        elif isinstance(node, ast.ImportFrom):
            diffs.append(f"line {node.lineno}: from-imports add names; use a plain import")
        elif not (
            isinstance(node, (ast.ClassDef, ast.FunctionDef, ast.AnnAssign))
            or isinstance(node, ast.Expr)
            and isinstance(node.value, ast.Constant)
        ):
            diffs.append(f"line {node.lineno}: unexpected statement {ast.unparse(node).splitlines()[0]!r}")


def check_property_values(cls_name, members, instance, diffs):
    ints = {
        n: getattr(instance, n)
        for n, node in members.items()
        if stub_kind(node, True) == "property" and text(node.returns) == "int"
    }
    for name, node in members.items():
        if stub_kind(node, True) != "property":
            continue
        where = f"{cls_name}.{name}"
        value = getattr(instance, name)
        why = value_difference(value, node.returns)
        if why:
            diffs.append(f"{where}: the instance's value is {why}")
        if isinstance(value, numpy.ndarray):
            # An array property's docstring begins with its shape, e.g. "[size, 2, 9]:".
            doc = ast.get_docstring(node) or ""
            shape = re.match(r"\[([^\]]*)\]:", doc)
            if not shape:
                diffs.append(f"{where}: docstring does not begin with the array's shape")
                continue
            try:
                typed = tuple(eval(d, {}, ints) for d in shape.group(1).split(","))
            except Exception as e:
                diffs.append(f"{where}: shape [{shape.group(1)}] does not evaluate: {e}")
                continue
            if typed != value.shape:
                diffs.append(f"{where}: shape [{shape.group(1)}] is {typed}, the instance has {value.shape}")


def stub_differences(source):
    """Every way in which the stub text `source` differs from the live module."""
    tree = ast.parse(source, str(STUB))
    diffs = []
    check_top_level_statements(tree, diffs)
    check_annotations_resolve(tree, diffs)
    stub = stub_members(tree.body, "", diffs)
    live = module_names()
    diffs += [f"{n}: in the module, missing from the stub" for n in sorted(live - stub.keys())]
    diffs += [f"{n}: in the stub, not in the module" for n in sorted(stub.keys() - live)]
    if zodizadive.__doc__ is not None:
        diffs.append("the module has a docstring of its own")
    for name in sorted(live & stub.keys()):
        value, node = getattr(zodizadive, name), stub[name]
        kinds = live_kind(value, False), stub_kind(node, False)
        if kinds[0] != kinds[1]:
            diffs.append(f"{name}: {kinds[0]} in the module, {kinds[1]} in the stub")
        elif kinds[0] == "class":
            check_docstring(name, value, node, diffs)
            check_class(value, node, diffs)
        elif kinds[0] == "function":
            check_docstring(name, value, node, diffs)
            try:
                compare_signature(name, node, doc_signature(name, value.__doc__), False, diffs)
            except ValueError as e:
                diffs.append(f"{name}: {e}")
        else:
            if kinds[0] == "constant":
                if node.value is None:
                    diffs.append(f"{name}: the stub gives no value, the module has {value}")
                elif text(node.value) != repr(value):
                    diffs.append(f"{name}: {ast.unparse(node.value)} in the stub, {value} in the module")
            elif node.value is not None:
                diffs.append(f"{name}: the stub gives a value to a non-constant attribute")
            why = value_difference(value, node.annotation)
            if why:
                diffs.append(f"{name}: the module's value is {why}")
    return diffs


def check_class(cls, node, diffs):
    bases = [b for b in cls.__bases__ if b.__module__ not in ("builtins", "pybind11_builtins")]
    if [ast.unparse(b) for b in node.bases] != [b.__name__ for b in bases]:
        diffs.append(
            f"{cls.__name__}: bases {[ast.unparse(b) for b in node.bases]} in the stub, "
            f"{[b.__name__ for b in bases]} in the module"
        )
    prefix = cls.__name__ + "."
    stub = stub_members(node.body, prefix, diffs)
    live = class_members(cls)
    diffs += [f"{prefix}{n}: in the module, missing from the stub" for n in sorted(live.keys() - stub.keys())]
    diffs += [f"{prefix}{n}: in the stub, not in the module" for n in sorted(stub.keys() - live.keys())]
    for name in sorted(live.keys() & stub.keys()):
        value, member, where = live[name], stub[name], prefix + name
        kinds = live_kind(value, True), stub_kind(member, True)
        if kinds[0] != kinds[1]:
            diffs.append(f"{where}: {kinds[0]} in the module, {kinds[1]} in the stub")
            continue
        if kinds[0] == "attribute":
            diffs.append(f"{where}: a plain class attribute, which the test cannot compare")
            continue
        check_docstring(where, value, member, diffs)
        function = {
            "property": lambda v: v.fget,
            "static method": lambda v: v.__func__,
            "class method": lambda v: v.__func__,
        }.get(kinds[0], lambda v: v)(value)
        try:
            live_fn = doc_signature(name, function.__doc__)
        except ValueError as e:
            diffs.append(f"{where}: {e}")
            continue
        compare_signature(where, member, live_fn, kinds[0] in ("method", "property"), diffs)
    if any(stub_kind(m, True) == "property" for m in stub.values()):
        if cls.__name__ not in INSTANCES:
            diffs.append(f"{cls.__name__}: no instance to check its properties against; add one to INSTANCES")
        else:
            check_property_values(cls.__name__, stub, INSTANCES[cls.__name__](), diffs)


# -- tests --------------------------------------------------------------------


def test_stub_matches_module():
    diffs = stub_differences(STUB.read_text())
    assert not diffs, "the stub differs from the module:\n" + "\n".join(diffs)


# Each case edits the first occurrence of a piece of the stub; the comparison
# must report it in words that say what differs.
MISMATCHES = [
    (
        "missing constant",
        "pokemon_in_dim: typing.Final[int] = 198\n",
        "",
        "pokemon_in_dim: in the module, missing from the stub",
    ),
    (
        "extra name",
        "active_dim_labels: list[str]\n",
        "active_dim_labels: list[str]\nextra_name: int\n",
        "extra_name: in the stub, not in the module",
    ),
    (
        "constant value",
        "active_in_dim: typing.Final[int] = 427",
        "active_in_dim: typing.Final[int] = 428",
        "active_in_dim: 428 in the stub, 427 in the module",
    ),
    (
        "constant not final",
        "\nhidden_dim: typing.Final[int] = 64",
        "\nhidden_dim: int",
        "hidden_dim: constant in the module, attribute in the stub",
    ),
    (
        "list item type",
        "species_move_list: list[tuple[int, int]]",
        "species_move_list: list[tuple[int, str]]",
        "species_move_list: the module's value is item 0: tuple item 1: int, typed str",
    ),
    (
        "default",
        "pokemon_out_dim: typing.SupportsInt | typing.SupportsIndex = 59,",
        "pokemon_out_dim: typing.SupportsInt | typing.SupportsIndex = 60,",
        "OutputBuffer.__init__: default of pokemon_out_dim is 60 in the stub, 59 in the module",
    ),
    (
        "parameter name",
        "    max_battle_length:",
        "    max_length:",
        "sample: parameters [('encoded_frames', 'positional-or-keyword'), ('indexer', 'positional-or-keyword'), "
        "('threads', 'positional-or-keyword'), ('max_length', 'positional-or-keyword')",
    ),
    (
        "keyword for an unnamed argument",
        "    arg2: typing.SupportsInt | typing.SupportsIndex,\n    /,\n",
        "    arg2: typing.SupportsInt | typing.SupportsIndex,\n",
        "read_build_trajectories: parameters [('arg0', 'positional-or-keyword')",
    ),
    (
        "parameter type",
        "def read_battle_data(path: os.PathLike | str | bytes)",
        "def read_battle_data(path: str)",
        "read_battle_data: parameter path: str in the stub, os.PathLike | str | bytes in the module",
    ),
    (
        "return type",
        'def size(self) -> int:\n        """Number of indexed files',
        'def size(self) -> str:\n        """Number of indexed files',
        "SampleIndexer.size: return type: str in the stub, int in the module",
    ),
    (
        "static method",
        "    @staticmethod\n    def from_bytes(arg0: bytes, arg1: typing.SupportsInt | typing.SupportsIndex, /) -> BattleFrames:",
        "    def from_bytes(self, arg0: bytes, arg1: typing.SupportsInt | typing.SupportsIndex, /) -> BattleFrames:",
        "BattleFrames.from_bytes: static method in the module, method in the stub",
    ),
    (
        "missing method",
        '    def clear(self) -> None:\n        """Resets every array for reuse',
        '    def _clear(self) -> None:\n        """Resets',
        "OutputBuffer.clear: in the module, missing from the stub",
    ),
    (
        "property dtype",
        "def iterations(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint32]]",
        "def iterations(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.int32]]",
        "BattleFrames.iterations: return type: dtype numpy.int32 in the stub, numpy.uint32 in the module",
    ),
    (
        "property dimensions",
        "def k(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.uint8]]",
        "def k(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]",
        "BattleFrames.k: the instance's value is 3 dimensions, typed 2",
    ),
    (
        "property shape",
        "[size, 2, 1, active_out_dim + 5 * pokemon_out_dim + 6]:",
        "[size, 2, 1, active_out_dim + 5 * pokemon_out_dim]:",
        "OutputBuffer.sides: shape [size, 2, 1, active_out_dim + 5 * pokemon_out_dim] is (3, 2, 1, 46), "
        "the instance has (3, 2, 1, 52)",
    ),
    (
        "annotation typo",
        'numpy.dtype[numpy.uint8]]:\n        """[size, 384]',
        'numpy.dtype[numpy.unit8]]:\n        """[size, 384]',
        "annotation numpy.ndarray[tuple[int, int], numpy.dtype[numpy.unit8]] does not evaluate",
    ),
    (
        "re-exporting import",
        "import typing\n",
        "import typing\nimport typing as t\n",
        "import typing as t adds a name",
    ),
    (
        "function docstring",
        "    not drawn. Returns",
        "    skipped. Returns",
        'sample: docstring "Fills every row',
    ),
    (
        "property docstring",
        "[size, 1]: first scored step.",
        "[size, 1]: the first scored step.",
        "BuildTrajectories.start: docstring '[size, 1]: the first scored step.' in the stub, "
        "'[size, 1]: first scored step.' in the module",
    ),
    (
        "class docstring",
        "An empty index.",
        "An index.",
        "SampleIndexer.__init__: docstring 'An index.' in the stub, 'An empty index.' in the module",
    ),
]


@pytest.mark.parametrize("old, new, expected", [m[1:] for m in MISMATCHES], ids=[m[0] for m in MISMATCHES])
def test_mismatch_is_reported(old, new, expected):
    source = STUB.read_text()
    assert old in source, f"the case's anchor {old!r} is not in the stub"
    diffs = stub_differences(source.replace(old, new, 1))
    assert any(expected in d for d in diffs), "\n".join(diffs)


def stub_function(dotted):
    body = ast.parse(STUB.read_text()).body
    for part in dotted.split("."):
        node = next(n for n in body if getattr(n, "name", None) == part)
        body = node.body
    return node


# Where the stub names the items of a `list` that the module's signature leaves
# bare, real results must hold them.
RESULTS = [
    ("read_battle_data", lambda path: zodizadive.read_battle_data(path)),
    ("SampleIndexer.get", lambda path: zodizadive.SampleIndexer().get(path)),
]


@pytest.mark.parametrize("name, call", RESULTS, ids=[r[0] for r in RESULTS])
def test_list_items_of_results(tmp_path, name, call):
    from records import write_record

    path = tmp_path / "battles.bin"
    path.write_bytes(write_record() * 2)
    result = call(str(path))
    assert len(result) == 2
    why = value_difference(result, stub_function(name).returns)
    assert why is None, f"{name} returns {why}"


def test_installed_beside_module():
    module = Path(zodizadive.__file__).resolve()
    installed = {Path(sysconfig.get_paths()[k]).resolve() for k in ("purelib", "platlib")}
    if module.parent not in installed:
        pytest.skip(f"module imported from {module.parent}, not an installed copy")
    for name in ("zodizadive.pyi", "py.typed"):
        assert module.with_name(name).is_file(), f"{name} is not installed beside {module.name}"
    for stub in (module.with_name("zodizadive.pyi"), module.parent / "zodizadive-stubs" / "__init__.pyi"):
        assert stub.read_bytes() == STUB.read_bytes(), (
            f"the installed {stub} is not the repository's: reinstall the package"
        )
