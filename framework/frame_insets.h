// The four margins of a frame, in samples of each layer: top, bottom, left, right. Every
// layer of a frame keeps the same counts in its own samples (subsampling does not scale them).
#pragma once

#include <cstdint>

class frame_insets {
public:
    explicit frame_insets(int16_t all = 0);
    frame_insets(int16_t top, int16_t bottom, int16_t left, int16_t right);
    frame_insets(const frame_insets&) = default;
    frame_insets& operator=(const frame_insets&) = default;
    virtual ~frame_insets() = default;

    virtual void set_all(int16_t value);
    virtual void set(int16_t top, int16_t bottom, int16_t left, int16_t right);
    // top + bottom and left + right, cut to 16 bits as stored.
    virtual int16_t vertical() const;
    virtual int16_t horizontal() const;
    virtual bool operator==(const frame_insets& other) const;

    int16_t top;
    int16_t bottom;
    int16_t left;
    int16_t right;
};
