"""The search's matrix-game solver against SciPy's linprog on 200 random
games up to 9x9: the same value, and strategies that neither player can
exploit, both within 1e-4.

usage: check_solver.py PATH_TO_test_search"""

import subprocess
import sys

import numpy as np

try:
    from scipy.optimize import linprog
except ImportError:  # scripts/test.sh installs it; ctest reads 77 as skipped
    print("check_solver: SciPy is not installed; skipped")
    sys.exit(77)


def linprog_value(a):
    """The row player's maximin value: max v s.t. A^T x >= v, sum x = 1."""
    m, n = a.shape
    c = np.zeros(m + 1)
    c[-1] = -1
    a_ub = np.hstack([-a.T, np.ones((n, 1))])
    a_eq = np.hstack([np.ones((1, m)), np.zeros((1, 1))])
    res = linprog(
        c,
        A_ub=a_ub,
        b_ub=np.zeros(n),
        A_eq=a_eq,
        b_eq=[1],
        bounds=[(0, None)] * m + [(None, None)],
        method="highs",
    )
    assert res.status == 0, res.message
    return -res.fun


def games(rng):
    for i in range(200):
        m, n = rng.integers(1, 10, size=2)
        if i % 4 == 0:  # few distinct payoffs: degenerate games
            yield rng.integers(0, 3, size=(m, n)).astype(float) / 2
        else:
            yield rng.random((m, n))


def main():
    rng = np.random.default_rng(20)
    cases = list(games(rng))
    text = "".join(
        f"{a.shape[0]} {a.shape[1]} " + " ".join(f"{x:.17g}" for x in a.ravel()) + "\n" for a in cases
    )
    out = subprocess.run(
        [sys.argv[1], "solve"], input=text, capture_output=True, text=True, check=True
    ).stdout.splitlines()
    assert len(out) == len(cases)
    worst = 0.0
    for a, line in zip(cases, out):
        m, n = a.shape
        got = np.array(line.split(), dtype=float)
        value, row, column = got[0], got[1 : 1 + m], got[1 + m :]
        assert len(column) == n
        assert abs(row.sum() - 1) < 1e-9 and abs(column.sum() - 1) < 1e-9
        assert (row >= 0).all() and (column >= 0).all()
        exploit = (a @ column).max() - (row @ a).min()
        error = abs(value - linprog_value(a))
        worst = max(worst, error, exploit)
        assert error < 1e-4 and exploit < 1e-4, (a, line, error, exploit)
    print(f"check_solver: 200 games, worst difference {worst:.2e}")


if __name__ == "__main__":
    main()
