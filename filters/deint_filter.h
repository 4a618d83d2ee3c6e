// Removes interlacing from planar frames: rebuilds the rows of one field from the rows of the
// other (methods 0 and 2) or blends every row with its vertical neighbours (methods 1 and 3).
// The upstream picture is read into the filter's own frame, whose margins above and below
// hold the rows the kernels reach past the picture.
#pragma once

#include "framework/space_border_filter.h"

#include <cstdint>

class deint_filter : public space_border_filter {
public:
    class deint_config : public space_border_filter::space_border_config {
    public:
        explicit deint_config(int16_t method = 0, int16_t field = 0) : method(method), field(field) {}

        deint_config* clone() const override { return new deint_config(*this); }
        // The border text, then a blank before each of method and field: " 1  0 0".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        // 0 rebuild one field with 4 taps, 1 blend all rows with 5 taps, 2 rebuild one field
        // with 2 taps, 3 blend all rows with 3 taps.
        int16_t method;
        // Methods 0 and 2: 0 rebuilds the odd rows and keeps the even ones, 1 the reverse.
        int16_t field;
    };

    // One vertical tap scheme: the row offsets in the order the taps apply (the last is the
    // largest), the weights, the same weights in 32nds (exact: every weight is a multiple of
    // 1/32), and whether the kernel writes every row (1) or every second row (2).
    struct deint_scheme {
        const int16_t* offsets;
        const double* weights;
        const int16_t* weights32;
        int16_t taps;
        int16_t row_step;
    };
    // The scheme of a method (0 4-tap, 1 5-tap, 2 2-tap, 3 3-tap); null outside 0 ... 3.
    static const deint_scheme* scheme_for(int16_t method);

    explicit deint_filter(space_video* upstream) : space_border_filter(upstream) {}

    video_config* get_config() override { return new deint_config(0, 0); }
    // Refuses a method outside 0 ... 3 (-50); the output is marked progressive.
    void init(const video_config* configuration) override;
    // Selects the scheme: as many margin rows above and below as its largest offset.
    void get_insets(frame_insets& insets) override;
    void do_task(space_task& task) override;

    const deint_scheme* get_scheme() const { return scheme; }

protected:
    const deint_scheme* scheme = nullptr;
    bool alternate_rows = false;
    deint_config* deint = nullptr;
};
