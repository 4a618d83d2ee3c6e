// Work over the rows of a picture cut into strips on the installed worker pool, for plain
// per-row work outside a filter track (copying a decoded picture into a frame). Without a
// pool, or for a picture below the pool's smallest strip, every row runs on the caller.
#pragma once

#include <cstdint>
#include <functional>

class kx_row_strips {
public:
    // Calls `rows_from_to(start, end)` for strips covering rows [0, rows) and returns when every
    // strip has run. `row_samples` is the work of one row, weighed against the pool's smallest
    // strip. The strips must not share anything they write. A strip's exception reaches the
    // caller once every strip has finished.
    static void run(int32_t rows, int32_t row_samples, const std::function<void(int32_t, int32_t)>& rows_from_to);
};
