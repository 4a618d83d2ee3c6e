// The simplest deinterlacer: keeps one field of every upstream frame and drops the other, so
// its frames have the upstream width and half the upstream height (rounded down), and marks
// them progressive. Vertically subsampled (4:2:0) layers keep the field's own rows, as for
// interlaced chroma; with `progressive_chroma` (a progressive picture, whose chroma rows each
// cover a row of both fields) their rows are averaged in pairs instead.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>

class half_height_filter : public space_border_filter {
public:
    class half_height_config : public space_border_filter::space_border_config {
    public:
        explicit half_height_config(int16_t field = 0, bool progressive_chroma = false)
            : field(field), progressive_chroma(progressive_chroma)
        {
        }

        half_height_config* clone() const override { return new half_height_config(*this); }
        // The border text, a blank and the field, with no blank after it: " 1  0".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        // 0 keeps the odd rows (1, 3, 5 ...), 1 keeps the even rows (0, 2, 4 ...); any other
        // value keeps the even rows too.
        int16_t field;
        // Not part of the text form: the video path sets it for progressive 4:2:0 sources.
        bool progressive_chroma;
    };

    explicit half_height_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new half_height_config(0); }
    // Refuses an upstream picture of fewer than two rows (-50).
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    const space_frame_info& get_frame_info() override { return output_info; }

    // The upstream layer row that destination layer row `row` shows, of a layer with
    // `upstream_rows` rows.
    static int32_t source_row(int32_t row, int16_t field, int32_t upstream_rows);

private:
    half_height_config* half_config = nullptr;
    space_frame_info output_info;
};
