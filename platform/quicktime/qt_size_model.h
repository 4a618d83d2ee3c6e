// How big a compressor's frames come out at a quantiser, learned from the frames it has made:
// one model per compression sequence. A frame's size falls with its quantiser q roughly as
// q^-b; the model keeps, for key and for difference frames, the last frame's quantiser and
// size and an estimate of b taken from consecutive frames, and the ratio of a key frame to a
// difference frame at the same quantiser. Frames of a scene look alike, so the latest frame of
// either kind stands for the next (through the ratio when its kind differs); a change of
// scene is corrected one frame later.
#pragma once

class qt_size_model {
public:
    // The range of quantisers the model chooses from (the compressor's quantiser scale;
    // above 31 only the rate-distortion weight grows).
    static constexpr double lowest = 2.0;
    static constexpr double highest = 160.0;

    // The quantiser for the next frame of the kind to come out at `bytes`; a ceiling aims
    // below the target so that the frame stays under it. `fallback` is used while nothing
    // is known of either kind. The answer lies in [lowest, ceiling_q].
    double quantiser_for(bool key, double bytes, bool ceiling, double fallback, double ceiling_q = highest) const;
    // A frame of the kind was `bytes` long at quantiser `q`.
    void observe(bool key, double q, double bytes);
    void reset();
    qt_size_model() { reset(); }

private:
    struct kind_state {
        bool known = false;
        double log_q = 0;
        double log_size = 0;
        double slope = 1.0;  // b
        long seen = 0;       // when it was last observed
    };
    // The log size of a frame of kind `k` at log quantiser `log_q`, from what is known of it.
    static double predicted(const kind_state& k, double log_q);
    kind_state kinds[2];
    double log_key_over_delta;
    long observations = 0;
};
