#include "settings/settings_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/kx_require.h"
#include "settings/settings_defaults.h"

static_assert(std::is_standard_layout_v<settings_record>,
              "fields are addressed by byte offset from the start of the record");
static_assert(offsetof(settings_record, output_format) == 0, "the output format is the first byte");
static_assert(settings_field_area_size <= offsetof(settings_record, options_),
              "the field area ends before the option list");

// Constructed before the program starts its services and destroyed after it returns, in
// reverse order: item copy first, current copy last.
settings_record g_settings_current;
settings_record g_settings_process;
settings_record g_settings_item;

settings_record& settings_copy_by_selector(uint8_t selector)
{
    KX_REQUIRE(selector <= settings_sel_item, "settings_copy_by_selector");
    if (selector == settings_sel_process)
        return g_settings_process;
    if (selector == settings_sel_item)
        return g_settings_item;
    return g_settings_current;
}

// Zeros first, so the fields that the defaults leave alone hold zeros in a new record.
settings_record::settings_record()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    reset();
}

settings_record::settings_record(const settings_record& other) : settings_record()
{
    copy(other);
}

settings_record::~settings_record()
{
    dispose_handles();
    std::free(options_);
}

settings_record& settings_record::operator=(const settings_record& other)
{
    if (&other != this)
        copy(other);
    return *this;
}

void settings_record::reset()
{
    dispose_handles();
    video_encode_quicktime_sorenson_access_key[0] = '\0';
    set_curr_deflt(*this);
    clear_options();
    dispose_handles();
}

void settings_record::dispose_handles()
{
    for (tb_handle& h : handles) {
        if (h)
            tb_dispose_handle(h);
        h = nullptr;
    }
}

// All allocations come first, so a shortage of memory leaves this record as it was.
void settings_record::copy(const settings_record& other)
{
    if (&other == this)
        return;
    tb_handle fresh[settings_handle_count] = {};
    auto drop_fresh = [&fresh] {
        for (tb_handle h : fresh)
            if (h)
                tb_dispose_handle(h);
    };
    for (int i = 0; i < settings_handle_count; ++i) {
        if (!other.handles[i])
            continue;
        fresh[i] = tb_hand_to_hand(other.handles[i]);
        if (!fresh[i]) {
            drop_fresh();
            throw std::bad_alloc();
        }
    }
    settings_option* list = nullptr;
    if (other.option_count_ > 0) {
        list = static_cast<settings_option*>(std::malloc(sizeof(settings_option) * other.option_count_));
        if (!list) {
            drop_fresh();
            throw std::bad_alloc();
        }
        std::memcpy(list, other.options_, sizeof(settings_option) * other.option_count_);
    }

    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), settings_field_area_size);
    std::free(options_);
    options_ = list;
    option_count_ = other.option_count_;
    option_capacity_ = other.option_count_;
    dispose_handles();
    std::memcpy(handles, fresh, sizeof(handles));
    std::memcpy(video_encode_quicktime_sorenson_access_key, other.video_encode_quicktime_sorenson_access_key,
                sizeof(video_encode_quicktime_sorenson_access_key));
}

bool settings_record::option_is_on(uint8_t group, uint8_t item) const
{
    for (int32_t i = 0; i < option_count_; ++i)
        if (options_[i].group == group && options_[i].item == item)
            return options_[i].on != 0;
    return false;
}

void settings_record::option_set(uint8_t group, uint8_t item, uint8_t on)
{
    for (int32_t i = 0; i < option_count_; ++i) {
        if (options_[i].group == group && options_[i].item == item) {
            options_[i].on = on;
            return;
        }
    }
    if (option_count_ == option_capacity_) {
        int32_t capacity = option_capacity_ < 16 ? 16 : option_capacity_ * 2;
        void* grown = std::realloc(options_, sizeof(settings_option) * capacity);
        if (!grown)
            throw std::bad_alloc();
        options_ = static_cast<settings_option*>(grown);
        option_capacity_ = capacity;
    }
    options_[option_count_++] = settings_option{group, item, on};
}

bool settings_record::any_option_on() const
{
    for (int32_t i = 0; i < option_count_; ++i)
        if (options_[i].on != 0)
            return true;
    return false;
}

void settings_record::clear_options()
{
    option_count_ = 0;
}
