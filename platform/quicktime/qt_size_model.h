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
    // above 31 only the rate-distortion weight grows). The finest is 1: at 2, Sorenson Video
    // makes no more than about 56,000 bytes a second of a 320 x 240 test pattern at 15 frames,
    // short of the CD-ROM setting's 71,680.
    static constexpr double lowest = 1.0;
    static constexpr double highest = 160.0;

    // The quantiser for the next frame of the kind to come out at `bytes`; a ceiling aims
    // below the target so that the frame stays under it. `fallback` is used while nothing
    // is known of either kind. The answer lies in [lowest, ceiling_q].
    double quantiser_for(bool key, double bytes, bool ceiling, double fallback, double ceiling_q = highest) const;
    // The same for a frame measured before: `measured` bytes at quantiser `measured_q` in an
    // earlier pass over the same pictures. The frame's own measure is scaled, through what
    // the frames since have shown of how sizes in this pass stand to the measures, so a
    // change of scene is met at once rather than learned from the frames after it.
    double quantiser_from_measure(bool key, double bytes, bool ceiling, double measured, double measured_q,
                                  double ceiling_q = highest) const;
    // A frame of the kind was `bytes` long at quantiser `q`; `measured` bytes at `measured_q`
    // before, when it was measured (0: not).
    void observe(bool key, double q, double bytes, double measured = 0, double measured_q = 0);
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
    // Measured frames: log(size / measure) = offset[kind] - slope * log(q / measured q) near
    // the quantisers of the latest frames. The slope is learned from consecutive measured
    // frames of a kind, where the content cancels out. A frame whose measure is far from the
    // last of its kind shows other content, for which nothing learned holds: it is scaled
    // from its measure alone (slope 1), and what it shows replaces the kind's offset.
    struct measure_state {
        bool known[2] = {false, false};
        double offset[2] = {0, 0};
        double log_measure[2] = {0, 0};  // the latest measure of the kind
        double slope = 1.0;
        bool any = false;
        double last_x = 0;  // the latest measured frame's log(q / measured q) and log(size / measure)
        double last_y = 0;
        bool last_key = false;
    } measures;
    // Whether a frame of the kind measured `measured` shows the content the model learned from.
    bool like_last(bool key, double measured) const;
};
