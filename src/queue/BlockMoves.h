#pragma once
// Moving the selected block of a list: the k rows from the first selected
// row s (k = number of selected rows), whether or not all are selected.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ulmaro {

// Rows and their selected flags, side by side.
template <typename T>
struct RowList {
  std::vector<T>& rows;
  std::vector<bool>& selected;

  std::size_t SelectedCount() const {
    return static_cast<std::size_t>(std::count(selected.begin(), selected.end(), true));
  }
  std::size_t FirstSelected() const {
    return static_cast<std::size_t>(std::find(selected.begin(), selected.end(), true) -
                                    selected.begin());
  }
  void Rotate(std::size_t first, std::size_t middle, std::size_t last) {
    std::rotate(rows.begin() + static_cast<std::ptrdiff_t>(first),
                rows.begin() + static_cast<std::ptrdiff_t>(middle),
                rows.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<bool> s(selected.begin() + static_cast<std::ptrdiff_t>(first),
                        selected.begin() + static_cast<std::ptrdiff_t>(last));
    std::rotate(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(middle - first), s.end());
    std::copy(s.begin(), s.end(), selected.begin() + static_cast<std::ptrdiff_t>(first));
  }
};

// The block starting at f moves to start at t (t < f); it arrives selected.
template <typename T>
void MoveSelectionTo(RowList<T> list, std::size_t f, std::size_t t) {
  const std::size_t k = list.SelectedCount();
  if (list.rows.empty() || t == f || k == 0 || t > f || f + k > list.rows.size()) return;
  list.Rotate(t, f, f + k);
  std::fill(list.selected.begin() + static_cast<std::ptrdiff_t>(t),
            list.selected.begin() + static_cast<std::ptrdiff_t>(t + k), true);
}

// The row at b moves to a (a < b) and arrives unselected.
template <typename T>
void MoveItemAbove(RowList<T> list, std::size_t a, std::size_t b) {
  if (list.rows.empty() || a == b || a > b || b >= list.rows.size()) return;
  list.Rotate(a, b, b + 1);
  list.selected[a] = false;
}

// The block starting at f moves to the end; it arrives selected.
template <typename T>
void MoveSelectionToEnd(RowList<T> list, std::size_t f, std::size_t n) {
  const std::size_t k = list.SelectedCount();
  if (list.rows.empty() || n == f || k == 0 || f + k > n || n != list.rows.size()) return;
  list.Rotate(f, f + k, n);
  std::fill(list.selected.begin() + static_cast<std::ptrdiff_t>(n - k), list.selected.end(), true);
}

enum class Move { Top, Up, Down, Bottom };

// One of the four buttons; true when the list changed.
template <typename T>
bool MoveBlock(std::vector<T>& rows, std::vector<bool>& selected, Move move) {
  RowList<T> list{rows, selected};
  const std::size_t n = rows.size();
  const std::size_t k = list.SelectedCount();
  if (n == 0 || k == 0) return false;
  const std::size_t s = list.FirstSelected();
  switch (move) {
    case Move::Top:
      if (s == 0) return false;
      MoveSelectionTo(list, s, 0);
      return true;
    case Move::Up:
      if (s == 0) return false;
      MoveSelectionTo(list, s, s - 1);
      return true;
    case Move::Down:
      if (s == n - 1 || s + k == n) return false;
      MoveItemAbove(list, s, s + k);
      return true;
    case Move::Bottom:
      if (s == n - 1) return false;
      MoveSelectionToEnd(list, s, n);
      return true;
  }
  return false;
}

}  // namespace ulmaro
