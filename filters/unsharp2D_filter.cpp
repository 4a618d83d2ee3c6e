#include "filters/unsharp2D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel_dim.h"

int32_t unsharp2D_filter::unsharp2D_config::write(std::ostream& stream) const
{
    convolve2D_config::write(stream);
    stream << ' ' << std_dev << ' ';
    return 6;
}

int32_t unsharp2D_filter::unsharp2D_config::read(std::istream& stream)
{
    convolve2D_config::read(stream);
    kx_config_read(stream, std_dev);
    return 6;
}

void unsharp2D_filter::init(const video_config* configuration)
{
    kernel = field_kernel = nullptr;
    own_kernel.reset();
    own_field_kernel.reset();
    const video_config* given = configuration ? configuration : config;
    const auto* settings = dynamic_cast<const unsharp2D_config*>(given);
    const unsharp2D_config defaults;
    if (given && !settings)
        KX_THROW(video_exception, -50, "unsharp2D_filter",
                 "unsharp2D_filter::init: the configuration is not a sharpen configuration");
    if (!settings)
        settings = &defaults;
    kernel_dim_check("unsharp2D_filter", settings->dim);
    own_kernel = std::make_unique<unsharp2D_kernel>(settings->dim, settings->std_dev, 2.0, 1.0);
    own_field_kernel = std::make_unique<unsharp2D_interlace_kernel>(settings->dim, settings->std_dev, 2.0, 1.0);
    kernel = own_kernel.get();
    field_kernel = own_field_kernel.get();
    convolve2D_filter::init(configuration);
}
