// The base class of every timed annotation of an event stream, with its rational time.
// Fifteen kinds derive from it; the annotation list owns them and tells them apart by kind
// code. The order of the virtual operations follows the kinds' shared contract.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

class ano_table_sink;
class xom_parser;

// The four-character code of the annotation markup; the first character is the high byte.
inline constexpr uint32_t maml_format = (uint32_t('M') << 24) | (uint32_t('A') << 16) |
                                        (uint32_t('M') << 8) | uint32_t('L');

class media_ano {
public:
    // A point or span on a timeline: value ticks at scale ticks per second. Never normalised;
    // comparisons are exact cross products.
    class rtn_time {
    public:
        rtn_time() = default;
        rtn_time(int32_t value, int32_t scale) : value(value), scale(scale) {}

        bool operator==(const rtn_time& other) const;
        bool operator>(const rtn_time& other) const;
        bool operator<(const rtn_time& other) const;
        // The result carries the larger scale; only the other operand is rescaled, once.
        rtn_time operator+(const rtn_time& other) const;
        rtn_time operator-(const rtn_time& other) const;

        // Value v at scale t re-expressed at scale s, rounding to the nearest tick:
        // s * (v / t) + (s * (v % t) + t / 2) / t, every division truncating. Computed in
        // 64 bits and cut to 32, so no operand can trap; a scale t of 0 counts as 1000.
        static int32_t rescale_value(int32_t v, int32_t t, int32_t s);

        int32_t value = 0;
        int32_t scale = 600;
    };

    media_ano();
    media_ano(int32_t time_value, int32_t time_scale, const kx_string& label);
    media_ano(const media_ano& other);
    media_ano& operator=(const media_ano&) = delete;

    virtual ~media_ano();
    // Adds the annotation's record to the procedural event table through `sink`; kinds the
    // table has no event type for add nothing. Returns the sink's result (0: go on).
    virtual int32_t load_hook(ano_table_sink& sink);
    virtual kx_string get_type_name() const = 0;
    virtual int32_t get_kind() const = 0;
    virtual kx_string describe() const;
    virtual media_ano* clone() const = 0;
    virtual void rescale(int32_t new_scale);
    virtual rtn_time& get_time();
    virtual void set_time(int32_t value, int32_t scale);
    virtual kx_string& get_label();
    virtual kx_string& set_label(const kx_string& new_label);
    virtual int32_t& get_flag();
    virtual void set_flag(int32_t value);
    virtual rtn_time& get_effective_duration();
    virtual void set_effective_duration(int32_t value, int32_t scale);
    // A new field parser for the format, owned by the caller. The base has no markup fields:
    // asking it for the markup is a programming error.
    virtual xom_parser* get_parser(uint32_t format);

    const rtn_time& get_time() const { return time; }
    const kx_string& get_label() const { return label; }
    int32_t get_flag() const { return display_flag; }
    const rtn_time& get_effective_duration() const { return effective_duration; }

protected:
    rtn_time time;
    kx_string label;
    int32_t display_flag = 0;
    rtn_time effective_duration;
};

// The text forms of a rational time in the markup: "H:M:S.mmm" at scale 1000, else
// "H:M:S:F/scale". Reading refuses a negative scale with an xml_exception. This pair makes
// the time a member type of the object mapping's generic converter.
void xom_to_text(const media_ano::rtn_time& value, kx_string& text);
void xom_from_text(const kx_string& text, media_ano::rtn_time& value);
