"""The include rules of docs/architecture.md, checked against every C and C++
file and every build file of the checkout.

Each quoted include is resolved as the compiler would: beside the including
file first, then along the build's include folders. No breach is allowed:
a rule that must bend gets its exception written into the rule itself."""

import os
import pathlib
import re
from dataclasses import dataclass

import pytest

pytestmark = pytest.mark.skip_asan("reads the sources' include lines; calls no native code")

ROOT = pathlib.Path(__file__).resolve().parents[1]
DOC = ROOT / "docs" / "architecture.md"

# Every include folder a target of the build adds (CMakeLists.txt, engine/,
# search/, network/, record_formats/, threads/, tools/, tests/): a quoted name that resolves nowhere else resolves here.
INCLUDE_PATH = [
    "cpp",
    "engine/include",
    "engine/src",
    "search/include",
    "network/include",
    "record_formats/include",
    "threads/include",
    "tests",
]
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
PYTHON_HEADERS = ("Python.h", "pybind11/", "numpy/")


def inside(path, folder):
    return path == folder or path.startswith(folder + "/")


@dataclass(frozen=True)
class Include:
    source: str  # relative to the root, as are all paths here
    line: int
    name: str  # as written
    quoted: bool
    target: str | None  # the file it resolves to, for a quoted include


@dataclass(frozen=True)
class Rule:
    text: str  # as docs/architecture.md states it
    applies: object  # source path -> bool
    breaks: object  # Include -> bool


def below_py(source):
    return any(inside(source, f"cpp/{layer}") for layer in ("pkmn", "train", "encode", "format", "live"))


RULES = [
    Rule(
        "The engine includes nothing of the module, the tools or Python",
        lambda s: inside(s, "engine"),
        lambda i: (
            (i.target is not None and not inside(i.target, "engine"))
            or (not i.quoted and i.name.startswith(PYTHON_HEADERS))
        ),
    ),
    Rule(
        "`pkmn/`, `train/`, `encode/`, `format/` and `live/` include nothing from `py/`",
        below_py,
        lambda i: i.target is not None and (inside(i.target, "cpp/py") or i.target == "cpp/zodizadive.cpp"),
    ),
    Rule(
        "Outside the engine and its own tests, the engine is reached only through `engine/include/`",
        lambda s: not inside(s, "engine") and not inside(s, "tests/engine"),
        lambda i: (
            i.target is not None and inside(i.target, "engine") and not inside(i.target, "engine/include")
        ),
    ),
    Rule(
        "Tools include only `engine/include/`, `search/include/`, `network/include/`, `record_formats/include/`, "
        "`threads/include/` and their own folder",
        lambda s: inside(s, "tools"),
        lambda i: (
            i.target is not None
            and not any(
                inside(i.target, f)
                for f in (
                    "engine/include",
                    "search/include",
                    "network/include",
                    "record_formats/include",
                    "threads/include",
                    "tools",
                )
            )
        ),
    ),
    Rule(
        "The search library includes only `engine/include/` and its own folder",
        lambda s: inside(s, "search"),
        lambda i: (
            i.target is not None and not inside(i.target, "engine/include") and not inside(i.target, "search")
        ),
    ),
]
RULES.append(
    Rule(
        "The network library includes only `engine/include/`, the frame encoder (`cpp/encode/`, `cpp/pkmn/`), "
        "the players' interface (`search/include/`) and its own folder",
        lambda s: inside(s, "network"),
        lambda i: (
            (
                i.target is not None
                and not any(
                    inside(i.target, f)
                    for f in ("engine/include", "cpp/encode", "cpp/pkmn", "search/include", "network")
                )
            )
            or (not i.quoted and i.name.startswith(PYTHON_HEADERS))
        ),
    )
)
RULES.append(
    Rule(
        "The sampling core (`cpp/sampling/`) includes only `engine/include/`, `cpp/pkmn/`, `cpp/train/`, "
        "its own folder and no Python header",
        lambda s: inside(s, "cpp/sampling"),
        lambda i: (
            (
                i.target is not None
                and not any(
                    inside(i.target, f) for f in ("engine/include", "cpp/pkmn", "cpp/train", "cpp/sampling")
                )
            )
            or (not i.quoted and i.name.startswith(PYTHON_HEADERS))
        ),
    )
)
RULES.append(
    Rule(
        "The record format library includes only `engine/include/` and its own folder",
        lambda s: inside(s, "record_formats"),
        lambda i: (
            (
                i.target is not None
                and not inside(i.target, "engine/include")
                and not inside(i.target, "record_formats")
            )
            or (not i.quoted and i.name.startswith(PYTHON_HEADERS))
        ),
    )
)
RULES.append(
    Rule(
        "The thread pool (`threads/`) includes only its own folder and no Python header",
        lambda s: inside(s, "threads"),
        lambda i: (
            (i.target is not None and not inside(i.target, "threads"))
            or (not i.quoted and i.name.startswith(PYTHON_HEADERS))
        ),
    )
)
BUILD_RULE = "No build file outside the engine and the tests puts `engine/src/` on an include path"


def walk(root, keep):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
        for f in sorted(files):
            path = pathlib.Path(folder, f)
            if keep(path):
                yield path


def resolve(root, source, name):
    for base in [source.parent] + [root / d for d in INCLUDE_PATH]:
        candidate = base / name
        if candidate.is_file():
            return os.path.relpath(os.path.normpath(candidate), root).replace(os.sep, "/")
    return None


def includes(root):
    for path in walk(root, lambda p: p.suffix in SOURCE_SUFFIXES):
        text = path.read_text(encoding="utf-8", errors="replace")
        source = path.relative_to(root).as_posix()
        for m in INCLUDE.finditer(text):
            quoted = m.group(1) == '"'
            line = text.count("\n", 0, m.start()) + 1
            target = resolve(root, path, m.group(2)) if quoted else None
            yield Include(source, line, m.group(2), quoted, target)


def breaches(root, rule):
    return [i for i in includes(root) if rule.applies(i.source) and rule.breaks(i)]


def build_breaches(root):
    # (file, line) of each build file outside engine/ and tests/ naming engine/src.
    found = []
    for path in walk(root, lambda p: p.name == "CMakeLists.txt" or p.suffix == ".cmake"):
        source = path.relative_to(root).as_posix()
        if inside(source, "engine") or inside(source, "tests"):
            continue
        for n, text in enumerate(path.read_text().splitlines(), start=1):
            if re.search(r"engine/src\b", text) and not text.lstrip().startswith("#"):
                found.append((source, n))
    return found


def show(i):
    return f"{i.source}:{i.line}: #include {i.name}" + (f" ({i.target})" if i.target else "")


@pytest.mark.parametrize("rule", RULES, ids=lambda r: r.text)
def test_include_rule(rule):
    found = list(breaches(ROOT, rule))
    assert not found, rule.text + ":\n" + "\n".join(map(show, found))


def test_build_files_keep_engine_src_private():
    found = list(build_breaches(ROOT))
    assert not found, BUILD_RULE + ":\n" + "\n".join(f"{f}:{n}" for f, n in found)


def test_every_quoted_include_resolves():
    # An include the resolver cannot place would slip past every rule.
    lost = [i for i in includes(ROOT) if i.quoted and i.target is None]
    assert not lost, "\n".join(map(show, lost))


def test_the_document_states_every_rule():
    text = " ".join(DOC.read_text().split())
    missing = [r for r in [rule.text for rule in RULES] + [BUILD_RULE] if r not in text]
    assert not missing


# One breach of each rule in a tree of a few files, so a checker that finds
# nothing cannot pass the tests above.
FIXTURE = {
    "engine/include/pkmn.h": "",
    "engine/src/data.h": "",
    "engine/src/battle.cpp": '#include "data.h"\n#include "pkmn.h"\n',
    "cpp/py/file.h": "",
    "cpp/pkmn/bytes.h": "",
    "cpp/train/battle.h": '#include "pkmn/bytes.h"\n',
    "tools/tool.cpp": '#include "pkmn.h"\n#include "search/players.h"\n#include "records/battle_record.h"\n',
    "search/include/search/players.h": '#include "pkmn.h"\n',
    "record_formats/include/records/battle_record.h": '#include "pkmn.h"\n',
}


@pytest.mark.parametrize(
    "source, text, rule",
    [
        ("engine/src/log.cpp", '#include "py/file.h"\n', 0),
        ("engine/src/log.cpp", "#include <pybind11/pybind11.h>\n", 0),
        ("engine/src/log.cpp", '#include "../../tools/tool.cpp"\n', 0),
        ("cpp/train/file.h", '#include "py/file.h"\n', 1),
        ("cpp/encode/x.h", '  #  include "../py/file.h"\n', 1),
        ("cpp/py/x.cpp", '#include "data.h"\n', 2),
        ("bench/b.cpp", '#include "../engine/src/data.h"\n', 2),
        ("tools/other.cpp", '#include "train/battle.h"\n', 3),
        ("search/src/mcts.cpp", '#include "py/file.h"\n', 4),
        ("cpp/sampling/worker.h", '#include "py/file.h"\n', 6),
        ("cpp/sampling/worker.h", "#include <pybind11/pybind11.h>\n", 6),
        ("record_formats/include/records/trajectory.h", '#include "train/battle.h"\n', 7),
        ("record_formats/include/records/trajectory.h", "#include <pybind11/pybind11.h>\n", 7),
        ("threads/include/threads/pool.h", '#include "pkmn/bytes.h"\n', 8),
        ("threads/include/threads/pool.h", "#include <Python.h>\n", 8),
    ],
)
def test_checker_finds_a_planted_breach(tmp_path, source, text, rule):
    for path, content in {**FIXTURE, source: text}.items():
        (tmp_path / path).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / path).write_text(content)
    assert [i.source for r in RULES for i in breaches(tmp_path, r)] == [source]
    assert [i.source for i in breaches(tmp_path, RULES[rule])] == [source]


def test_checker_finds_engine_src_in_a_build_file(tmp_path):
    (tmp_path / "tools").mkdir()
    (tmp_path / "tools" / "CMakeLists.txt").write_text(
        "# engine/src in a comment is fine\ntarget_include_directories(t PRIVATE ${ROOT}/engine/src)\n"
    )
    (tmp_path / "tests" / "engine").mkdir(parents=True)
    (tmp_path / "tests" / "engine" / "CMakeLists.txt").write_text("include_directories(../../engine/src)\n")
    assert build_breaches(tmp_path) == [("tools/CMakeLists.txt", 2)]
