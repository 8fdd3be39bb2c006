import zodizadive


CONSTANTS = [
    ("pokemon_in_dim", 198), ("active_in_dim", 427), ("pokemon_hidden_dim", 128),
    ("pokemon_out_dim", 59), ("active_hidden_dim", 128), ("active_out_dim", 83),
    ("side_out_dim", 384), ("hidden_dim", 64), ("value_hidden_dim", 32),
    ("policy_hidden_dim", 64), ("policy_out_dim", 315), ("build_policy_hidden_dim", 128),
    ("build_value_hidden_dim", 128), ("build_max_actions", 339),
]


def test_constants_in_registration_order():
    names = [n for n in vars(zodizadive) if n in dict(CONSTANTS)]
    assert names == [n for n, _ in CONSTANTS]
    for name, value in CONSTANTS:
        assert type(getattr(zodizadive, name)) is int
        assert getattr(zodizadive, name) == value
    assert zodizadive.side_out_dim == zodizadive.active_out_dim + 5 * zodizadive.pokemon_out_dim + 6
