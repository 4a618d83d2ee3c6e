// A pass-through video filter that divides the encoding time between two phases of the
// engine's time statistics: the time spent inside its upstream (reading and decompressing the
// source frame) goes to phase 2, "Decompress", and the time from its return to the next phase
// change to phase 3. It changes no sample and no frame geometry.
#pragma once

#include "framework/space_source_filter.h"

#include <cstdint>

class performance_tap : public space_source_filter {
public:
    // Starts a phase of the encoding time statistics (the engine's time_phase_begin).
    using phase_function = void (*)(int16_t phase);

    class performance_config : public video_config {
    public:
        performance_config* clone() const override { return new performance_config(*this); }
        int32_t write(std::ostream&) const override { return 0; }
        int32_t read(std::istream&) override { return 0; }
    };

    // Without a phase function the tap only hands frames on.
    performance_tap(space_video* upstream, phase_function phase) : space_source_filter(upstream), phase(phase) {}

    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override { upstream->prepare_frame(frame); }

private:
    phase_function phase;
};
