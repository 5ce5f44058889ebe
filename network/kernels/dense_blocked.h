#pragma once

// Products of any number of rows, C = A B, as BLIS and OpenBLAS organise them: the summed
// dimension split into panels of the caches, blocks of A packed into panels of contiguous rows,
// and a register tile of MV vectors of rows by NR columns that keeps its accumulators in
// registers from the first term to the last of a panel. Every accumulator sums its terms in
// index order, and a later panel goes on from the value that the earlier one stored; nothing is
// ever summed across lanes.
//
// A(i,p) = A[i * ars + p * acs] and B(p,j) = B[p * brs + j * bcs], so that one driver serves X W,
// G W^T and X^T G; C is column-major with leading dimension ldc.

#include <cstdint>

#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"

namespace oscnet::kernels {
namespace {

using lanes::fma;
using lanes::load;
using lanes::store;
using lanes::width_of;

/// Each term of a sum, as the contract wants it: a * b + c rounded once.
struct FusedMultiplyAdd {
  template <class V>
  static V apply(V a, V b, V c) {
    return fma(a, b, c);
  }
};

/// How a level tiles its products.
///   V            the lane type
///   kRowVectors  vectors of rows in a register tile (MV)
///   kColumns     columns in a register tile (NR)
///   kDepth       terms of the summed dimension in one panel (KC)
///   kBlockRows   rows of A packed at a time (MC), a multiple of the tile's rows
///   MultiplyAdd  how a term is added: the library uses FusedMultiplyAdd alone; benchmarks put
///                the separate multiply and add beside it to show what fusing costs or saves
template <class Lane, int RowVectors, int Columns, int Depth, int BlockRows,
          class MultiplyAddRule = FusedMultiplyAdd>
struct Tiling {
  using V = Lane;
  using MultiplyAdd = MultiplyAddRule;
  static constexpr int kRowVectors = RowVectors;
  static constexpr int kColumns = Columns;
  static constexpr int kDepth = Depth;
  static constexpr int kBlockRows = BlockRows;
  static constexpr int kTileRows = RowVectors * width_of<Lane>;
  static_assert(BlockRows % kTileRows == 0, "blocks are made of whole tiles");
};

constexpr Index smaller(Index a, Index b) {
  return a < b ? a : b;
}

constexpr Index round_up(Index a, Index step) {
  return (a + step - 1) / step * step;
}

// Scratch is aligned here, not by the caller: a cache line's worth of slack.
constexpr Index kAlignSlack = 8;

inline double* align_to_line(double* p) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<double*>((address + 63) / 64 * 64);
}

/// Doubles of scratch that blocked_product needs for an m x depth A.
template <class T>
std::size_t blocked_scratch(Index m, Index depth) {
  const Index rows = round_up(smaller(m, T::kBlockRows), T::kTileRows);
  return static_cast<std::size_t>(rows * smaller(depth, T::kDepth) + kAlignSlack);
}

/// Packs rows [i0, i0 + mc) and terms [p0, p0 + kc) of A into panels of kTileRows rows, each
/// term's rows contiguous; the last panel holds whole vectors only, its missing rows zero.
template <class T>
void pack_rows(const double* A, Index ars, Index acs, Index i0, Index mc, Index p0, Index kc,
               double* panels) {
  using V = typename T::V;
  constexpr Index kWidth = width_of<V>;
  for (Index q = 0; q < mc; q += T::kTileRows) {
    const Index rows = smaller(T::kTileRows, mc - q);
    const Index height = round_up(rows, kWidth);
    double* panel = panels + q * kc;
    const double* first = A + (i0 + q) * ars + p0 * acs;
    if (ars == 1 && rows == T::kTileRows) {
      // A's rows are contiguous (X and G as they are): whole vectors at a time.
      for (Index p = 0; p < kc; ++p) {
        const double* column = first + p * acs;
        double* out = panel + p * height;
#pragma GCC unroll 8
        for (int v = 0; v < T::kRowVectors; ++v) {
          store(out + v * kWidth, load<V>(column + v * kWidth));
        }
      }
      continue;
    }
    for (Index p = 0; p < kc; ++p) {
      const double* column = first + p * acs;
      double* out = panel + p * height;
      for (Index i = 0; i < rows; ++i) out[i] = column[i * ars];
      for (Index i = rows; i < height; ++i) out[i] = 0.0;
    }
  }
}

/// One register tile: `rows` x `cols` coefficients of C (at most MV vectors by NR) over kc terms,
/// starting from +0.0 when `start`, else from what C holds. Columns past `cols` repeat the last
/// valid one and are thrown away.
template <class V, class MA, int MV, int NR>
void tile(Index kc, const double* panel, const double* const* columns, Index brs, double* C,
          Index ldc, bool start, Index rows, Index cols) {
  constexpr int kWidth = width_of<V>;
  constexpr int kRows = MV * kWidth;
  const bool whole = rows == kRows && cols == NR;
  double spare[kRows * NR];
  V acc[MV][NR];
  if (start) {
#pragma GCC unroll 8
    for (int c = 0; c < NR; ++c) {
#pragma GCC unroll 8
      for (int v = 0; v < MV; ++v) acc[v][c] = V(0.0);
    }
  } else {
    const double* from = C;
    Index from_ld = ldc;
    if (!whole) {
      for (Index c = 0; c < cols; ++c) {
        for (Index i = 0; i < rows; ++i) spare[i + c * kRows] = C[i + c * ldc];
      }
      from = spare;
      from_ld = kRows;
    }
#pragma GCC unroll 8
    for (int c = 0; c < NR; ++c) {
#pragma GCC unroll 8
      for (int v = 0; v < MV; ++v) acc[v][c] = load<V>(from + v * kWidth + c * from_ld);
    }
  }
  const double* b[NR];
#pragma GCC unroll 8
  for (int c = 0; c < NR; ++c) b[c] = columns[c];
  for (Index p = 0; p < kc; ++p) {
    V a[MV];
#pragma GCC unroll 8
    for (int v = 0; v < MV; ++v) a[v] = load<V>(panel + p * kRows + v * kWidth);
#pragma GCC unroll 8
    for (int c = 0; c < NR; ++c) {
      const V bc(b[c][p * brs]);
#pragma GCC unroll 8
      for (int v = 0; v < MV; ++v) acc[v][c] = MA::apply(a[v], bc, acc[v][c]);
    }
  }
  if (whole) {
#pragma GCC unroll 8
    for (int c = 0; c < NR; ++c) {
#pragma GCC unroll 8
      for (int v = 0; v < MV; ++v) store(C + v * kWidth + c * ldc, acc[v][c]);
    }
    return;
  }
#pragma GCC unroll 8
  for (int c = 0; c < NR; ++c) {
#pragma GCC unroll 8
    for (int v = 0; v < MV; ++v) store(spare + v * kWidth + c * kRows, acc[v][c]);
  }
  for (Index c = 0; c < cols; ++c) {
    for (Index i = 0; i < rows; ++i) C[i + c * ldc] = spare[i + c * kRows];
  }
}

/// The tile with as few vectors of rows as `rows` needs, at most MV.
template <class V, class MA, int MV, int NR>
void tile_of_height(Index kc, const double* panel, const double* const* columns, Index brs,
                    double* C, Index ldc, bool start, Index rows, Index cols) {
  if constexpr (MV > 1) {
    if (rows <= (MV - 1) * width_of<V>) {
      tile_of_height<V, MA, MV - 1, NR>(kc, panel, columns, brs, C, ldc, start, rows, cols);
      return;
    }
  }
  tile<V, MA, MV, NR>(kc, panel, columns, brs, C, ldc, start, rows, cols);
}

/// C (m x ncols) = A (m x depth) B (depth x ncols), with scratch of blocked_scratch<T>(m, depth).
template <class T>
void blocked_product(Index m, Index ncols, Index depth, const double* A, Index ars, Index acs,
                     const double* B, Index brs, Index bcs, double* C, Index ldc, double* scratch) {
  using V = typename T::V;
  constexpr int MV = T::kRowVectors;
  constexpr int NR = T::kColumns;
  if (m == 0 || ncols == 0) return;
  if (depth == 0) {
    for (Index j = 0; j < ncols; ++j) {
      for (Index i = 0; i < m; ++i) C[i + j * ldc] = 0.0;
    }
    return;
  }
  double* panels = align_to_line(scratch);
  for (Index p0 = 0; p0 < depth; p0 += T::kDepth) {
    const Index kc = smaller(T::kDepth, depth - p0);
    for (Index i0 = 0; i0 < m; i0 += T::kBlockRows) {
      const Index mc = smaller(T::kBlockRows, m - i0);
      pack_rows<T>(A, ars, acs, i0, mc, p0, kc, panels);
      for (Index j0 = 0; j0 < ncols; j0 += NR) {
        const Index cols = smaller(NR, ncols - j0);
        const double* columns[NR];
        for (Index c = 0; c < NR; ++c)
          columns[c] = B + p0 * brs + (j0 + smaller(c, cols - 1)) * bcs;
        for (Index q = 0; q < mc; q += T::kTileRows) {
          const Index rows = smaller(T::kTileRows, mc - q);
          tile_of_height<V, typename T::MultiplyAdd, MV, NR>(
              kc, panels + q * kc, columns, brs, C + i0 + q + j0 * ldc, ldc, p0 == 0, rows, cols);
        }
      }
    }
  }
}

}  // namespace
}  // namespace oscnet::kernels
