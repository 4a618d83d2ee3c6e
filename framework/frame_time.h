// Where a frame belongs in its track: its location (index), its start time, its duration and
// the time scale of both. -1 marks an unknown location or time; setting one of the two marks
// the other unknown.
#pragma once

#include <cstdint>

class frame_time {
public:
    // Every user fills the fields before reading them; they start as an unknown frame.
    frame_time() = default;
    frame_time(int32_t frame_loc, int32_t time, int32_t duration, int32_t scale);
    frame_time(const frame_time&) = default;
    frame_time& operator=(const frame_time&) = default;
    virtual ~frame_time() = default;

    // True when time <= t < time + duration; false for an unknown time, a negative t or no
    // duration. The end is exclusive.
    virtual bool contains(int32_t t) const;
    virtual int32_t get_prev_time() const;
    virtual int32_t get_end_time() const;
    virtual int32_t get_frame_loc() const { return frame_loc; }
    virtual int32_t get_time() const { return time; }
    virtual int32_t get_duration() const { return duration; }
    virtual int32_t get_scale() const { return scale; }
    virtual bool is_bad_frame_loc() const { return is_bad_frame_loc(frame_loc); }
    virtual bool is_bad_time() const { return is_bad_time(time); }
    virtual void clear_frame_loc() { frame_loc = -1; }
    virtual void clear_time() { time = -1; }
    virtual void set(int32_t loc, int32_t t);
    virtual void set_frame_loc(int32_t value);
    virtual void set_time(int32_t value);
    virtual void set_duration(int32_t value) { duration = value; }
    virtual void set_scale(int32_t value) { scale = value; }

    static bool is_bad_frame_loc(int32_t value) { return value == -1; }
    static bool is_bad_time(int32_t value) { return value == -1; }

private:
    int32_t frame_loc = -1;
    int32_t time = -1;
    int32_t duration = 0;
    int32_t scale = 0;
};
