/*
 * Registers a factory that returns an initialised sine_filter over the given upstream; if init
 * throws, the filter is deleted and the exception passed on.
 */
#include "filters/filters_install.h"

#include "filters/sine_filter.h"
#include "framework/kx_source.h"

namespace {

space_video* make_poster_scaler(space_video* upstream, const rescale_filter::rescale_config& config)
{
    auto* scaler = new sine_filter(upstream);
    try {
        scaler->init(&config);
    } catch (...) {
        delete scaler;
        throw;
    }
    return scaler;
}

}  // namespace

void filters_install()
{
    kx_source::set_poster_scaler(make_poster_scaler);
}
