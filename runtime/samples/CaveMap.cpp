/*
 * Holds the tile grid and the steps that turn noise into caves. RandomFill writes the starting
 * pattern, and SmoothPass derives a new grid from the wall counts of CountWalls, so passes are
 * chained by feeding each result back in.
 */
#include <runtime/samples/CaveMap.h>

#include <engine/core/Random.h>

#include <algorithm>

namespace runtime {

TileGrid::TileGrid(int rows, int cols) {
  // Leaves both sizes at 0, so loops over the grid do nothing.
  if (rows < 1 || cols < 1) return;
  rows_ = rows;
  cols_ = cols;
  cells_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), Tile::Floor);
}

int CountWalls(const TileGrid& grid, int i, int j, int t) {
  int walls = 0;
  // Clamps the square to the grid: at corner (0, 0) with t = 1 only rows 0 to 1 and columns 0 to 1
  // are visited.
  for (int k = std::max(0, i - t); k <= std::min(grid.rows() - 1, i + t); ++k)
    for (int l = std::max(0, j - t); l <= std::min(grid.cols() - 1, j + t); ++l)
      if (grid.at(k, l) == Tile::Wall) ++walls;
  if (grid.Inside(i, j) && grid.at(i, j) == Tile::Wall) --walls;
  return walls;
}

void RandomFill(TileGrid& grid, engine::Random& random) {
  for (int i = 0; i < grid.rows(); ++i) {
    for (int j = 0; j < grid.cols(); ++j) {
      // Every cell takes its draw, border or not, so a seed gives one map.
      const int r = random.Range(0, 100);
      grid.at(i, j) = r < 40 ? Tile::Wall : Tile::Floor;
      if (grid.IsBorder(i, j)) grid.at(i, j) = Tile::Wall;
    }
  }
}

TileGrid SmoothPass(const TileGrid& grid, int passesDone) {
  const bool ruleA = passesDone <= 3;
  // A separate grid keeps cells already decided from changing their neighbours' counts.
  TileGrid next(grid.rows(), grid.cols());
  for (int i = 0; i < grid.rows(); ++i) {
    for (int j = 0; j < grid.cols(); ++j) {
      const int r1 = CountWalls(grid, i, j, 1);
      bool wall;
      if (grid.at(i, j) == Tile::Wall)
        wall = r1 >= 4;
      else
        wall = r1 >= 5 || (ruleA && CountWalls(grid, i, j, 2) <= 2);
      if (grid.IsBorder(i, j)) wall = true;
      next.at(i, j) = wall ? Tile::Wall : Tile::Floor;
    }
  }
  return next;
}

}  // namespace runtime
