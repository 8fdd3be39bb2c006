"""gen1_training's public names: each documented for help() and editors, each
annotation resolvable (so checkers and get_type_hints see real types), the
version the installed distribution's, and Ray imported only when used."""

import importlib.metadata
import inspect
import subprocess
import sys
import typing

import pytest

import gen1_training as g

pytestmark = pytest.mark.skip_asan("inspects gen1_training's public names")


def public_callables():
    for name in g.__all__:
        obj = getattr(g, name)
        if inspect.isclass(obj):
            yield name, obj
            for attr, member in vars(obj).items():
                if not attr.startswith("_") and inspect.isfunction(member):
                    yield f"{name}.{attr}", member
        elif callable(obj):
            yield name, obj


def test_every_public_name_is_documented_and_typed():
    missing, unresolved = [], []
    for name, obj in public_callables():
        if not (obj.__doc__ or "").strip():
            missing.append(name)
        target = obj.__init__ if inspect.isclass(obj) and "__init__" in vars(obj) else obj
        try:
            typing.get_type_hints(target)
        except Exception as e:  # noqa: BLE001 - the name of what fails is the point
            unresolved.append(f"{name}: {e}")
    assert not missing and not unresolved, (missing, unresolved)
    assert g.__version__ == importlib.metadata.version("zodizadive")


def test_import_needs_no_optional_extra():
    code = "import sys, gen1_training\nprint(sorted(m for m in ('ray', 'jax', 'torch') if m in sys.modules))"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "[]"
