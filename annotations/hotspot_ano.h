// A clickable area of the picture that exists from its time to its stop: a start shape (and
// an optional end shape) marks the area, and its actions, a list of annotations of their own,
// run when the viewer clicks inside it. It owns its shapes and its actions.
#pragma once

#include "annotations/maml.h"
#include "annotations/media_ano.h"

#include <cstdint>

class hotspot_ano : public media_ano {
public:
    class hotspot_shape;
    class hotspot_rect;
    class hotspot_oval;
    class hotspot_poly;

    // Time {0, 600}, stop {0, 600}, layer 0, no actions, an all-zero rectangle as the start
    // shape and no end shape: what the markup reader starts from.
    hotspot_ano();
    // The actions are cloned from `actions`; the hotspot takes ownership of both shapes.
    hotspot_ano(int32_t time_value, int32_t time_scale, int32_t stop_value, int32_t stop_scale,
                int16_t layer, const maml& actions, hotspot_shape* shape, hotspot_shape* end_shape,
                const kx_string& label);
    ~hotspot_ano() override;

    kx_string get_type_name() const override;
    int32_t get_kind() const override;
    kx_string describe() const override;
    media_ano* clone() const override;
    int32_t load_hook(ano_table_sink& sink) override;
    xom_parser* get_parser(uint32_t format) override;
    void rescale(int32_t new_scale) override;
    void set_time(int32_t value, int32_t scale) override;

    rtn_time& get_stop() { return stop; }
    const rtn_time& get_stop() const { return stop; }
    void set_stop(int32_t value, int32_t scale) { stop = rtn_time(value, scale); }
    int16_t& get_layer() { return layer; }
    int16_t get_layer() const { return layer; }
    maml& get_children() { return children; }
    const maml& get_children() const { return children; }
    hotspot_shape* get_shape() const { return shape; }
    hotspot_shape* get_end_shape() const { return end_shape; }
    // Each deletes the shape it replaces unless it is the same object.
    void set_shape(hotspot_shape* s);
    void set_end_shape(hotspot_shape* s);
    // Copies stop, layer, clones of both shapes and clones of every action of `other`.
    maml& copy_from(const hotspot_ano& other);

private:
    rtn_time stop;
    int16_t layer = 0;
    maml children;
    hotspot_shape* shape = nullptr;
    hotspot_shape* end_shape = nullptr;
};
