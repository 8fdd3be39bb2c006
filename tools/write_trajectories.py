"""Writes a file of random, well-formed team-building trajectories.

    python tools/write_trajectories.py OUT TEAMS [--seed N]

Each of the TEAMS records builds one OU team by picking uniformly among the
actions legal at each step (species not yet taken while a slot is free, open
moves of members with fewer than four), then a lead, every step weighted.
Action indices follow data/gen1/ou_move_pools.csv, as the module's do.
"""
import argparse
import csv
import pathlib
import random
import struct

POOLS_CSV = pathlib.Path(__file__).resolve().parents[1] / "data" / "gen1" / "ou_move_pools.csv"
STEPS = 31


def load_actions(path=POOLS_CSV):
    """Species action index of each legal species, and its (move, index) pairs."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))[1:]
    pools = {int(s): [int(m) for m in moves.split()] for s, moves in rows}
    species_action, move_actions, i = {}, {}, 0
    for s in sorted(pools):
        species_action[s] = i
        move_actions[s] = [(m, i + 1 + k) for k, m in enumerate(pools[s])]
        i += 1 + len(pools[s])
    return species_action, move_actions


def random_trajectory(rng, species_action, move_actions):
    left = sorted(species_action)
    team = []  # [species, open (move, index) pairs, moves given]
    actions = []
    while len(actions) < STEPS - 1:
        choices = [("species", s) for s in left] if len(team) < 6 else []
        choices += [("move", member) for member in team if member[2] < 4 for _ in member[1]]
        if not choices:
            break
        kind, what = rng.choice(choices)
        if kind == "species":
            left.remove(what)
            team.append([what, list(move_actions[what]), 0])
            actions.append(species_action[what])
        else:
            pair = what[1].pop(rng.randrange(len(what[1])))
            what[2] += 1
            actions.append(pair[1])
    actions.append(species_action[rng.choice(team)[0]])
    steps = [(a, rng.randint(1, 65535)) for a in actions]
    steps += [(0, 0)] * (STEPS - len(steps))
    header = struct.pack("<BBH", 0, rng.randint(0, 2), rng.randrange(65536))
    return header + b"".join(struct.pack("<HH", a, p) for a, p in steps)


def write(path, teams, seed=None):
    rng = random.Random(seed)
    species_action, move_actions = load_actions()
    with open(path, "wb") as f:
        for _ in range(teams):
            f.write(random_trajectory(rng, species_action, move_actions))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", help="file to write")
    ap.add_argument("teams", type=int, help="number of trajectories")
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    if args.teams < 0:
        ap.error("teams must not be negative")
    write(args.out, args.teams, args.seed)


if __name__ == "__main__":
    main()
