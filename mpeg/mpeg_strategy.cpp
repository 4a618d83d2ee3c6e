/*
 * Each trial writes its quality and size into the records it reaches, so the records hold the
 * latest trial and solve must leave them on one that fitted before spend_remainder builds on their
 * sizes. The record array needs one entry past the planned range, because a cap reads the next
 * record's show time.
 */
#include "mpeg/mpeg_strategy.h"

int64_t mpeg_strategy::cap(const constraints& c, int32_t i) const
{
    return (records_[i + 1].show_time - records_[i].show_time) * c.rate;
}

bool mpeg_strategy::try_quality(const constraints& c, int16_t quality, int64_t& total)
{
    total = 0;
    for (int32_t i = c.first; i < c.end; ++i) {
        fmg_info& r = records_[i];
        int64_t s = r.est->size_for_quality(quality, r);
        const int64_t limit = cap(c, i);
        if (s <= limit) {
            r.quality = quality;
        } else {
            s = limit;
            r.quality = r.est->quality_for_size(limit, r);
        }
        r.second_time = r.show_time;
        total += s;
        r.size = s;
        // Giving up here leaves the later records with values from an earlier trial.
        if (total > c.total)
            return false;
    }
    return true;
}

void mpeg_strategy::spend_remainder(const constraints& c, int64_t left, int64_t& total)
{
    for (int32_t i = c.first; i < c.end && left > 0; ++i) {
        fmg_info& r = records_[i];
        const int64_t s = r.est->size_for_quality(int16_t(r.quality + 1), r);
        const int64_t inc = s - r.size;
        if (s <= cap(c, i) && inc <= left) {
            left -= inc;
            total += inc;
            r.size = s;
            ++r.quality;
        }
    }
}

void mpeg_strategy::solve(result& out, const constraints& c, int16_t tolerance)
{
    int32_t lo = 0, hi = 32767, mid = 0;
    int64_t total = 0;
    do {
        mid = (lo + hi) / 2;
        if (try_quality(c, int16_t(mid), total))
            lo = mid + 1;
        else
            hi = mid - 1;
    } while (hi - lo >= tolerance);
    int32_t q = mid;
    // A failed last try leaves the records part written, so the last quality that fitted, lo - 1,
    // is run again to restore them.
    if (mid >= lo && lo > 0) {
        q = lo - 1;
        try_quality(c, int16_t(q), total);
    }
    if (total < c.total && q < 32767) {
        spend_remainder(c, c.total - total, total);
        ++q;
    }
    out.quality = int16_t(q);
    out.total = total;
}
