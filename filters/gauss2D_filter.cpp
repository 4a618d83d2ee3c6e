#include "filters/gauss2D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel_dim.h"

int32_t gauss2D_filter::gauss2D_config::write(std::ostream& stream) const
{
    convolve2D_config::write(stream);
    stream << ' ' << std_dev << ' ';
    return 6;
}

int32_t gauss2D_filter::gauss2D_config::read(std::istream& stream)
{
    convolve2D_config::read(stream);
    kx_config_read(stream, std_dev);
    return 6;
}

void gauss2D_filter::init(const video_config* configuration)
{
    kernel = field_kernel = nullptr;
    own_kernel.reset();
    own_field_kernel.reset();
    const video_config* given = configuration ? configuration : config;
    const auto* settings = dynamic_cast<const gauss2D_config*>(given);
    const gauss2D_config defaults;
    if (given && !settings)
        KX_THROW(video_exception, -50, "gauss2D_filter", "gauss2D_filter::init: the configuration is not a blur configuration");
    if (!settings)
        settings = &defaults;
    switch (settings->style) {
    case 0:
        own_kernel = std::make_unique<blur2D_mild_kernel>();
        own_field_kernel = std::make_unique<blur2D_int_mild_kernel>();
        break;
    case 1:
        own_kernel = std::make_unique<blur2D_medium_kernel>();
        own_field_kernel = std::make_unique<blur2D_int_medium_kernel>();
        break;
    case 2:
        own_kernel = std::make_unique<blur2D_extreme_kernel>();
        own_field_kernel = std::make_unique<blur2D_int_extreme_kernel>();
        break;
    case 3:
        kernel_dim_check("gauss2D_filter", settings->dim);
        own_kernel = std::make_unique<gauss2D_kernel>(settings->dim, settings->std_dev);
        own_field_kernel = std::make_unique<gauss2D_interlace_kernel>(settings->dim, settings->std_dev);
        break;
    default:
        KX_THROW(video_exception, -50, "gauss2D_filter", "gauss2D_filter::init: blur style %d (0 to 3)",
                 int(settings->style));
    }
    kernel = own_kernel.get();
    field_kernel = own_field_kernel.get();
    convolve2D_filter::init(configuration);
}
