#pragma once
// The cave map of the map generator sample: a grid of walls and floors, the
// random fill and the two smoothing rules of a cellular automaton.

#include <cstdint>
#include <vector>

namespace engine {
class Random;
}

namespace runtime {

enum class Tile : std::int32_t { Floor = 0, Wall = 1 };

// rows x cols tiles; the first index (i) is the row, the second (j) the column.
class TileGrid {
 public:
  TileGrid() = default;
  TileGrid(int rows, int cols);  // all floor; a count below 1 gives an empty grid

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool empty() const { return cells_.empty(); }
  bool Inside(int i, int j) const { return i >= 0 && j >= 0 && i < rows_ && j < cols_; }
  bool IsBorder(int i, int j) const { return i == 0 || j == 0 || i == rows_ - 1 || j == cols_ - 1; }
  Tile& at(int i, int j) { return cells_[Index(i, j)]; }
  Tile at(int i, int j) const { return cells_[Index(i, j)]; }
  bool operator==(const TileGrid&) const = default;

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(j);
  }
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Tile> cells_;
};

// Walls among the cells within distance t (a square of side 2t + 1) that lie
// inside the grid, the cell itself left out. Outside cells count as nothing.
int CountWalls(const TileGrid& grid, int i, int j, int t);

// One draw from 0 to 99 per cell in row-major order: below 40 a wall; border
// cells are walls whatever they drew.
void RandomFill(TileGrid& grid, engine::Random& random);

// The smoothing pass that follows `passesDone` earlier ones: rule A (with the
// 24-neighbourhood test) for passes 1 to 4, rule B for 5 to 7. Reads `grid`
// only; border cells come out as walls.
TileGrid SmoothPass(const TileGrid& grid, int passesDone);

inline constexpr int kSmoothingPasses = 7;

}  // namespace runtime
