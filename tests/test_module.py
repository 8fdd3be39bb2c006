import pytest

import zodizadive

CONSTANTS = [
    ("pokemon_in_dim", 198),
    ("active_in_dim", 427),
    ("pokemon_hidden_dim", 128),
    ("pokemon_out_dim", 59),
    ("active_hidden_dim", 128),
    ("active_out_dim", 83),
    ("side_out_dim", 384),
    ("hidden_dim", 64),
    ("value_hidden_dim", 32),
    ("policy_hidden_dim", 64),
    ("policy_out_dim", 315),
    ("build_policy_hidden_dim", 128),
    ("build_value_hidden_dim", 128),
    ("build_max_actions", 339),
]


def test_constants_in_registration_order():
    names = [n for n in vars(zodizadive) if n in dict(CONSTANTS)]
    assert names == [n for n, _ in CONSTANTS]
    for name, value in CONSTANTS:
        assert type(getattr(zodizadive, name)) is int
        assert getattr(zodizadive, name) == value
    assert zodizadive.side_out_dim == zodizadive.active_out_dim + 5 * zodizadive.pokemon_out_dim + 6


def test_reason_functions_are_exported():
    import shutil
    import subprocess

    import pytest

    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm not installed")
    out = subprocess.run(
        [nm, "-D", "--defined-only", "-C", zodizadive.__file__], capture_output=True, text=True, check=True
    ).stdout
    for name in ["cant", "damage", "heal", "boost", "activate", "start", "end"]:
        assert f"PKMN::Log::{name}_reason" in out
    assert "PyInit_zodizadive" in out


CLASSES = [
    (zodizadive.BattleFrames, (2,)),
    (zodizadive.EncodedBattleFrames, (2,)),
    (zodizadive.OutputBuffer, (2,)),
    (zodizadive.SampleIndexer, ()),
    (zodizadive.BuildTrajectories, (2,)),
]


@pytest.mark.parametrize("cls, args", CLASSES, ids=lambda c: getattr(c, "__name__", ""))
def test_bare_new_is_refused_but_construction_and_subclasses_work(cls, args):
    # A bare __new__ leaves the C++ value unconstructed: reading it would crash.
    with pytest.raises(TypeError, match=r"__new__\(\) alone gives an unusable object"):
        cls.__new__(cls)
    # help() says so too.
    assert "call the class instead" in " ".join(cls.__new__.__doc__.split())
    assert isinstance(cls(*args), cls)
    sub = type("Sub", (cls,), {})(*args)
    assert isinstance(sub, cls) and (cls is zodizadive.SampleIndexer or sub.size == 2)


# Ways to get an instance whose __init__ never ran, each followed by a use of
# it. Run in a child process: before the guard, these crashed the interpreter.
UNCONSTRUCTED = {
    "subclass __new__": "class S(z.EncodedBattleFrames): pass\nS.__new__(S).clear()",
    "indexer subclass": "class I(z.SampleIndexer): pass\nI.__new__(I).get('x.bin')",
    "base __new__": "z.EncodedBattleFrames.__mro__[1].__new__(z.EncodedBattleFrames).clear()",
    "property": "class S(z.BuildTrajectories): pass\nS.__new__(S).action",
    "unbound method": "class S(z.OutputBuffer): pass\nz.OutputBuffer.clear(S.__new__(S))",
    "argument": "class I(z.SampleIndexer): pass\nz.sample(z.EncodedBattleFrames(1), I.__new__(I), 1, 10, 0)",
    "frames property": "z.BattleFrames.__mro__[1].__new__(z.BattleFrames).battle",
}


@pytest.mark.parametrize("code", UNCONSTRUCTED.values(), ids=UNCONSTRUCTED.keys())
def test_an_unconstructed_instance_is_refused_whatever_made_it(code):
    import subprocess
    import sys

    script = (
        "import zodizadive as z\ntry:\n"
        + "".join(f"    {line}\n" for line in code.splitlines())
        + "except TypeError as e:\n    print(e)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert "object was never constructed" in out.stdout


def test_version_and_property_names():
    import pathlib
    import tomllib

    pyproject = tomllib.loads((pathlib.Path(__file__).resolve().parents[1] / "pyproject.toml").read_text())
    assert zodizadive.__version__ == pyproject["project"]["version"]
    # Assigning to a read-only property names it.
    for obj, name in [
        (zodizadive.EncodedBattleFrames(1), "pokemon"),
        (zodizadive.BattleFrames(1), "battle"),
        (zodizadive.BattleStepper(1, 1), "turn"),
        (zodizadive.BuildTrajectories(1), "mask"),
    ]:
        with pytest.raises(
            AttributeError, match=f"^property '{name}' of '{type(obj).__name__}' object has no setter$"
        ):
            setattr(obj, name, None)
