// Moves the rows of a frame by one row, or swaps the rows of each pair, which changes the
// order in which the two fields of an interlaced picture come. It works on the upstream frame
// in place and moves samples along columns, so its strips are column ranges.
#pragma once

#include "framework/space_inplace_filter.h"

#include <cstdint>

class field_filter : public space_inplace_filter {
public:
    class field_config : public video_config {
    public:
        explicit field_config(int16_t field_mode = 0) : field_mode(field_mode) {}

        field_config* clone() const override { return new field_config(*this); }
        // A blank, the mode and a blank: " 0 ".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        // 0 moves the picture up one row, 1 down one row, 2 swaps the rows of every pair;
        // any other value changes nothing.
        int16_t field_mode;
    };

    explicit field_filter(space_video* upstream) : space_inplace_filter(upstream) {}

    video_config* get_config() override { return new field_config(0); }
    void init(const video_config* configuration) override;
    // Strips are column ranges of the full-resolution picture.
    bool rows_follow_height() override { return false; }
    // The strip splitter cuts row ranges only: the column ranges stay one strip.
    bool splits_safely() override { return false; }
    void do_task(space_task& task) override;

private:
    field_config* field = nullptr;
};
