#include "search/matrix_game.h"

#include <algorithm>
#include <cmath>

namespace search {

MatrixSolution solve_matrix_game(const double *a, int rows, int columns) {
  const int m = rows, n = columns;
  // Shifted so every payoff is at least 1: the game's value is then positive
  // and the column player's programme
  //   maximise sum y  subject to  B y <= 1, y >= 0
  // starts feasible at y = 0 with the slacks as its basis.
  double low = a[0];
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) low = std::min(low, a[i * MAX_ACTIONS + j]);
  const double shift = low - 1.0;

  constexpr int W = 2 * MAX_ACTIONS + 1;  // structural, slack, right-hand side
  double t[MAX_ACTIONS + 1][W] = {};
  int basis[MAX_ACTIONS];
  const int rhs = n + m;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) t[i][j] = a[i * MAX_ACTIONS + j] - shift;
    t[i][n + i] = 1.0;
    t[i][rhs] = 1.0;
    basis[i] = n + i;
  }
  double *z = t[m];  // objective row: z - sum y = 0
  for (int j = 0; j < n; ++j) z[j] = -1.0;

  constexpr double EPS = 1e-12;
  // Bland's rule (lowest index enters, lowest basic index leaves among
  // ties) cannot cycle, and these games are often degenerate.
  for (int step = 0; step < 1000; ++step) {
    int enter = -1;
    for (int j = 0; j < n + m; ++j)
      if (z[j] < -EPS) {
        enter = j;
        break;
      }
    if (enter < 0) break;
    int leave = -1;
    double best = 0;
    for (int i = 0; i < m; ++i) {
      if (t[i][enter] <= EPS) continue;
      const double ratio = t[i][rhs] / t[i][enter];
      if (leave < 0 || ratio < best - EPS || (ratio <= best + EPS && basis[i] < basis[leave]))
        leave = i, best = ratio;
    }
    if (leave < 0) break;  // unbounded: impossible with positive payoffs
    const double pivot = t[leave][enter];
    for (int j = 0; j <= rhs; ++j) t[leave][j] /= pivot;
    for (int i = 0; i <= m; ++i) {
      if (i == leave || t[i][enter] == 0.0) continue;
      const double f = t[i][enter];
      for (int j = 0; j <= rhs; ++j) t[i][j] -= f * t[leave][j];
    }
    basis[leave] = enter;
  }

  MatrixSolution s{};
  double ysum = 0, xsum = 0;
  for (int i = 0; i < m; ++i)
    if (basis[i] < n) s.column[basis[i]] = std::max(0.0, t[i][rhs]);
  for (int j = 0; j < n; ++j) ysum += s.column[j];
  // The row player's strategy is the dual: the slacks' reduced costs.
  for (int i = 0; i < m; ++i) xsum += s.row[i] = std::max(0.0, z[n + i]);
  for (int j = 0; j < n; ++j) s.column[j] = ysum > 0 ? s.column[j] / ysum : 1.0 / n;
  for (int i = 0; i < m; ++i) s.row[i] = xsum > 0 ? s.row[i] / xsum : 1.0 / m;
  s.value = (ysum > 0 ? 1.0 / ysum : 0.0) + shift;
  return s;
}

double exploitability(const double *a, int rows, int columns, const double *row, const double *column) {
  double best_row = -INFINITY, best_column = INFINITY;
  for (int i = 0; i < rows; ++i) {
    double v = 0;
    for (int j = 0; j < columns; ++j) v += a[i * MAX_ACTIONS + j] * column[j];
    best_row = std::max(best_row, v);
  }
  for (int j = 0; j < columns; ++j) {
    double v = 0;
    for (int i = 0; i < rows; ++i) v += row[i] * a[i * MAX_ACTIONS + j];
    best_column = std::min(best_column, v);
  }
  return best_row - best_column;
}

}  // namespace search
