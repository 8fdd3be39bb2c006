// Exact solution of a small two-player zero-sum matrix game.
#pragma once

#include <cstdint>

namespace search {

constexpr int MAX_ACTIONS = 9;  // PKMN_GEN1_MAX_CHOICES

struct MatrixSolution {
  double value;                // to the row player, who maximises
  double row[MAX_ACTIONS];     // the row player's maximin strategy
  double column[MAX_ACTIONS];  // the column player's minimax strategy
};

// Solves the rows x columns game whose payoff to the row player is
// a[i * MAX_ACTIONS + j] (1 <= rows, columns <= MAX_ACTIONS), by the simplex
// method on the column player's linear programme; the row player's strategy
// is its dual. Exact up to rounding: both strategies are within 1e-9 of
// being best responses for payoffs of magnitude 1.
MatrixSolution solve_matrix_game(const double *a, int rows, int columns);

// How much the better of the two players could gain by deviating from
// (row, column): max_i (A column)_i - min_j (row^T A)_j, never below 0 for a
// pair of distributions, and 0 exactly at an equilibrium.
double exploitability(const double *a, int rows, int columns, const double *row, const double *column);

}  // namespace search
