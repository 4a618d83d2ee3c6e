// The strategy classes of two-pass variable-rate planning: one record per GOP with its
// measured (quality, size) points, an estimator of a GOP's size at any quality, the
// constraints of the plan, and the strategy that chooses one quality for every GOP. Sizes and
// totals are 64-bit, so an item past 2 GiB plans as it should.
#pragma once

#include <cstdint>
#include <vector>

// One measured point of a GOP: quality 0 to 32767, size in bytes.
struct qs_pair {
    int16_t quality = 0;
    int64_t size = 0;
};

class vbr_strategy {
public:
    struct fmg_info {
        class estimator {
        public:
            virtual ~estimator() = default;
            virtual int64_t size_for_quality(int16_t quality, const fmg_info& info) const = 0;
            virtual int16_t quality_for_size(int64_t size, const fmg_info& info) const = 0;
            virtual char kind() const = 0;
        };

        virtual ~fmg_info() = default;
        virtual uint16_t clear_flags(uint16_t f)
        {
            flags = uint16_t(flags & ~f);
            return uint16_t(~f);
        }
        virtual uint16_t set_flags(uint16_t f)
        {
            flags = uint16_t(flags | f);
            return f;
        }

        const estimator* est = nullptr;
        uint16_t flags = 0;
        int64_t show_time = 0;
        int64_t second_time = 0;
        int64_t max_size = 0;
        int64_t size = 0;
        int16_t quality = 0;
        std::vector<qs_pair> pairs;
    };

    struct constraints {
        virtual ~constraints() = default;
        int64_t buffer_size = 0;
        int64_t buffer_size2 = 0;
        int64_t total = 0;
        int32_t first = 0;
        int32_t end = 0;
        int64_t rate = 0;  // bytes per unit of show time
    };

    struct result {
        int16_t quality = 0;
        int64_t total = 0;
    };

    vbr_strategy(int32_t count, fmg_info* records) : count_(count), records_(records) {}
    virtual ~vbr_strategy() = default;
    virtual void solve(result& out, const constraints& c, int16_t tolerance) = 0;

protected:
    int32_t count_;
    fmg_info* records_;
};
